// The program's one close path, for Exit, the end of a session and the exit
// signals: from its beginning nothing opens, the open boxes close with
// their escape answers and the help window goes. The main frame's last
// close ends the message loop; an exit signal closes the program as the
// exit message does, or ends the loop itself once the frame has gone.
//
// User-interface thread.
#pragma once

#include "app/ui/MainFrameClose.h"
#include "program/ExitSignal.h"

namespace app {

class CMainWindow;
class CHelpViewer;

class CProgramClosing final : public IMainFrameClose, public IExitSignal
{
public:
    CProgramClosing(const CMainWindow& mainWindow, CHelpViewer& help) : m_mainWindow(mainWindow), m_help(help) {}

    void BeginClose();
    // Closing: no box or dialog opens any more.
    bool IsClosing() const { return m_closing; }

    // IMainFrameClose: the help window, an outside window the exit does not
    // wait for, goes with the frame, and no other open window keeps the loop
    // running.
    void MainFrameClosed() override;
    // IExitSignal: the orderly close of the exit message (state saved,
    // recorder closed, exit code 0).
    void OnExitSignal() override;

private:
    const CMainWindow& m_mainWindow;
    CHelpViewer& m_help;
    // The main frame has closed for good: a signal then ends the loop itself.
    bool m_frameClosed = false;
    bool m_closing = false;
};

}  // namespace app
