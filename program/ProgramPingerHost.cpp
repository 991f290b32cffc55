/*
 * Answers pinger mode from the running program: the serialize path from the application paths, the
 * replay state, the set-up dialog, and messages posted to the main window.
 */
#include "program/ProgramPingerHost.h"

#include "app/ApplicationPaths.h"
#include "app/ReplayState.h"
#include "app/ui/MainFrame.h"
#include "engine/ui/PingerDialog.h"
#include "platform/MessageDispatcher.h"

namespace app {

std::string CProgramPingerHost::GetSerializePath()
{
    return m_paths.GetSerializePath();
}

bool CProgramPingerHost::IsReplaying()
{
    return m_replay.IsReplaying();
}

bool CProgramPingerHost::RunPingerDialog(SPingerDialogValues& values)
{
    // A non-empty function replaces the real dialog and returns the result itself. m_dialog is a
    // reference, so the function it names must outlive this host.
    if (m_dialog)
        return m_dialog(values);
    CPingerDialog dialog(values, MainFrameOf(m_mainWindow));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's values are overwritten only on acceptance. On cancel they stay as passed in.
    values = dialog.Values();
    return true;
}

void CProgramPingerHost::PostToFrame(unsigned message, std::intptr_t wParam, std::intptr_t lParam)
{
    PostMessage(GetMainWindow(), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

}  // namespace app
