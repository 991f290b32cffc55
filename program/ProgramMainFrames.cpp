#include "program/ProgramMainFrames.h"

#include "app/ui/QtMessageBox.h"
#include "display/ui/PrinterView.h"
#include "program/ProgramDisplay.h"
#include "sensors/Environment.h"

namespace app {

std::unique_ptr<IMainFrame> CProgramMainFrames::MakeMainFrame(CPelmaris& application, unsigned menuId)
{
    // The model is chosen by now: the frame is made from its menu.
    m_environment.SetModelCode(application.GetSounderType());
    auto frame = std::make_unique<CMainFrame>(application, menuId, m_links);
    // The views of the layouts to come register with this frame.
    m_display.SetMainFrame(frame.get());
    // Boxes open on it while no modal window is up, whatever window the
    // desktop has active.
    SetQtMessageBoxMainWindow(frame.get());
    // The printing's views take the frame's palettes like every view.
    frame->AddDescendant(m_paperView.GetSafeHwnd());
    frame->AddDescendant(m_historyView.GetSafeHwnd());
    return frame;
}

}  // namespace app
