/*
 * Answers the printing dialogs and the message pane from whichever main frame exists at the call.
 * With no frame, dialogs get a null parent, the history context's palette and caption are left as
 * they were, and the pane reads as off.
 */
#include "program/ProgramMainWindow.h"

#include "app/SounderIdentity.h"
#include "app/SounderModel.h"
#include "app/ui/MainFrame.h"
#include "base/ModelTable.h"
#include "display/PaletteControl.h"

namespace app {

QWidget* CProgramMainWindow::GetDialogParent() const
{
    return MainFrameOf(m_mainWindow);
}

void CProgramMainWindow::FillHistoryContext(CHistoryDialog::SContext& context) const
{
    // Set even with no frame: true when the model's table row says history printing does not print
    // multiple.
    context.rm30 = !ModelRow(m_identity.Model()).historyPrintsMultiple;
    if (CMainFrame* frame = MainFrameOf(m_mainWindow)) {
        context.palette = m_palettes.GetLogPalette(frame->GetCurrentPalette());
        context.documentName = frame->windowTitle().toStdString();
    }
}

bool CProgramMainWindow::IsMessagePaneOn() const
{
    const CMainFrame* frame = MainFrameOf(m_mainWindow);
    return frame && frame->IsMessagePaneEnabled();
}

}  // namespace app
