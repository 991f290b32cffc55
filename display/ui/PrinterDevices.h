// The printer as the printing document asks for it: whether the default
// printer is there (with the orientation to use), and its settings dialog
// with the printer set-up behind "Print Setup..".
#pragma once

#include "base/RoleLink.h"
#include "display/PrinterDoc.h"
#include "display/ui/HistoryDialog.h"
#include "display/ui/PrintingDialogsOwner.h"

#include <functional>

class IPaperPrinter;

class CPrinterDevices final : public IPrinterDevices
{
public:
    // owner: the window the dialogs belong to, and what the history dialog
    // takes from the program at every opening.
    explicit CPrinterDevices(IPaperPrinter& paper, const TRoleLink<IPrintingDialogsOwner>& owner =
                                                       NullLink<IPrintingDialogsOwner, CNoPrintingDialogsOwner>());

    bool GetPrinterDefaults(bool landscape) override;
    bool RunPrintDialog(SPrintDialogValues& values) override;
    void RunHistoryDialog(std::function<SHistoryFiles()> files, const std::string& folder) override;

private:
    IPaperPrinter& m_paper;
    const TRoleLink<IPrintingDialogsOwner>& m_owner;
};
