// The program's one close path, for Exit, the end of a session, the exit
// signals and the exit request from outside: from its beginning nothing
// opens, the open boxes close with their escape answers, the windows a unit
// opens while the sounder starts close with their Cancel, and the help
// window goes. The main frame's last close ends the message loop; an exit
// signal or request closes the program as the exit message does, or ends
// the loop itself once the frame has gone. One that comes while a box of
// start-up is open, before the frame exists, ends start-up there: the
// program ends without saving anything.
//
// User-interface thread.
#pragma once

#include "app/ui/MainFrameClose.h"
#include "program/ExitSignal.h"

namespace transceiversui {
class CTransceiverDialogs;
}  // namespace transceiversui

namespace app {

class CMainWindow;
class CHelpViewer;

class CProgramClosing final : public IMainFrameClose, public IExitSignal
{
public:
    CProgramClosing(const CMainWindow& mainWindow, CHelpViewer& help, transceiversui::CTransceiverDialogs& unitWindows)
        : m_mainWindow(mainWindow), m_help(help), m_unitWindows(unitWindows)
    {}

    void BeginClose();
    // Closing: no box or dialog opens any more.
    bool IsClosing() const { return m_closing; }

    // IMainFrameClose: the help window, an outside window the exit does not
    // wait for, goes with the frame, and no other open window keeps the loop
    // running.
    void MainFrameClosed() override;
    // IExitSignal: the orderly close of the exit message (state saved,
    // recorder closed, exit code 0), for a signal or the exit request of a
    // later start or a peer; during start-up, the end of start-up.
    void OnExitSignal() override;

private:
    const CMainWindow& m_mainWindow;
    CHelpViewer& m_help;
    // A start that waits for a unit holds every command behind it, stop and
    // exit among them, until its window closes.
    transceiversui::CTransceiverDialogs& m_unitWindows;
    // The main frame has closed for good: a signal then ends the loop itself.
    bool m_frameClosed = false;
    bool m_closing = false;
};

}  // namespace app
