#include "transceivers/QY42.h"

#include "base/EchosounderError.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "engine/RawPower.h"
#include "platform/FileTime.h"
#include "platform/MessageDispatcher.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ThreadName.h"
#include "sensors/AnalogMotionInput.h"
#include "sensors/ThermistorInput.h"
#include "sensors/TrawlSource.h"
#include "transceivers/HardwareStatusSink.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/UdpDatagramLink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string_view>

namespace {

constexpr double kClock = 2000000.0;  // the unit's sample clock, Hz

// Halves away from zero.
int SaturatedInt(double x)
{
    if (std::isnan(x))
        return 0;
    return static_cast<int>(std::clamp(x, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

long long RoundHalfAway(double x)
{
    return static_cast<long long>(std::llround(x));
}

}  // namespace

CQY42::CQY42(const InstalledTransceiverInfo& info, const std::optional<TransceiverChannelRecord>& channel, HKEY key,
             ITransceiverServices& services, const UnitTimings& timings, std::unique_ptr<IDatagramLink> link,
             const TransceiverTraits* traits)
    // A unit of another type is never spoken to.
    : CNetworkUnit(info, services, timings, info.type == TransceiverType::QY42 ? std::move(link) : nullptr,
                   Traits{1, 12, true}, traits),
      m_capability(channel)
{
    if (!m_link)
        return;
    StartReceiving("qy42-rx");
    if (SendVersionRequest(RandomToken()) && !HasAnswered()) {
        if (!WaitForUnit())
            return;
    }
    if (IsRefused())
        return;
    if (!CreateChannels(key))
        return;
    StartDataThread("qy42-data");
}

CQY42::~CQY42()
{
    // The threads first, and only then the link: they were waiting on it.
    StopThreads();
    if (m_link && m_ready.load() && !IsRefused())
        m_link->Send(IDatagramLink::kParting, qy42::Halt().data(), qy42::Halt().size());
    m_link.reset();
    m_channels.clear();
    m_channel.reset();
}

std::unique_ptr<CTransceiver> CQY42::Create(const TransceiverConstruction& c)
{
    const auto info = c.UnitOfType(TransceiverType::QY42);
    if (!info)
        return nullptr;
    return std::make_unique<CQY42>(*info, c.installation.GetTransceiverChannel(c.index, 0), c.key, c.services,
                                   c.timings,
                                   CUdpDatagramLink::Open(SocketAddress(info->unitAddress, qy42::kUnitPort), "QY42"),
                                   c.TraitsOf(TransceiverType::QY42));
}

bool CQY42::SendData(const qy42::Bytes& t)
{
    return Send(IDatagramLink::kData, t);
}

void CQY42::TakeEnvironment(StructChannelParameters& r)
{
    // A value the environment cannot give (none yet, or not a number) keeps
    // the last good one: a sample distance of 0 would stall the channel.
    TakeSoundVelocity();
    r.absorption = EnvironmentAbsorption(r.frequency).value_or(r.absorption);
}

bool CQY42::CreateChannels(HKEY key)
{
    if (!m_capability)
        return false;
    const TransceiverChannelRecord& cap = *m_capability;
    TakeSoundVelocity();
    auto r = MakeChannelRecord(cap, 1, KiloHertzName(cap),
                               EnvironmentAbsorption(cap.frequency).value_or(ChannelParameters{}.Absorption), key);
    r->sampleIntervalCount = static_cast<int>(RoundHalfAway(r->sampleInterval * kClock));
    m_channel = MakeChannel(*r, 0);
    m_sensitivityFactor =
        SensitivityFactor(cap.transducerImpedance > 0.0 ? cap.transducerImpedance : kDefaultLoad, kReferenceLoad);
    r->sensitivityFactor = m_sensitivityFactor;
    r->channel = m_channel.get();
    // Only a unit with a channel turns pings into power; its ping buffers
    // grow with the pings it gets (CompletePing).
    m_listedFirst.resize(kMaxListedSamples);
    m_listedSecond.resize(kMaxListedSamples);
    m_listedNumber.resize(kMaxListedSamples);
    m_record = std::move(r);
    m_channels.push_back(m_record.get());
    m_pingRecord = *m_record;
    return true;
}

CQY42::Decimation CQY42::ComputeDecimation(double pulseLength, int ticks)
{
    Decimation d;
    d.ticks = ticks;
    // A clock count of 0 (a damaged record) would divide by zero: the unit's
    // own rate is then taken as one sample per clock period.
    const int perSecond = ticks > 0 ? static_cast<int>(kClock) / ticks : 0;
    d.factor = std::max(perSecond, 1);
    // Stored pulse lengths are checked when read; a value that still comes
    // here out of range (a unit's record) saturates instead of overflowing.
    d.total = SaturatedInt(pulseLength * 500000.0);
    d.des1 = std::max(SaturatedInt(0.25 * pulseLength * d.factor), 1);
    d.des2 = perSecond > 0 ? std::max(d.factor / perSecond, 1) : 1;
    d.des3 = ticks > 0 ? std::max(d.total / ticks, 1) : 1;
    return d;
}

void CQY42::LogDecimation()
{
    const int ticks = m_record ? m_pingRecord.sampleIntervalCount : 0;
    const Decimation d = ComputeDecimation(m_record ? m_pingRecord.pulseLength : 0.0, ticks);
    m_sampleRateFactor = m_record ? d.factor : 1;
    m_des1 = d.des1;
    m_des2 = d.des2;
    m_des3 = d.des3;
    std::lock_guard<std::mutex> lock(m_textLock);
    m_decimationLog = CNumberText::Format("Decimation  ch %i: Total %i Des1 %i Des2 %i Des3 %i Fpa %i", 1, d.total,
                                          d.des1, d.des2, d.des3, ticks);
}

qy42::TransmitSettings CQY42::ComputeTransmit(double frequency, double pulseLength, double fmPulseLength, bool fm,
                                              double power, bool passive, float& transmitFrequency)
{
    const long long n = frequency > 0.0 ? std::max(RoundHalfAway(4000000.0 / frequency), 1LL) : 1LL;
    double tf = 4000000.0 / static_cast<double>(n);
    if (tf == 500000.0)
        tf = fm ? 482000.0 : 497000.0;
    const double pulse = fm ? fmPulseLength : pulseLength;
    const double effective = static_cast<double>(RoundHalfAway(pulse * tf)) / tf;
    qy42::TransmitSettings s;
    s.amplitude = passive ? 0.0f : static_cast<float>(std::sqrt(std::max(power, 0.0) / 50.0));
    s.effectivePulseLength = static_cast<float>(effective);
    if (fm && pulse > 0.0 && effective > 0.0) {
        s.frequencyValue = static_cast<float>(tf - 0.5 / pulse);
        s.sweepValue = static_cast<float>((1.0 / pulse) / effective);
    } else {
        s.frequencyValue = static_cast<float>(tf);
        s.sweepValue = 0.0f;
    }
    transmitFrequency = static_cast<float>(tf);
    return s;
}

void CQY42::ConfigureTransmit()
{
    m_hardwareChanged = false;
    if (!m_record)
        return;
    const StructChannelParameters& r = m_pingRecord;
    float tf = 0.0f;
    qy42::TransmitSettings s = ComputeTransmit(r.frequency, r.pulseLength, r.fmPulseLength, r.fmPulse != 0, r.txPower,
                                               r.transceiverMode == kPassive, tf);
    s.channel = 0;
    SendData(qy42::TransmitParameters(s));
    Pause(m_timings.transmitDelayMs);
    SendData(qy42::PulseConfigure(static_cast<float>(r.gain), s.effectivePulseLength));
    Ring().ModifyPingRecord(Ring().GetWriteSlot(), [](CSampleRingBuffer::PingRecord& p) { p.firstBlockPending = 1; });
}

void CQY42::Start(std::int64_t& duration)
{
    if (CannotPing()) {
        // The sounder's other units would wait for this one for ever; the
        // ping it gives up takes no time of theirs.
        duration = 0;
        GiveUpPing();
        return;
    }
    const bool running = m_ready.load() && !m_stop.load() && HasRing();
    // The channel's values for this ping. Changed ones (a confirmed dialog,
    // a new sounder) ask for a new transmit set-up, as the unit's "HC" does;
    // a unit that cannot take it yet keeps the mark for a later ping.
    if (m_record && CopyRecordForPing(*m_record, m_pingRecord, running))
        m_hardwareChanged = true;
    if (m_hardwareChanged.load())
        LogDecimation();
    duration = 10000000;
    if (!running)
        return;
    double period = 1.0;
    DWORD requested = 100;
    double base = 1.0;  // s
    Ring().SetPingHeader(0, static_cast<DWORD>(m_des1.load()), static_cast<DWORD>(m_des2.load()),
                         static_cast<DWORD>(m_des3.load()));
    if (m_record && m_channel) {
        StructChannelParameters& r = m_pingRecord;
        base = PingPeriodBase(r);
        TakeEnvironment(r);
        const int mode = PingMode();
        r.sampleInterval = (mode == 5 || mode == 8) ? r.sampleIntervalCount / kClock : SelectSampleInterval(r);
        r.sampleDistance = m_soundVelocity * r.sampleInterval * 0.5;
        // The channel takes the values of this ping with the ping.
        HandPingValues(*m_record, r, *m_channel);
        period = SamplePeriod(period, r.sampleInterval);
        const int count = m_channel->ComputeSampleCount(r.sampleDistance);
        requested = std::max<DWORD>(requested, static_cast<DWORD>(std::max(m_des2.load(), 1)) *
                                                   static_cast<DWORD>(std::max(count, 0)));
        requested = std::min<DWORD>(requested, kMaxPingSamples / 2);
        m_filterType = r.filterType;
    }
    m_samplePeriod = period;
    if (m_hardwareChanged.load())
        ConfigureTransmit();
    ArmPing(requested);
    duration = static_cast<std::int64_t>(base * 1e7);
}

double CQY42::PingPeriodBase(const StructChannelParameters& r)
{
    // A hundred times the transmitted pulse keeps the unit's transmitter
    // at a duty cycle of 1 %; a pulse the record does not give (an FM
    // pulse never chosen, a value not finite) keeps the second.
    const double pulse = r.fmPulse != 0 ? r.fmPulseLength : r.pulseLength;
    if (!(pulse > 0.0) || !std::isfinite(pulse))
        return 1.0;
    return std::min(100.0 * pulse, kLongestPingPeriod);
}

double CQY42::SamplePeriod(double period, double sampleInterval)
{
    // The unit's two sample periods: its interval itself when it is finer
    // than 64 us, else 128 us.
    if (!(sampleInterval > 0.0) || !(period > sampleInterval))
        return period;
    return sampleInterval > 0.000064 ? 0.000128 : sampleInterval;
}

void CQY42::PrepareTrigger(int& useSharedTrigger, int* triggerValue)
{
    useSharedTrigger = 0;
}

int CQY42::GetChannelDepths(double* depths, int trackerState)
{
    return ReportChannelDepths(depths, trackerState);
}

int CQY42::RequestStatus()
{
    m_statusRequested = true;
    if (!SendCommand(qy42::StatusRequest()))
        return 1;
    return SendVersionRequest(0) ? 0 : 1;
}

int CQY42::ConfigureInterface(int)
{
    if (SendCommand(qy42::InterfaceConfigure(0)))
        return 0;
    if (LinkFailed())
        ECHOSOUNDER_FATAL_ERROR("Sending of QY42 InterfaceConfigure message failed");
    return 1;
}

bool CQY42::LinkFailed() const
{
    // A unit that refused, or one the object stops talking to, was not
    // sent anything: only a telegram the link could not send failed.
    return m_link && !IsRefused() && !m_stop.load();
}

bool CQY42::SetFilter(const FilterRecord& filter)
{
    if (filter.length < 0 || filter.length > kMaxFilterLength ||
        filter.real.size() < static_cast<std::size_t>(filter.length) ||
        filter.imaginary.size() < static_cast<std::size_t>(filter.length))
        return false;
    std::lock_guard<std::mutex> lock(m_filterLock);
    m_filter.length = filter.length;
    m_filter.divisor = filter.divisor == 0 ? 1 : filter.divisor;
    std::copy_n(filter.real.begin(), filter.length, m_filter.real.begin());
    std::copy_n(filter.imaginary.begin(), filter.length, m_filter.imaginary.begin());
    return true;
}

std::string CQY42::GetVersion() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_version;
}

std::string CQY42::GetDecimationLog() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_decimationLog;
}

std::string CQY42::GetInformationLog() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_informationLog;
}

// ---------------------------------------------------------------------------
// Data thread

std::optional<CNetworkUnit::Clock::time_point> CQY42::TendLink()
{
    // A unit not yet set up goes on with its link check at once (its steps
    // keep their own pauses); a ready one waits for work.
    if (!m_ready.load())
        CheckLink();
    if (m_ready.load() || IsRefused())
        return std::nullopt;
    return Clock::now();
}

void CQY42::CheckLink()
{
    if (m_reprogramming.load()) {
        Pause(m_timings.stepDelayMs);
        return;
    }
    if (!HasRing() || IsRefused()) {
        Pause(m_timings.stepDelayMs);
        return;
    }
    StartLinkAttempt();
    m_syncSeen = false;
    m_receiveConfigured = false;
    if (!SendVersionRequest(RandomToken()) && !m_configuredBefore.load()) {
        Pause(m_timings.stepDelayMs);
        return;
    }
    if (m_configuredBefore.load() && !HasAnswered()) {
        if (!WaitForUnit()) {
            m_configuredBefore = false;
            return;
        }
    }
    // A lost unit is set up again only once it answers: a set-up sent into
    // its silence would make it ready, and the sounder would wait for pings
    // that never come. The version request goes again after the wait.
    if (IsLost() && !m_wake.WaitUntil([this] { return HasAnswered(); }, m_timings.unitWaitMs))
        return;
    SendCommand(qy42::Halt());
    if (!Pause(m_timings.stepDelayMs))
        return;
    if (!SendCommand(qy42::HaltClear()))
        return;
    if (!Pause(m_timings.stepDelayMs))
        return;
    if (!SendCommand(qy42::ReceiveConfigure())) {
        // The unit was told to clear its receive set-up and cannot be told
        // the new one.
        if (LinkFailed())
            ECHOSOUNDER_FATAL_ERROR("Sending of QY42 receive configure message failed");
        return;
    }
    if (!Pause(m_timings.setupDelayMs))
        return;
    SendCommand(qy42::SetupComplete());
    // Nothing of a ping from before the set-up will come any more.
    AbandonPingInFlight();
    m_ready = true;
    SetLost(false);
    NoteReadinessChanged();
}

namespace {

double PowerAt(const CSampleRingBuffer& ring, int filterType, long long at, int des2, const CQY42::FilterRecord& f)
{
    float i = 0.0f, q = 0.0f;
    if (filterType >= 2 && filterType <= 4 && f.length > 0) {
        // Complex multiply-accumulate, one coefficient per Des2 samples back.
        double sr = 0.0, si = 0.0;
        const double div = f.divisor != 0 ? f.divisor : 1;
        for (int c = 0; c < f.length; ++c) {
            ring.ReadSample(&q, &i, nullptr, ring.WrapIndex(at - static_cast<long long>(c) * des2), 0);
            const double cr = f.real[static_cast<std::size_t>(c)] / div;
            const double ci = f.imaginary[static_cast<std::size_t>(c)] / div;
            sr += i * cr - q * ci;
            si += i * ci + q * cr;
        }
        return sr * sr + si * si;
    }
    if (filterType == 5) {
        double sum = 0.0;
        for (int k = 0; k < des2; ++k) {
            ring.ReadSample(&q, &i, nullptr, ring.WrapIndex(at - k), 0);
            sum += static_cast<double>(i) * i + static_cast<double>(q) * q;
        }
        return sum;
    }
    ring.ReadSample(&q, &i, nullptr, ring.WrapIndex(at), 0);
    return (static_cast<double>(i) * i + static_cast<double>(q) * q) * 0.125;
}

}  // namespace

int CQY42::ConvertSamples(const CSampleRingBuffer& ring, int index, int count, long long offset, int filterType,
                          int des2, const FilterRecord& filter, double* power, std::int16_t* words)
{
    des2 = std::max(des2, 1);
    const int step = filterType >= 2 && filterType <= 5 ? des2 : 1;
    int out = 0;
    for (int k = 0; k < count; ++k) {
        if ((offset + k) % step != 0)
            continue;
        const double p = PowerAt(ring, filterType, static_cast<long long>(index) + k, des2, filter);
        power[out] = p;
        words[out] = rawpower::PowerToRaw(p);
        ++out;
    }
    return out;
}

void CQY42::BeginPing(const CSampleRingBuffer::PingRecord&)
{
    m_listed = 0;
    m_blockNumber = 0;
}

void CQY42::ConvertBlock(int readIndex, int count, DWORD processed)
{
    const int des2 = static_cast<int>(std::max<DWORD>(Ring().GetPingHeader2(0), 1));
    const int filterType = m_filterType.load();
    for (int k = 0; k < count && m_listed < kMaxListedSamples; ++k) {
        float i = 0.0f, q = 0.0f;
        DWORD number = 0;
        Ring().ReadSample(&q, &i, &number, Ring().WrapIndex(static_cast<long long>(readIndex) + k), 0);
        if (i != 0.0f && q != 0.0f) {
            const auto at = static_cast<std::size_t>(m_listed++);
            m_listedFirst[at] = i;
            m_listedSecond[at] = q;
            m_listedNumber[at] = number;
        }
    }
    // Sized by the largest block so far rather than the largest a ping may
    // have: a unit that is made and never pings (a restart, an installation
    // check) does not fill megabytes for nothing.
    if (m_power.size() < static_cast<std::size_t>(count)) {
        m_power.resize(static_cast<std::size_t>(count));
        m_powerWords.resize(static_cast<std::size_t>(count));
    }
    int out = 0;
    {
        std::lock_guard<std::mutex> lock(m_filterLock);
        out = ConvertSamples(Ring(), readIndex, count, processed, filterType, des2, m_filter, m_power.data(),
                             m_powerWords.data());
    }
    m_channel->AddPowerSamples(m_powerWords.data(), out, m_blockNumber++);
}

void CQY42::EndPing(int slot, std::uint64_t)
{
    // The traces run on the unit's sample numbers at its sample rate, so
    // that their growth from one ping to the next gives the ping rate; the
    // channel spaces them at the sample interval of the unit's clock count.
    const double interval = m_record->sampleIntervalCount / kClock;
    m_channel->AddFloatSamples(m_listedFirst.data(), m_listedSecond.data(), m_listedNumber.data(),
                               Ring().GetPingRecord(slot).sampleRate, m_listed, interval);
}

void CQY42::ProcessPing(std::uint64_t pingTime)
{
    // Only a ping the unit made this round is closed: one given up (a unit
    // that cannot ping, a lost one, an empty slot) leaves the channel as it
    // is.
    if (m_stop.load() || !m_channel || CannotPing() || !TakePingMade())
        return;
    std::uint32_t header[8];
    GetTrawlHeader(header);
    ClosePing(*m_channel, m_record.get(), header, pingTime);
}

// ---------------------------------------------------------------------------
// Receive thread

void CQY42::OnLinkLost(const CSampleRingBuffer::PingRecord&, bool)
{
    m_ready = false;
}

bool CQY42::OnDatagram(const std::string& code, const BYTE* data, std::size_t size)
{
    if (code == "ACI")  // analog and event inputs
        HandleAuxiliaryInput(data, size);
    else if (code == "INFO")  // information message
        HandleInformation(data, size);
    else if (code == "DCSA")  // status answer
        HandleStatus(data, size);
    else if (code == "VA")  // version answer
        HandleVersionAnswer(data, size);
    else
        return false;
    return true;
}

void CQY42::HandleStatus(const BYTE* data, std::size_t size)
{
    m_statusRequested = false;
    m_services.HardwareStatus().ShowStatus(data, size);
}

void CQY42::HandleVersionAnswer(const BYTE* data, std::size_t size)
{
    const auto a = qy42::ReadVersionAnswer(data, size);
    if (!a)
        return;
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_version = a->version;
    }
    if (a->refused)
        m_ready = false;
    TakeVersionAnswer(a->refused);
    m_services.HardwareStatus().FormatStatus(data, size);
}

namespace {

// A motion voltage in hundredths of a volt, truncated; a value outside the
// 16 bits (or not a number) is cut to them.
std::int16_t Hundredths(float volts)
{
    const double v = std::isfinite(volts) ? static_cast<double>(volts) * 100.0 : 0.0;
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

}  // namespace

void CQY42::HandleAuxiliaryInput(const BYTE* data, std::size_t size)
{
    // "ACI": 8 sample number, 12 flags (bit 1 the event input), 16/20/24
    // the motion sensor's voltages, 28 the thermistor's resistance (ohms).
    const auto a = qy42::ReadAuxiliaryInput(data, size);
    if (!a)
        return;
    // The sample number counts from the ping's transmit instant, so the
    // motion belongs to the ping start plus that offset.
    const double offset = static_cast<double>(a->sampleNumber) * m_samplePeriod.load() * 1e7;
    const int slot = Ring().GetWriteSlot();
    std::uint64_t start = Ring().GetPingRecord(slot).startTime;
    if (start == 0)  // between pings: the one that just ended
        start = Ring().GetPingRecord(slot - 1).startTime;
    if (start != 0 && std::isfinite(offset) && offset >= 0.0) {
        const std::uint64_t time = start + static_cast<std::uint64_t>(offset);
        m_lastMotionTime = time;
        // Before the first ping there is no time to give the voltages.
        const AnalogMotionSample sample{time, Hundredths(a->motion[0]), Hundredths(a->motion[1]),
                                        Hundredths(a->motion[2])};
        m_services.AnalogMotion().AddAnalogSamples(m_info.transceiverId, &sample, 1);
    }
    m_services.Thermistor().SetResistance(m_info.transceiverId, a->thermistorOhms);
    // The operator's event key on the unit: one numbered event per press.
    const bool closed = (a->flags & 0x02) != 0;
    if (m_eventInput.exchange(closed) != closed && closed)
        ::PostMessage(::GetMainWindow(), WM_COMMAND, ID_EVENT_ANNOTATION, 0);
    ++m_auxiliaryInputs;
}

void CQY42::HandleInformation(const BYTE* data, std::size_t size)
{
    const auto read = qy42::ReadInformation(data, size);
    if (!read)
        return;
    const qy42::Information& info = *read;
    if (!m_ready.load() && CUnitSetupProgress::IsAcknowledgement(info))
        ResetSilence();
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_informationLog +=
            CNumberText::Format("QY42 INFORMATION MESSAGES: \r\n\tLength: %i \r\n\tID: %s \r\n\tType: %u "
                                "\r\n\tNumber: %u \r\n\tText: %s  \r\n\r\n",
                                static_cast<int>(size), "INFO", info.type, info.number, info.text.c_str());
        // The log is for the operator; it must not grow without end.
        if (m_informationLog.size() > 65536)
            m_informationLog.erase(0, m_informationLog.size() - 65536);
    }
    TakeSetupStep(m_setup.Take(info));
    m_wake.Notify();
}

void CQY42::TakeSetupStep(CUnitSetupProgress::Step step)
{
    using Step = CUnitSetupProgress::Step;
    switch (step) {
    case Step::ProgrammingSucceeded:
        m_reprogramming = false;
        break;
    case Step::HardwareConfigured:
        m_hardwareChanged = true;
        break;
    case Step::Halted: {
        // A halt seen in the log.
        {
            std::lock_guard<std::mutex> lock(m_textLock);
            m_informationLog.clear();
        }
        m_ready = false;
        break;
    }
    case Step::ReceiveConfigured:
        m_receiveConfigured = true;
        break;
    case Step::Synchronised:
        m_syncSeen = true;
        break;
    case Step::Complete:
        // The data-pending flag is left alone: a set-up does not take a
        // completed ping from the channel, only the engine does.
        // Only a unit that becomes ready here has nothing on its way;
        // after CheckLink the answer may come when a ping has started.
        if (!m_ready.load())
            AbandonPingInFlight();
        m_ready = true;
        m_configuredBefore = true;
        SetLost(false);
        NoteReadinessChanged();
        break;
    case Step::Other:
    case Step::FilterLoaded:
    case Step::Incomplete:
        break;
    }
}
