/*
 * Ties a port (CSercor) to a receive role, a transmit role or both. Attach registers the protocol
 * with the port and starts the transmit thread, and Detach undoes that under the port's
 * exit-protocol lock. A received message is built in m_pRxMsg and stamped back from its arrival
 * time. Advance and DeliverFinished then pass it to Receive, or PostReceived posts it to the owner
 * window, or to the main window when there is none. Outgoing messages go through Enqueue into
 * m_Queue, and the transmit thread drains that queue into the port. The counters are shared under
 * m_StatLock.
 */
#include "seriallib/Protocol.h"

#include "platform/FileTime.h"
#include "platform/ThreadName.h"

CProtocol::CProtocol(CSercor* port, PROTOCOL_TYPE type, HWND owner) : m_pPort(port), m_hOwner(owner), m_Type(type) {}

// m_bAttached makes a second call do nothing, and without a port nothing is registered. The
// protocol takes its slot in the port before CreateTransmit, so the thread only starts once the
// port knows its transmitter.
void CProtocol::Attach()
{
    if (m_bAttached || !m_pPort)
        return;
    m_bAttached = true;
    if (IsReceiver())
        m_pPort->SetRxProtocol(this);
    if (IsTransmitter()) {
        m_pPort->SetTxProtocol(this);
        CreateTransmit();
    }
}

// A protocol destroyed while still attached gives up its slots in the port here.
CProtocol::~CProtocol()
{
    Detach();
}

void CProtocol::Detach()
{
    // m_bDetached lets Detach run once, even when the destructor calls it again after an explicit
    // Detach.
    if (m_bDetached)
        return;
    m_bDetached = true;
    // The transmit thread stops first and outside the exit-protocol lock: it
    // may be waiting for the ticker, which needs that lock for the receive
    // time-out.
    CloseTransmit();
    if (m_pPort)
        m_pPort->EnterExitProtocol();
    m_pStatistics.reset();
    // The port's slot is cleared only if it still points to this protocol, so a protocol set on
    // the port after this one keeps its place.
    if (m_pPort && IsReceiver() && m_pPort->GetRxProtocol() == this)
        m_pPort->SetRxProtocol(nullptr);
    if (m_pPort && IsTransmitter() && m_pPort->GetTxProtocol() == this)
        m_pPort->SetTxProtocol(nullptr);
    if (m_pPort)
        m_pPort->LeaveExitProtocol();
}

// With show TRUE, the statistics window is made once through the hook; FALSE comes back if one is
// already shown, no hook is set, or the hook returns null. With show FALSE, the window is
// destroyed, and FALSE comes back if there was none.
BOOL CProtocol::ShowStatistics(BOOL show)
{
    if (show) {
        if (m_pStatistics)
            return FALSE;
        const auto& make = GetSercorHooks().showProtocolStatistics;
        if (!make)
            return FALSE;
        m_pStatistics = make(this, m_Type);
        return m_pStatistics ? TRUE : FALSE;
    }
    if (!m_pStatistics)
        return FALSE;
    // The window is moved out first, so m_pStatistics is already null while the window is
    // destroyed.
    auto window = std::move(m_pStatistics);
    window.reset();
    return TRUE;
}

// Empty text is refused. A message whose size differs from the text's length is also refused
// rather than sent cut short.
BOOL CProtocol::Send(const std::string& text)
{
    if (text.empty())
        return FALSE;
    CTarnMessage message(text, 16);
    if (message.GetSize() != text.size())
        return FALSE;
    return Send(&message);
}

BOOL CProtocol::GetStatistics(tag_PROT_STATISTICS* out)
{
    if (!out)
        return FALSE;
    // This lock is the one DeliverFinished takes to count, so the copy never holds a half-updated
    // count.
    std::lock_guard lock(m_StatLock);
    m_Counters.CopyTo(*out);
    return TRUE;
}

DWORD CProtocol::CharactersIn100ns(DWORD characters) const
{
    return m_pPort ? m_pPort->GetMessageIn100ns(characters) : 0;
}

// The stamp is set only while the current message is still empty, that is, for its first
// characters. The delay is multiplied by 10,000 to join the characters' 100 ns units. With a delay
// of 3 and characters worth 20,000, the message is stamped 50,000 units before now.
BOOL CProtocol::ReportIncoming(DWORD count, DWORD delay)
{
    if (m_bTimeStamping && m_pRxMsg && m_pRxMsg->IsEmpty()) {
        const std::uint64_t back = std::uint64_t(CharactersIn100ns(count)) + std::uint64_t(delay) * 10'000ULL;
        m_pRxMsg->SetTime(CFileTime::Now() - back);
    }
    return TRUE;
}

// One message is posted for each event bit set in events, with this protocol as lParam. wParam is
// nonzero only for events that have a status bit, when that bit is set. Example: EV_CTS|EV_RXCHAR
// with MS_CTS_ON gives a CTS post with wParam MS_CTS_ON and an RXCHAR post with 0.
BOOL CProtocol::ReportComState(DWORD events, DWORD status)
{
    const HWND target = m_hOwner ? m_hOwner : GetMainWindow();
    if (!target)
        return FALSE;
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    struct Row
    {
        DWORD event;
        UINT message;
        DWORD statusBit;
    };
    static constexpr Row rows[] = {
        {EV_BREAK, WM_SERCOR_BREAK, 0},   {EV_CTS, WM_SERCOR_CTS, MS_CTS_ON},    {EV_DSR, WM_SERCOR_DSR, MS_DSR_ON},
        {EV_ERR, WM_SERCOR_ERR, 0},       {EV_RING, WM_SERCOR_RING, MS_RING_ON}, {EV_RLSD, WM_SERCOR_RLSD, MS_RLSD_ON},
        {EV_RXCHAR, WM_SERCOR_RXCHAR, 0}, {EV_RXFLAG, WM_SERCOR_RXFLAG, 0},      {EV_TXEMPTY, WM_SERCOR_TXEMPTY, 0},
    };
    for (const Row& row : rows)
        if (events & row.event)
            PostMessage(target, row.message, status & row.statusBit, self);
    return TRUE;
}

BOOL CProtocol::PostReceived(CTarnMessage* message)
{
    if (!message)
        return FALSE;
    // Ownership is taken at once, so every return path after this line either frees the message or
    // sends it along with the post as its payload.
    std::unique_ptr<CTarnMessage> owned(message);
    const HWND target = m_hOwner ? m_hOwner : GetMainWindow();
    if (!target)
        return FALSE;  // nobody to receive it: freed here
    return PostMessage(target, WM_SERCOR_MESSAGE, reinterpret_cast<WPARAM>(message), reinterpret_cast<LPARAM>(this),
                       MakePayload<std::unique_ptr<CTarnMessage>>(std::move(owned)));
}

// Swaps next in as the message being built and returns the one it replaces. When a message
// continues without a gap (last FALSE), next's stamp is the finished message's stamp plus its
// characters' time. Example: 1,000 plus characters worth 8,000 gives 9,000.
std::unique_ptr<CTarnMessage> CProtocol::Advance(std::unique_ptr<CTarnMessage> next, BOOL last, UINT characters)
{
    std::unique_ptr<CTarnMessage> finished = std::move(m_pRxMsg);
    if (next && finished && !last && m_bTimeStamping)
        next->SetTime(finished->GetTime() + CharactersIn100ns(characters));
    m_pRxMsg = std::move(next);
    return finished;
}

void CProtocol::DeliverFinished(std::unique_ptr<CTarnMessage> finished)
{
    if (!finished)
        return;
    // The stamp and size are kept before the message is handed on, since Receive takes ownership
    // through release.
    m_LastStamp = finished->GetTime();
    m_nLastSize = finished->GetSize();
    {
        std::lock_guard lock(m_StatLock);
        ++m_Counters.MessagesReceived;
    }
    Receive(finished.release());
}

BOOL CProtocol::Enqueue(CTarnMessage* framed)
{
    if (!framed)
        return FALSE;
    ++m_Counters.MessagesSent;
    const std::size_t count = m_Queue.AddTail(framed);
    if (count == 0)
        return FALSE;
    // Only the step from an empty queue to one message wakes the thread. Later messages are picked
    // up by the same SendFromQueue loop, which runs until the queue is empty.
    if (count == 1) {
        {
            std::lock_guard lock(m_WakeMutex);
            m_bWake = true;
        }
        m_WakeCv.notify_one();
    }
    return TRUE;
}

void CProtocol::CreateTransmit()
{
    if (m_Transmit.joinable())
        return;
    // m_bStop is reset before the thread starts, so a protocol whose transmit thread was closed
    // earlier can start one again.
    m_bStop = false;
    m_Transmit = std::thread([this] {
        SetCurrentThreadName("sertx");
        TransmitThread();
    });
}

void CProtocol::CloseTransmit()
{
    {
        std::lock_guard lock(m_WakeMutex);
        m_bStop = true;
        m_bWake = true;
    }
    m_WakeCv.notify_all();
    // A write waiting for a line that takes no bytes does not hold the stop.
    if (m_pPort)
        m_pPort->WakeTransmitter();
    if (m_Transmit.joinable()) {
        // Called on the transmit thread itself, the thread is detached, because a thread cannot
        // join itself.
        if (m_Transmit.get_id() == std::this_thread::get_id())
            m_Transmit.detach();
        else
            m_Transmit.join();
    }
}

void CProtocol::TransmitThread()
{
    for (;;) {
        {
            std::unique_lock lock(m_WakeMutex);
            // m_bWake is cleared under the lock. The queue is drained outside the lock, so Enqueue
            // can add and signal in the meantime.
            m_WakeCv.wait(lock, [&] { return m_bWake; });
            m_bWake = false;
            if (m_bStop.load())
                return;
        }
        SendFromQueue();
    }
}

void CProtocol::SendFromQueue()
{
    while (CTarnMessage* head = m_Queue.RemoveHead()) {
        // A message with no port, or one the port's Send refuses, is deleted here. A message the
        // port accepts is not deleted here.
        if (!m_pPort || !m_pPort->Send(head))
            delete head;
        // Stop is checked after each message, so closing does not wait for the rest of the queue.
        if (m_bStop.load())
            return;
    }
}
