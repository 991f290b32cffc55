#include "transceivers/NetworkUnit.h"

#include "platform/FileTime.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

CNetworkUnit::CNetworkUnit(const InstalledTransceiverInfo& info, ITransceiverServices& services,
                           const UnitTimings& timings, std::unique_ptr<IDatagramLink> link, const Traits& traits,
                           const TransceiverTraits* typeTraits)
    : CNetworkUnitLink(info, services, timings, std::move(link), typeTraits), m_traits(traits)
{
    const std::uint32_t a = info.unitAddress;
    m_waitText = CNumberText::Format("%s %d.%d.%d.%d", "Wait for response from", static_cast<int>(a >> 24 & 0xFF),
                                     static_cast<int>(a >> 16 & 0xFF), static_cast<int>(a >> 8 & 0xFF),
                                     static_cast<int>(a & 0xFF));
}

CNetworkUnit::~CNetworkUnit()
{
    StopThreads();
}

DWORD CNetworkUnit::RandomToken()
{
    static std::mt19937 gen(static_cast<std::uint32_t>(CFileTime::Now()));
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<DWORD>(gen());
}

void CNetworkUnit::StartReceiving(const char* receiveName)
{
    if (!m_link)
        return;
    m_ring = std::make_unique<CSampleRingBuffer>(m_traits.ringChannels, CSampleRingBuffer::kDefaultReaderMargin,
                                                 m_timings.ringSamples);
    m_ring->SetLostSamplesHandler([this] { m_services.OnLostSamples(); });
    m_lastSampleTick = CFileTime::MonotonicMs();
    StartReceiveThread(receiveName);
}

void CNetworkUnit::StartDataThread(const char* dataName)
{
    StartWorker(dataName, [this] { DataThread(); });
    m_running = true;
}

bool CNetworkUnit::Send(IDatagramLink::Path path, const netunit::Bytes& t)
{
    if (m_refused.load() || !m_link)
        return false;
    return m_link->Send(path, t.data(), t.size());
}

bool CNetworkUnit::WaitForUnit()
{
    auto done = [this] { return m_answered.load() || m_refused.load() || m_stop.load(); };
    m_waiting = true;
    std::optional<bool> answered = m_services.WaitForUnit(m_waitText, done);
    if (!answered)
        answered = m_wake.WaitUntil(done, m_timings.unitWaitMs);
    m_waiting = false;
    return *answered && m_answered.load() && !m_stop.load();
}

void CNetworkUnit::TakeVersionAnswer(bool refused)
{
    if (refused) {
        // A unit that refuses is never used again: nothing more is sent to
        // it and the receive thread ends; the link closes after the join.
        // The beep comes first: whoever waits for the refusal may go on as
        // soon as it is marked.
        if (!m_refused.load())
            m_services.Beep(1000, 2000);
        m_refused = true;
        NoteReadinessChanged();
    } else {
        m_answered = true;
    }
    m_wake.Notify();
}

int CNetworkUnit::GetBufferedPings()
{
    // Pings left in the ring of a unit that cannot ping are never taken.
    if (!m_ring || CannotPing())
        return 0;
    const int n = m_ring->GetWriteSlot() - m_ring->GetReadSlot();
    return n < 0 ? n + CSampleRingBuffer::kSlots : n;
}

bool CNetworkUnit::HasPingData()
{
    if (!m_ring)
        return false;
    const auto r = m_ring->GetPingRecord(m_ring->GetReadSlot());
    return r.requested != 0 || r.receiving != 0;
}

int CNetworkUnit::Trigger(int kind)
{
    if (m_stop.load() || !TakesTriggers() || !m_ring)
        return 0;
    const auto slot = m_ring->GetPingRecord(m_ring->GetWriteSlot());
    if (Send(m_traits.triggerPath, netunit::Trigger(kind != 0, slot.samplesRequested)))
        return 1;
    // The unit never heard of this ping: nothing of it will come.
    AbandonPingInFlight();
    return 0;
}

void CNetworkUnit::ArmPing(DWORD requested)
{
    const int slot = m_ring->GetWriteSlot();
    int armed = slot;
    m_emptySlot.compare_exchange_strong(armed, -1);
    m_ring->ModifyPingRecord(slot, [&](CSampleRingBuffer::PingRecord& p) {
        p.receiving = 0;
        p.blocksProcessed = p.samplesReceived = p.samplesProcessed = 0;
        p.startSeen = p.triggerStatusSeen = 0;
        p.samplesRequested = requested;
        p.requested = 1;
    });
    ++m_pingsStarted;
}

void CNetworkUnit::StartLinkAttempt()
{
    m_ring->Reset();
    m_answered = false;
}

std::uint64_t CNetworkUnit::PingStart() const
{
    const std::uint64_t start = m_pingStartTime.load();
    return start != 0 ? start : CFileTime::Now();
}

// ---------------------------------------------------------------------------
// Data thread

void CNetworkUnit::DataThread()
{
    while (!m_stop.load()) {
        const std::optional<Clock::time_point> due = TendLink();
        if (m_stop.load())
            break;
        if (TakesSamples() && IsPingAwaited()) {
            // Once the unit refused, its pings are given up, not handed on;
            // a request given up meanwhile takes no samples.
            const auto handOver = LockHandOver();
            if (!m_refused.load() && IsPingAwaited())
                CompletePing(handOver);
        }
        if (!due)
            m_wake.WaitForWork();
        else if (*due > Clock::now())
            m_wake.WaitForWork(*due);
    }
}

void CNetworkUnit::CompletePing(const std::unique_lock<std::mutex>& handOver)
{
    const int slot = m_ring->GetReadSlot();
    const auto r = m_ring->GetPingRecord(slot);
    const DWORD arrived = std::min(r.samplesReceived, r.samplesRequested);
    if (arrived < r.samplesProcessed + 1)
        return;
    if (r.receiving == 0) {
        m_ring->SetReadIndex(static_cast<int>(r.startIndex));
        BeginPing(r);
        m_ring->ModifyPingRecord(slot, [](CSampleRingBuffer::PingRecord& p) {
            p.receiving = 1;
            p.requested = 0;
        });
        if (r.startTime > m_lastStartTime) {
            m_lastStartTime = r.startTime;
            m_pingStartTime = r.startTime;
        }
    }
    const int count = static_cast<int>(std::min<DWORD>(arrived - r.samplesProcessed, kMaxBlockSamples));
    const int readIndex = m_ring->GetReadIndex();
    ConvertBlock(readIndex, count, r.samplesProcessed);
    m_ring->SetReadIndex(readIndex + count);
    bool complete = false;
    m_ring->ModifyPingRecord(slot, [&](CSampleRingBuffer::PingRecord& p) {
        ++p.blocksProcessed;
        p.samplesProcessed += static_cast<DWORD>(count);
        complete = p.samplesProcessed >= p.samplesRequested;
        if (complete)
            p.receiving = 0;
    });
    if (!complete)
        return;
    if (int empty = slot; m_emptySlot.compare_exchange_strong(empty, -1)) {
        // Nothing of it came: no ping, and no time for one.
        m_ring->SetReadSlot(slot + 1);
        Answer(handOver, {});
        return;
    }
    const std::uint64_t start = PingStart();
    EndPing(slot, start);
    m_ring->SetReadSlot(slot + 1);
    m_pingMade = true;
    ++m_pingsCompleted;
    // The ping's start time, handed over once the ping is whole.
    Answer(handOver, {.made = true, .time = start});
}

// ---------------------------------------------------------------------------
// Receive thread

bool CNetworkUnit::BeforeReceive()
{
    // A unit that refused is never spoken to again.
    if (m_refused.load())
        return false;
    if (m_lossOverdue.exchange(false) && m_ring)
        LoseLink(m_ring->GetPingRecord(m_ring->GetWriteSlot()), true);
    if (m_waiting.load())
        SendCommand(netunit::VersionRequest(RandomToken()));
    return true;
}

bool CNetworkUnit::TakeReceived(int result, const BYTE* data)
{
    if (result == IDatagramLink::kTimeout) {
        CountSilence(true);
        return true;
    }
    // Only the unit speaks on this road.
    if (result == IDatagramLink::kForeign)
        return true;
    if (result < 0)
        return false;
    // An oversized datagram is cut and therefore not what it claims to be.
    if (static_cast<std::size_t>(result) > netunit::kMaxReceived || result < 4) {
        ++m_dropped;
        return true;
    }
    HandleDatagram(data, static_cast<std::size_t>(result));
    // Samples, a halt or a finished set-up: the data thread looks again.
    m_wake.Wake();
    return true;
}

void CNetworkUnit::HandleDatagram(const BYTE* data, std::size_t size)
{
    const std::string code = netunit::CodeOf(data, size);
    // Sample data is the proof that the unit is alive, which every other
    // datagram is checked against for a silence.
    if (code == "RSD#") {
        HandleSamples(data, size);
        return;
    }
    if (CFileTime::MonotonicMs() - m_lastSampleTick > 1000) {
        CountSilence(false);
        m_lastSampleTick = CFileTime::MonotonicMs();
    }
    if (code == "TSS#")
        TransmitStarted();
    else if (!OnDatagram(code, data, size))
        ++m_dropped;
}

void CNetworkUnit::HandleSamples(const BYTE* data, std::size_t size)
{
    int result = m_ring->WriteSamples(data, size);
    for (int writes = 1; result == CSampleRingBuffer::kOverrun && writes < m_traits.ringWrites && !m_stop.load();
         ++writes) {
        Pause(m_timings.ringRetryMs);
        result = m_ring->WriteSamples(data, size);
    }
    if (result == CSampleRingBuffer::kPingComplete) {
        ++m_pingsInRing;
        NoteReadinessChanged();
    } else if (result == CSampleRingBuffer::kMalformed)
        ++m_dropped;
    m_lastSampleTick = CFileTime::MonotonicMs();
    m_silence = 0;
}

void CNetworkUnit::TransmitStarted()
{
    m_ring->ModifyPingRecord(m_ring->GetWriteSlot(), [](CSampleRingBuffer::PingRecord& p) { p.triggerStatusSeen = 1; });
    m_ring->NextPing();
    // The count of buffered pings changed.
    NoteReadinessChanged();
}

void CNetworkUnit::CountSilence(bool timeout)
{
    // Silence counts only while a ping is on its way: a finished slot's
    // flags stay set until the next ping starts over, and an idle unit (in
    // single-step mode, say) has not lost anything.
    if (!m_ring || !PingInFlight())
        return;
    const int writeSlot = m_ring->GetWriteSlot();
    const auto slot = m_ring->GetPingRecord(writeSlot);
    ++m_silence;
    if (m_silence == 9) {
        // Stands in for the datagrams the unit never sent, so the ping ends.
        // A ping of which nothing came ends too, but is none (a unit that
        // went before it pinged): it is given up when taken.
        if (slot.samplesReceived == 0)
            m_emptySlot = writeSlot;
        std::vector<BYTE> placeholder(kPlaceholderSize, 0);
        if (m_ring->WriteSamples(placeholder.data(), placeholder.size()) == CSampleRingBuffer::kPingComplete) {
            ++m_pingsInRing;
            NoteReadinessChanged();
        }
        ++m_placeholders;
        m_wake.Wake();
    }
    if (m_silence > 10)
        LoseLink(slot, timeout);
}

void CNetworkUnit::LoseLink(const CSampleRingBuffer::PingRecord& slot, bool timeout)
{
    if ((timeout || m_traits.noteEverySilence) && !m_timings.timeoutLogPath.empty()) {
        if (FILE* f = std::fopen(CPaths::InDataRoot(m_timings.timeoutLogPath).c_str(), "a")) {
            std::fprintf(f, "Sample requsted %i recived %i\n", static_cast<int>(slot.samplesRequested),
                         static_cast<int>(slot.samplesReceived));
            std::fclose(f);
        }
    }
    OnLinkLost(slot, timeout);
    // Told by its silence: the unit gives its pings up at once until it
    // is set up again, and holds the sounder's other units no more.
    SetLost(true);
    AbandonPingInFlight();
    m_wake.Wake();
    ++m_linkLosses;
    // The owner's trigger thread raises the alarm; the data thread sets
    // the unit up again once it answers.
    if (ITransceiverOwner* owner = GetEchoSounder())
        owner->SetLinkLost();
    m_silence = 0;
}

void CNetworkUnit::TellLoss()
{
    SetLost(true);
    AbandonPingInFlight();
    m_lossOverdue = true;
    m_wake.Wake();
}

std::optional<std::int64_t> CNetworkUnit::GetAnswerBound(std::int64_t triggerTimeout)
{
    // Its loss is told after more than ten silent waits while a ping is on
    // its way (or the ping is ended with zeros after nine); a unit on a slow
    // trigger is waited for as long as the trigger; one wait more besides.
    const std::int64_t wait = static_cast<std::int64_t>(std::max(m_timings.receiveWaitMs, 1)) * 10000;
    return std::max(11 * wait, triggerTimeout) + wait;
}
