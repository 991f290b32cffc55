/*
 * Serves remote-control requests in four ways. The recording state is read at once through the
 * recorder link, and the record toggle is posted to the main window as a command. Ping-mode and
 * history requests are queued as lambdas on a QObject owned here, so they run in arrival order on
 * that object's thread. Any requests still queued when the object is deleted are dropped with it.
 */
#include "program/RemoteControlHost.h"

#include "app/Pelmaris.h"
#include "base/AppIds.h"
#include "display/HistoryPrinting.h"
#include "platform/MessageDispatcher.h"
#include "program/PrintingLink.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"

#include <QObject>

namespace app {

CRemoteControlHost::CRemoteControlHost(CPelmaris& application, COperationControl& operation, CRecorderLink& recorder,
                                       CPrintingLink& printing)
    : m_application(application),
      m_operation(operation),
      m_recorder(recorder),
      m_printing(printing),
      m_receiver(std::make_unique<QObject>())
{}

CRemoteControlHost::~CRemoteControlHost() = default;

bool CRemoteControlHost::IsRecording()
{
    bool recording = false;
    // With no recorder attached the lambda never runs and the answer stays false; any mode other
    // than 0 counts as recording.
    m_recorder.With([&](zv::recording::CStore& store) { recording = store.GetMode() != 0; });
    return recording;
}

void CRemoteControlHost::PostRecordToggle()
{
    // Without a main window the toggle is dropped. PostMessage returns without waiting for the
    // command to run.
    if (HWND frame = m_application.GetMainWindow())
        ::PostMessage(frame, WM_COMMAND, cmd::RECORD_TOGGLE, 0);
}

void CRemoteControlHost::RequestPingMode(int mode, double intervalSeconds, DWORD trigger)
{
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this, mode, intervalSeconds, trigger] {
            COperationControl& operation = m_operation;
            // The survey-control mode of the sounder that runs now; none
            // runs: the request came for one that has gone.
            if (const CEchoSounder* sounder = operation.GetEchoSounder())
                operation.ForwardControl(mode, trigger, 0, intervalSeconds, sounder->GetHbx());
        },
        Qt::QueuedConnection);
}

void CRemoteControlHost::RequestHistory(bool on)
{
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this, on] {
            IHistoryPrinting& printing = m_printing.Printing();
            // A request for the state already in force does nothing, so a repeated on or off
            // telegram neither restarts nor stops printing twice.
            if (on == printing.HasPrintingView())
                return;
            if (on)
                printing.StartPrinting();
            else
                printing.StopPrinting();
            // historyFlag changes only when printing actually started or stopped.
            m_application.historyFlag = on ? 1 : 0;
        },
        Qt::QueuedConnection);
}

}  // namespace app
