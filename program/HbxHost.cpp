/*
 * Serves the survey control exchange, which calls from its worker thread. m_receiver is a QObject
 * that belongs to the thread constructing the host. Requests that touch operation control or the
 * network output are wrapped in lambdas and queued to that object with Qt::QueuedConnection, so
 * they run there in the order they were posted. Once m_receiver is destroyed together with the
 * host, Qt discards queued calls that have not run yet. The remaining calls read state directly or
 * post window messages.
 */
#include "program/HbxHost.h"

#include "app/Pelmaris.h"
#include "base/AppIds.h"
#include "outputs/QYNet.h"
#include "platform/MessageDispatcher.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"

#include <QObject>

namespace app {

CHbxHost::CHbxHost(CPelmaris& application, COperationControl& operation, CRecorderLink& recorder)
    : m_application(application), m_operation(operation), m_recorder(recorder), m_receiver(std::make_unique<QObject>())
{}

CHbxHost::~CHbxHost() = default;

void CHbxHost::RequestPingMode(int mode, DWORD trigger, int companion, double intervalSeconds, int hbx)
{
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this, mode, trigger, companion, intervalSeconds, hbx] {
            // The sounder that asked may have gone meanwhile.
            COperationControl& operation = m_operation;
            // The check is made when the queued lambda runs, not when the request was made.
            if (operation.GetEchoSounder())
                operation.ForwardControl(mode, trigger, companion, intervalSeconds, hbx);
        },
        Qt::QueuedConnection);
}

int CHbxHost::StoredPingMode()
{
    // An atomic load, because the exchange's worker thread reads this value.
    return m_application.storedPingMode.load();
}

bool CHbxHost::IsRecording()
{
    bool recording = false;
    // Any nonzero store mode counts as recording. Without a store the answer stays false.
    m_recorder.With([&](zv::recording::CStore& store) { recording = store.GetMode() != 0; });
    return recording;
}

void CHbxHost::PostRecordToggle()
{
    // Posted as a menu command, so the frame runs the toggle on its own thread. Without a main
    // window the request is lost.
    if (HWND frame = m_application.GetMainWindow())
        ::PostMessage(frame, WM_COMMAND, cmd::RECORD_TOGGLE, 0);
}

void CHbxHost::PointNetworkOutput(std::uint32_t address, std::uint16_t port)
{
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this, address, port] {
            // The network output sensor may not exist. In that case the address and port are
            // dropped.
            if (CQYNet* net = m_application.Sensor<CQYNet>(SensorId::NetworkOutput)) {
                net->SetDestAddress(SocketAddress::IpText(address));
                net->SetDestPort(port);
            }
        },
        Qt::QueuedConnection);
}

void CHbxHost::StatusText(const std::string& text)
{
    if (HWND frame = m_application.GetMainWindow())
        ::PostMessage(frame, WM_ES_STATUSTEXT, ids::ES_STATUS_TEXT_PANE, 0, MakePayload<std::string>(text));
}

}  // namespace app
