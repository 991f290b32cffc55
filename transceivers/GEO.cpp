#include "transceivers/GEO.h"

#include "base/AppIds.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "engine/RawPower.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"
#include "platform/Socket.h"
#include "platform/ThreadName.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/UdpDatagramLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

CGEO::CGEO(const InstalledTransceiverInfo& info, const std::vector<TransceiverChannelRecord>& channels, HKEY key,
           ITransceiverServices& services, IGeoServices& geoServices, const UnitTimings& timings,
           std::unique_ptr<IDatagramLink> link, const TransceiverTraits* traits)
    // A unit of another type is never spoken to.
    : CNetworkUnitLink(info, services, timings, info.type == TransceiverType::GEO ? std::move(link) : nullptr, traits),
      m_geoServices(geoServices)
{
    const std::uint32_t a = info.unitAddress;
    m_waitText = CNumberText::Format("%s %d.%d.%d.%d", "Wait for response from", static_cast<int>(a >> 24 & 0xFF),
                                     static_cast<int>(a >> 16 & 0xFF), static_cast<int>(a >> 8 & 0xFF),
                                     static_cast<int>(a & 0xFF));
    if (!m_link || !CreateChannels(key, channels))
        return;
    StartReceiveThread("geo-socket");
    StartWorker("geo-rx", [this] { HandOverThread(); });
    m_port.SendStart();
    m_running = true;
}

CGEO::~CGEO()
{
    StopThreads();
    m_link.reset();
    ReleaseSlotChannels(m_slots);
}

std::string CGEO::SendBegin(std::uint32_t address, std::uint16_t port, int waitMs)
{
    CSocket tcp;
    if (!tcp.Create(CSocket::Tcp))
        return {};
    // A unit that does not take the connection may still listen on its
    // datagram port: the start goes on either way.
    if (tcp.Connect(SocketAddress(address, port), waitMs) != 0)
        return {};
    const geo::Bytes begin = geo::Begin();
    if (tcp.Send(begin.data(), begin.size(), waitMs) != static_cast<int>(begin.size()))
        return {};
    char answer[128];
    const int n = tcp.Receive(answer, sizeof answer, waitMs);
    return n > 0 ? std::string(answer, static_cast<std::size_t>(n)) : std::string();
}

TransceiverTypeRow::Factory CGEO::Maker(IGeoServices& geoServices)
{
    return [&geoServices](const TransceiverConstruction& c) -> std::unique_ptr<CTransceiver> {
        const auto info = c.UnitOfType(TransceiverType::GEO);
        if (!info)
            return nullptr;
        const std::vector<TransceiverChannelRecord> channels = c.Channels(geo::kMaxChannels);
        SendBegin(info->unitAddress, geo::kUnitPort, c.timings.geoAnswerWaitMs);
        // The unit needs its moment between the start exchange and the data.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.timings.geoStartPauseMs));
        return std::make_unique<CGEO>(*info, channels, c.key, c.services, geoServices, c.timings,
                                      CUdpDatagramLink::Open(SocketAddress(info->unitAddress, geo::kUnitPort), "GEO"),
                                      c.TraitsOf(TransceiverType::GEO));
    };
}

bool CGEO::CreateChannels(HKEY key, const std::vector<TransceiverChannelRecord>& channels)
{
    const int count = std::min<int>(static_cast<int>(channels.size()), geo::kMaxChannels);
    for (int i = 0; i < count; ++i) {
        const TransceiverChannelRecord& cap = channels[static_cast<std::size_t>(i)];
        Slot& s = m_slots[static_cast<std::size_t>(i)];
        auto r = MakeChannelRecord(cap, i + 1, KiloHertzName(cap), ChannelParameters{}.Absorption, key);
        s.channel = MakeChannel(*r, i);
        s.buffer = std::make_unique<CRawDataBuffer>();
        s.buffer->SetOwner(this, i);
        s.setting = static_cast<int>(r->sampleInterval * kSettingClock);
        r->channel = s.channel.get();
        s.record = std::move(r);
        s.present = true;
        m_channels.push_back(s.record.get());
        s.pingRecord = *s.record;
        SetSensitivityFactor(i, cap.transducerImpedance > 0.0 ? cap.transducerImpedance : kDefaultLoad, kReferenceLoad);
    }
    return count > 0;
}

void CGEO::SetSensitivityFactor(int channel, double a, double b)
{
    if (channel < 0 || channel >= geo::kMaxChannels || !m_slots[static_cast<std::size_t>(channel)].present)
        return;
    const double f = SensitivityFactor(a, b);
    Slot& s = m_slots[static_cast<std::size_t>(channel)];
    s.sensitivity = f;
    const auto lock = LockRecords();
    s.record->sensitivityFactor = f;
}

CChannel* CGEO::GetSlotChannel(int slot) const
{
    return slot >= 0 && slot < geo::kMaxChannels ? m_slots[static_cast<std::size_t>(slot)].channel.get() : nullptr;
}

double CGEO::GetSlotSensitivity(int slot) const
{
    return slot >= 0 && slot < geo::kMaxChannels ? m_slots[static_cast<std::size_t>(slot)].sensitivity : 0.0;
}

int CGEO::GetChannelSetting(int channel)
{
    if (channel < 0 || channel >= geo::kMaxChannels)
        return 0;
    return m_slots[static_cast<std::size_t>(channel)].setting.load();
}

void CGEO::Start(std::int64_t& duration)
{
    duration = 0;
    TakeSoundVelocity();
    if (!m_running || m_stop.load()) {
        // The sounder's other units would wait for this one for ever.
        GiveUpPing();
        return;
    }
    // The unit's silence is counted from the first trigger it has not
    // answered with a whole ping.
    std::uint64_t none = 0;
    if (m_unansweredSince.compare_exchange_strong(none, std::max<std::uint64_t>(CFileTime::MonotonicMs(), 1)))
        m_wake.Wake();  // the receive thread takes up the silence deadline
    for (Slot& s : m_slots) {
        if (!s.present)
            continue;
        StructChannelParameters& r = s.pingRecord;
        if (CopyRecordForPing(*s.record, r, true))
            m_resend = true;
        r.absorption = EnvironmentAbsorption(r.frequency).value_or(r.absorption);
        r.sampleInterval = SelectSampleInterval(r);
        r.sampleDistance = r.sampleInterval * m_soundVelocity * 0.5;
        HandPingValues(*s.record, r, *s.channel);
        const int count = std::max(s.channel->ComputeSampleCount(r.sampleDistance), kMinSamples);
        if (s.setting.exchange(count) != count)
            m_resend = true;
    }
}

void CGEO::PrepareTrigger(int& useSharedTrigger, int* triggerValue)
{
    // A new time-out moves the silence deadline of the hand-over thread.
    if (triggerValue && m_triggerValue.exchange(*triggerValue) != *triggerValue)
        m_wake.Wake();
    // The unit pings on the sounder's trigger broadcast.
    useSharedTrigger = 1;
}

int CGEO::Trigger(int)
{
    return m_stop.load() ? 0 : 1;
}

void CGEO::SetPingRequest(int flag)
{
    if (flag) {
        m_pingStored = false;
        // The deadline is the request's: a trigger started while the engine
        // was still busy with the round before counts from now. A lost
        // unit's deadline is its call-back's, which the rounds of the other
        // units must not put off.
        if (std::uint64_t since = m_unansweredSince.load(); since != 0 && !IsLost())
            m_unansweredSince.compare_exchange_strong(since, std::max<std::uint64_t>(CFileTime::MonotonicMs(), 1));
    }
    m_wake.Wake();
}

int CGEO::SetPingMode(int mode)
{
    // The sounder's ping mode, kept beside each channel's own transceiver
    // mode (active, passive, test), which it does not change.
    for (Slot& s : m_slots)
        s.pingMode = mode;
    return mode;
}

int CGEO::GetSlotPingMode(int slot) const
{
    return slot >= 0 && slot < geo::kMaxChannels ? m_slots[static_cast<std::size_t>(slot)].pingMode.load() : 0;
}

void CGEO::ProcessPing(std::uint64_t pingTime)
{
    // A ping given up left the channels nothing to close.
    if (m_stop.load() || !m_pingStored.load())
        return;
    std::uint32_t header[8];
    GetTrawlHeader(header);
    for (Slot& s : m_slots)
        if (s.present)
            ClosePing(*s.channel, s.record.get(), header, pingTime);
    if (m_testMode.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int CGEO::GetChannelDepths(double* depths, int trackerState)
{
    if (m_stop.load())
        return 1;
    return ReportChannelDepths(depths, trackerState);
}

int CGEO::RequestStatus()
{
    m_statusRequested = true;
    return 0;
}

void CGEO::EnterTestMode()
{
    m_testMode = true;
}

void CGEO::ActivateModelessDialog()
{
    if (IModelessDialog* window = GetModelessDialog())
        window->BringToForeground();
}

void CGEO::SendToUnit(const geo::Bytes& datagram)
{
    if (m_link)
        m_link->Send(IDatagramLink::kCommand, datagram.data(), datagram.size());
}

void CGEO::OnHeaderText(const std::string& text, std::uint64_t time)
{
    m_geoServices.TakeUnitTelegram(text, time);
}

CRawDataBuffer* CGEO::ChannelBuffer(int channel)
{
    if (channel < 0 || channel >= geo::kMaxChannels)
        return nullptr;
    Slot& s = m_slots[static_cast<std::size_t>(channel)];
    return s.present ? s.buffer.get() : nullptr;
}

bool CGEO::Pause(int ms)
{
    return m_wake.Pause(ms);
}

bool CGEO::TakeReceived(int n, const BYTE* data)
{
    if (n == IDatagramLink::kStopped || n == IDatagramLink::kError)
        return false;
    if (n < 0)
        return true;
    // Only a whole ping answers a trigger, or brings a lost unit back (the
    // hand-over thread's): a text telegram or a part of a ping does not.
    m_port.OnReceive(data, static_cast<std::size_t>(n), CFileTime::Now());
    // The hand-over thread wakes once a ping is in every channel.
    if (AllPresentHaveData())
        m_wake.Wake();
    return true;
}

std::uint64_t CGEO::SilenceDeadlineMs() const
{
    // A unit on an external trigger answers when the trigger comes, which
    // the sounder waits for as long as its time-out for the trigger mode in
    // force (100-ns units): the unit is not given up before.
    const std::uint64_t sounderWait = static_cast<std::uint64_t>(std::max(m_triggerValue.load(), 0)) / 10000;
    return std::max(static_cast<std::uint64_t>(std::max(m_timings.geoSilenceMs, 0)), sounderWait);
}

std::optional<std::int64_t> CGEO::GetAnswerBound(std::int64_t)
{
    // Its own deadline tells its loss; one wait of its socket more.
    return static_cast<std::int64_t>(SilenceDeadlineMs() +
                                     static_cast<std::uint64_t>(std::max(m_timings.receiveWaitMs, 0))) *
           10000;
}

void CGEO::CheckSilence()
{
    // The silence counts while the engine waits for the unit's ping, and
    // while it is lost (each deadline calls it back).
    if (!IsPingAwaited() && !IsLost())
        return;
    std::uint64_t since = m_unansweredSince.load();
    const std::uint64_t now = CFileTime::MonotonicMs();
    if (since == 0 || now - since < SilenceDeadlineMs())
        return;
    if (!m_unansweredSince.compare_exchange_strong(since, std::max<std::uint64_t>(now, 1)))
        return;  // answered meanwhile
    TellLoss();
    GiveUpPing();
}

void CGEO::TellLoss()
{
    SetLost(true);
    ++m_contactLosses;
    m_services.PostUnitStatus(app::ids::GEO_LOST_CONTACT, false);
    // A unit that restarts learns where to send, and its channels' set-ups,
    // only from the start datagram: without it again it is never heard.
    m_port.SendStart();
}

bool CGEO::AllPresentHaveData() const
{
    for (const Slot& s : m_slots)
        if (s.present && s.buffer->GetEntryCount() == 0)
            return false;
    return true;
}

void CGEO::HandOverThread()
{
    if (!Pause(m_timings.geoStartPauseMs))
        return;
    while (!m_stop.load()) {
        CheckSilence();
        // A lost unit's whole ping brings it back, though no request waits
        // for it: its buffers are looked at too.
        if ((!IsPingAwaited() && !IsLost()) || !AllPresentHaveData()) {
            // Woken by a ping in every channel, a ping request or a trigger;
            // a trigger not yet answered has its silence deadline besides.
            const std::uint64_t since = m_unansweredSince.load();
            if (since == 0) {
                m_wake.WaitForWork();
            } else {
                const std::uint64_t due = since + SilenceDeadlineMs();
                const std::uint64_t now = CFileTime::MonotonicMs();
                m_wake.WaitForWork(CUnitWake::Clock::now() + std::chrono::milliseconds(due > now ? due - now : 0));
            }
            continue;
        }
        // A ping given up since is not handed over as well.
        const auto handOver = LockHandOver();
        if (!IsPingAwaited() && !IsLost())
            continue;
        // The newest ping any channel holds; older ones are passed over.
        std::int32_t target = -1;
        for (const Slot& s : m_slots)
            if (s.present)
                target = std::max(target, s.buffer->GetNewestSequence());
        // A channel's samples are handed over only with those of every
        // other channel of the same ping: a channel's input adds what it is
        // given to the ping it holds.
        bool whole = true;
        for (Slot& s : m_slots) {
            if (!s.present)
                continue;
            s.readSequence = -1;
            std::uint32_t length = 0;
            while (!m_stop.load() && s.buffer->GetEntryCount() > 0) {
                length = s.buffer->Read(s.bytes, s.readSequence, s.readTime);
                if (s.readSequence >= target)
                    break;
            }
            whole = whole && length > 0 && s.readSequence == target;
        }
        if (m_stop.load())
            break;
        if (!whole) {
            ++m_pingsDropped;
            continue;
        }
        if (!IsPingAwaited()) {
            // Lost, and heard with a whole ping: the unit is back, and its
            // next ping goes to the engine. This one was given up.
            m_unansweredSince = 0;
            SetLost(false);
            continue;
        }
        for (int i = 0; i < geo::kMaxChannels; ++i) {
            Slot& s = m_slots[static_cast<std::size_t>(i)];
            if (s.present)
                StoreChannel(handOver, s.bytes.data(), static_cast<std::uint32_t>(s.bytes.size()), i, s.readSequence,
                             s.readTime);
        }
    }
}

void CGEO::StoreChannelData(const std::uint8_t* samples, std::uint32_t count, int channel, std::int32_t sequence,
                            std::uint64_t time)
{
    const auto handOver = LockHandOver();
    StoreChannel(handOver, samples, count, channel, sequence, time);
}

void CGEO::StoreChannel(const std::unique_lock<std::mutex>& handOver, const std::uint8_t* samples, std::uint32_t count,
                        int channel, std::int32_t sequence, std::uint64_t time)
{
    if (channel < 0 || channel >= geo::kMaxChannels)
        return;
    Slot& s = m_slots[static_cast<std::size_t>(channel)];
    if (!s.present)
        return;
    const std::size_t n = count / 4;
    s.power.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        float v = 0.0f;
        std::memcpy(&v, samples + k * 4, 4);
        s.power[k] = rawpower::PowerToRaw(static_cast<double>(v) / kSampleScale);
    }
    s.time = time;
    s.sequence = sequence;
    s.channel->AddPowerSamples(s.power.data(), static_cast<int>(n), s.block++);
    s.stored = true;

    // The ping is whole once every present channel holds the same one.
    std::uint64_t newest = 0;
    for (const Slot& o : m_slots) {
        if (!o.present)
            continue;
        if (!o.stored || o.sequence != sequence)
            return;
        newest = std::max(newest, o.time);
    }
    for (Slot& o : m_slots) {
        o.stored = false;
        o.time = 0;
        o.sequence = -1;
        o.block = 0;
    }
    ++m_pingsCompleted;
    // A whole ping answers the unit's triggers and ends a loss.
    m_unansweredSince = 0;
    SetLost(false);
    m_pingStored = true;
    Answer(handOver, {.made = true, .time = newest});
}
