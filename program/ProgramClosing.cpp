#include "program/ProgramClosing.h"

#include "app/MainWindow.h"
#include "app/ui/HelpViewer.h"
#include "app/ui/QtMessageBox.h"
#include "base/AppIds.h"
#include "platform/MessageDispatcher.h"
#include "transceivers/ui/TransceiverDialogs.h"

#include <QCoreApplication>

namespace app {

void CProgramClosing::BeginClose()
{
    m_closing = true;
    CloseQtMessageBoxes();
    m_unitWindows.CloseStartWindows();
    m_help.Close();
}

void CProgramClosing::MainFrameClosed()
{
    m_frameClosed = true;
    BeginClose();
    QCoreApplication::quit();
}

void CProgramClosing::OnExitSignal()
{
    // No one is there to answer: what is open closes as its escape answers,
    // and nothing new opens on the way out. Once the frame has gone there is
    // nothing left to save: the loop ends at once, whatever window is still
    // open. Before start-up has made the frame, it came while a box of
    // start-up was open: start-up stops behind the box (it asks IsClosing)
    // and the program ends without saving, since no setting is in force yet
    // that a save could write back.
    BeginClose();
    const HWND frame = m_mainWindow.GetMainWindow();
    if (frame && !m_frameClosed)
        ::PostMessage(frame, ::RegisterWindowMessage(kExitMessageName), 0, 0);
    else if (m_frameClosed)
        QCoreApplication::quit();
}

}  // namespace app
