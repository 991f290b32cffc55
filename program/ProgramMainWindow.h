// What is asked of the main frame as it is at the moment (none before it is
// made and once it has gone): the window the printing's dialogs belong to,
// the history dialog's palette, model and caption, and whether the message
// pane is on.
//
// User-interface thread.
#pragma once

#include "display/ui/PrintingDialogsOwner.h"
#include "program/MessagePane.h"

class CPaletteControl;

namespace app {

class CMainWindow;
class CSounderIdentity;

class CProgramMainWindow final : public IPrintingDialogsOwner, public IMessagePane
{
public:
    CProgramMainWindow(const CSounderIdentity& identity, const CMainWindow& mainWindow, CPaletteControl& palettes)
        : m_identity(identity), m_mainWindow(mainWindow), m_palettes(palettes)
    {}

    // IPrintingDialogsOwner
    QWidget* GetDialogParent() const override;
    void FillHistoryContext(CHistoryDialog::SContext& context) const override;
    // IMessagePane
    bool IsMessagePaneOn() const override;

private:
    const CSounderIdentity& m_identity;
    const CMainWindow& m_mainWindow;
    CPaletteControl& m_palettes;
};

}  // namespace app
