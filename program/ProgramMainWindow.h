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

class CPelmaris;

class CProgramMainWindow final : public IPrintingDialogsOwner, public IMessagePane
{
public:
    CProgramMainWindow(CPelmaris& application, CPaletteControl& palettes)
        : m_application(application), m_palettes(palettes)
    {}

    // IPrintingDialogsOwner
    QWidget* GetDialogParent() const override;
    void FillHistoryContext(CHistoryDialog::SContext& context) const override;
    // IMessagePane
    bool IsMessagePaneOn() const override;

private:
    CPelmaris& m_application;
    CPaletteControl& m_palettes;
};

}  // namespace app
