/*
 * Keeps the channel records of one transceiver unit and runs the hand-over of each ping between
 * the owner and the threads that trigger and read the unit. The records in m_channels are shared
 * with pings and dialogs under m_recordLock, and a record's changed mark tells the ping path that
 * transmit values must be sent again. A ping round opens with RequestNextPing and is closed
 * exactly once by Answer, either through HandOverPing or through GiveUpPing, under the hand-over
 * lock. The owner collects the result with TakeAnswer. While the unit is lost, triggers are
 * withheld, and m_unansweredSince stamps an outstanding ping so that GiveUpOverdue can retire it.
 */
#include "transceivers/Transceiver.h"

#include "transceivers/PingMotion.h"

#include "base/CommandTarget.h"
#include "base/ModalSession.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "platform/ByteWriter.h"
#include "platform/FileTime.h"
#include "sensors/TrawlSource.h"
#include "transceivers/ChannelSettings.h"
#include "transceivers/TransceiverChannelDialogs.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// A monotonic time that is never the 0 meaning "none".
std::int64_t MonotonicStamp()
{
    // m_unansweredSince uses 0 to mean no ping outstanding, so a real stamp is kept at 1 or more.
    return std::max<std::int64_t>(static_cast<std::int64_t>(CFileTime::Monotonic()), 1);
}

}  // namespace

CTransceiver::CTransceiver() = default;

CTransceiver::CTransceiver(SChannelRoles* channelRoles) : CTransceiver(nullptr, channelRoles) {}

CTransceiver::CTransceiver(ITransceiverServices& services, const TransceiverTraits* traits)
    : CTransceiver(&services, services.ChannelRoles(), traits)
{}

// The traits are copied when given; without them, Traits() falls back to the standard traits of
// the type code.
CTransceiver::CTransceiver(ITransceiverServices* services, SChannelRoles* channelRoles, const TransceiverTraits* traits)
    : m_services(services),
      m_channelRoles(channelRoles),
      m_traits(traits ? std::optional<TransceiverTraits>(*traits) : std::nullopt)
{}

CTransceiver::~CTransceiver()
{
    // A dialog still open on a channel of this transceiver returns -1 to its
    // caller, which touches nothing of it after that.
    CModalSession::EndAll(m_channelDialog);
    // The modeless dialog is closed with code 4 before the pointer is dropped.
    CModalSession::EndAll(m_advancedDialog);
    if (m_modeless) {
        m_modeless->EndDialog(4);
        m_modeless.reset();
    }
}

CChannel* CTransceiver::GetChannelId(int index) const
{
    // The same range check as SetChannelPassive: -1 or the count itself gives null.
    if (index < 0 || index >= GetChannelCount())
        return nullptr;
    return m_channels[static_cast<std::size_t>(index)]->channel;
}

CTransceiver::StructChannelParameters* CTransceiver::FindRecord(const CChannel* channel) const
{
    if (!channel)
        return nullptr;
    // The search is linear over the records and compares channel pointers; a null channel never
    // matches.
    for (StructChannelParameters* r : m_channels)
        if (r->channel == channel)
            return r;
    return nullptr;
}

std::string CTransceiver::GetChannelName(const CChannel* channel) const
{
    std::string name;
    ReadRecord(channel, [&](const StructChannelParameters& r) { name = r.transducerLabel; });
    return name;
}

std::string CTransceiver::GetTransducerName(const CChannel* channel) const
{
    std::string name;
    ReadRecord(channel, [&](const StructChannelParameters& r) {
        // The label stands in when the capability names no transducer.
        name = r.capability.transducerName.empty() ? r.transducerLabel : r.capability.transducerName;
    });
    return name;
}

int CTransceiver::GetChannelParameters(const CChannel* channel, std::string& description, std::string& channelName,
                                       double& frequency, double& gain, double& twoWayBeamAngle, double& bandwidth,
                                       double& beamWidthAlongship, double& beamWidthAthwartship,
                                       double& angleSensitivityAlongship, double& angleSensitivityAthwartship,
                                       double& angleOffsetAlongship, double& angleOffsetAthwartship, int& beamType,
                                       double& soundVelocity, double& temperature) const
{
    const bool found = ReadRecord(channel, [&](const StructChannelParameters& r) {
        description = r.description;
        channelName = r.channelName;
        frequency = r.frequency;
        gain = r.gain;
        twoWayBeamAngle = r.twoWayBeamAngle;
        bandwidth = r.bandwidth;
        beamWidthAlongship = r.beamWidthAlongship;
        beamWidthAthwartship = r.beamWidthAthwartship;
        angleSensitivityAlongship = r.angleSensitivityAlongship;
        angleSensitivityAthwartship = r.angleSensitivityAthwartship;
        angleOffsetAlongship = r.angleOffsetAlongship;
        angleOffsetAthwartship = r.angleOffsetAthwartship;
        beamType = r.beamType;
        // Sound velocity belongs to the whole transceiver, and the temperature is 0 without a
        // temperature source.
        soundVelocity = m_soundVelocity;
        temperature = m_temperature ? m_temperature->GetTemperature() : 0.0;
    });
    return found ? 1 : 0;
}

double CTransceiver::GetMaxPower(const CChannel* channel) const
{
    double largest = 0.0;
    ReadRecord(channel, [&](const StructChannelParameters& r) {
        for (double step : r.powerSteps)
            largest = std::max(largest, step);
        if (largest <= 0.0)
            largest = r.maxPower;
    });
    return largest;
}

int CTransceiver::GetChannelValues(const CChannel* channel, double& pulseLength, double& txPower, double& gain,
                                   double& transducerDepth) const
{
    const bool found = ReadRecord(channel, [&](const StructChannelParameters& r) {
        pulseLength = r.pulseLength;
        txPower = r.txPower;
        gain = r.gain;
        transducerDepth = r.transducerDepth;
    });
    return found ? 1 : 0;
}

void CTransceiver::SetChannelParameters(const CChannel* channel, const ChannelParameters& p)
{
    StructChannelParameters* r = FindRecord(channel);
    if (!r)
        return;
    // The lock covers the comparison as well as the writes, so a ping copying the record sees
    // either the old values or the new ones together with the mark.
    std::lock_guard<std::mutex> lock(m_recordLock);
    // New values reach the unit with a new transmit set-up, by whatever road
    // they came; also a value handed back that a dialog had changed a moment
    // before, which the next refresh hands over again.
    if (r->pulseLength != p.PulseLength || r->txPower != p.TransmitPower || r->fmPulse != p.FmPulse ||
        r->fmPulseLength != p.FmPulseLength || r->fmResolutionLength != p.FmResolutionLength ||
        r->resolutionLength != p.ResolutionLength || r->cwResolutionLength != p.CwResolutionLength ||
        r->doubleSampleRate != p.DoubleSampleRate)
        r->changed = true;
    r->pulseLength = p.PulseLength;
    r->txPower = p.TransmitPower;
    r->fmPulse = p.FmPulse;
    r->fmPulseLength = p.FmPulseLength;
    r->fmResolutionLength = p.FmResolutionLength;
    r->resolutionLength = p.ResolutionLength;
    r->cwResolutionLength = p.CwResolutionLength;
    r->doubleSampleRate = p.DoubleSampleRate;
}

void CTransceiver::MarkChannelsChanged()
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    for (StructChannelParameters* r : m_channels)
        r->changed = true;
}

void CTransceiver::SetAllChannelsPassive()
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    for (StructChannelParameters* r : m_channels) {
        // The mark is kept once set; only a real mode change sets it here.
        r->changed = r->changed || r->transceiverMode != kPassive;
        r->transceiverMode = kPassive;
    }
}

void CTransceiver::SetChannelMode(CChannel* channel, int mode)
{
    StructChannelParameters* r = FindRecord(channel);
    if (!r)
        return;
    {
        // The lock is released at the end of this scope, before the channel is told of the mode.
        std::lock_guard<std::mutex> lock(m_recordLock);
        r->changed = r->changed || r->transceiverMode != mode;
        r->transceiverMode = mode;
    }
    ChannelParameters p = channel->GetNextParameters();
    p.TransceiverMode = mode;
    channel->SetChannelParameters(p);
}

void CTransceiver::SetChannelPassive(int index)
{
    if (index < 0 || index >= GetChannelCount())
        return;
    std::lock_guard<std::mutex> lock(m_recordLock);
    StructChannelParameters* r = m_channels[static_cast<std::size_t>(index)];
    r->changed = r->changed || r->transceiverMode != kPassive;
    r->transceiverMode = kPassive;
}

double CTransceiver::GetMaxChannelValue() const
{
    double largest = 0.0;
    for (const StructChannelParameters* r : m_channels)
        if (r->channel)
            largest = std::max(largest, r->channel->GetBottomDepth());
    return largest;
}

int CTransceiver::ReportChannelDepths(double* depths, int trackerState)
{
    if (!depths)
        return 1;
    // The caller has a place for each channel, not for a unit's empty
    // slots: the tracker follows the sounder's first channel.
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        double depth = 0.0;
        if (CChannel* c = m_channels[i]->channel) {
            c->SetTrackerState(trackerState);
            c->ProcessPing(&depth);
        }
        depths[i] = depth;
    }
    return 1;
}

int CTransceiver::FindTableIndex(double value, const double* table, int count)
{
    if (count <= 0)
        return 0;
    int i = 0;
    // Example with the table {0.064, 0.128, 0.256, 0.512, 1.024} and value 0.2: the loop stops at
    // index 2, the distances are 0.072 below and 0.056 above, so the result is 2. A tie goes to
    // the upper entry, a value below the first entry gives 0, and a value above the last gives
    // count - 1.
    while (i < count && !(value <= table[i]))
        ++i;
    if (i == 0)
        return 0;
    if (i == count)
        return count - 1;
    const double d1 = value - table[i - 1];
    const double d2 = table[i] - value;
    return d1 < d2 ? i - 1 : i;
}

double CTransceiver::SelectSampleInterval(const StructChannelParameters& r)
{
    int best = 0;
    // The first distance is capped at 1000, so another entry is chosen only when it is nearer.
    // Ties keep the earlier entry.
    double bestDistance = std::min(std::abs(r.pulseLength - r.pulseLengthTable[0]), 1000.0);
    for (int i = 1; i < 5; ++i) {
        const double d = std::abs(r.pulseLength - r.pulseLengthTable[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return r.capability.sampleInterval[best];
}

double CTransceiver::SensitivityFactor(double a, double b)
{
    if (a + b == 0.0)
        return 0.0;
    // Example: a = 1 and b = 3 give a share of 0.5 and a factor of 0.25 * 3 = 0.75.
    const double share = 2.0 * a / (a + b);
    return share * share * b;
}

void CTransceiver::NoteReadinessChanged()
{
    if (ITransceiverOwner* owner = m_echoSounder.load())
        owner->UnitReadinessChanged();
}

bool CTransceiver::SetLost(bool lost)
{
    // The exchange returns the earlier state, so the owner is told only on a real change.
    const bool was = m_lost.exchange(lost);
    // A unit heard again owes nothing of the triggers it missed meanwhile.
    if (was && !lost)
        m_unansweredSince = 0;
    if (was != lost)
        NoteReadinessChanged();
    return was;
}

void CTransceiver::RequestNextPing()
{
    {
        // The request and its number are set together under the hand-over lock, so Answer stamps
        // this request's number.
        const auto handOver = LockHandOver();
        m_request = ERequest::Open;
        ++m_requestNumber;
        m_requestOpen = true;
    }
    ITransceiverOwner* owner = m_echoSounder.load();
    const bool stepping = owner && owner->GetRateMode() == 1;
    // The units that hand each ping straight to their channels start the
    // next only once this one was taken; the others keep pings ahead in
    // their rings.
    if (Traits().pingsTakenOneByOne || stepping)
        m_pingConsumed = 1;
    // The request is opened before the lost check, so GiveUpPing below finds it open and can close
    // it.
    SetPingRequest(1);
    // The trigger thread may have started this round's ping before the
    // request opened: a lost unit gives it up here then.
    if (IsLost())
        GiveUpPing();
}

void CTransceiver::StartPing(std::int64_t& duration)
{
    // A lost unit answers at once; unless its own ping takes it back, nothing is started and the
    // duration is 0.
    if (IsLost()) {
        GiveUpPing();
        if (!IsTakenBackByItsPing()) {
            duration = 0;
            return;
        }
    } else {
        std::int64_t none = 0;
        // The exchange stamps the time only when no ping is outstanding, so the oldest unanswered
        // ping keeps its time.
        m_unansweredSince.compare_exchange_strong(none, MonotonicStamp());
    }
    Start(duration);
}

void CTransceiver::PrepareTriggerPing(int& useSharedTrigger, int* triggerValue)
{
    PrepareTrigger(useSharedTrigger, triggerValue);
    // A lost unit not taken back by its ping is kept off the shared trigger.
    if (IsLost() && !IsTakenBackByItsPing())
        useSharedTrigger = 0;
}

int CTransceiver::TriggerPing(int kind)
{
    // A lost unit set up again would take a trigger in the middle of its
    // set-up and never complete it.
    if (IsLost() && !IsTakenBackByItsPing())
        return 0;
    return Trigger(kind);
}

bool CTransceiver::HoldsTrigger()
{
    if (IsLost())
        return false;
    if (!IsReady())
        return true;
    const int buffered = GetBufferedPings();
    // With a ready unit: 1 buffered ping gives false, 4 give true and 7 give false.
    return buffered >= 2 && buffered <= 6;
}

std::optional<SPingAnswer> CTransceiver::TakeAnswer()
{
    const auto handOver = LockHandOver();
    if (m_request != ERequest::Answered)
        return std::nullopt;
    // Each answer is taken once; later calls give none until the next answer.
    m_request = ERequest::Taken;
    return m_answer;
}

// The unused lock parameter shows that the caller holds the hand-over lock.
bool CTransceiver::Answer(const std::unique_lock<std::mutex>&, SPingAnswer answer)
{
    ITransceiverOwner* owner = m_echoSounder.load();
    // Only an open request is answered, so a give-up that comes after a hand-over is dropped and
    // each request gets one answer.
    if (!owner || m_request != ERequest::Open)
        return false;
    answer.request = m_requestNumber;
    m_answer = answer;
    m_request = ERequest::Answered;
    m_requestOpen = false;
    // When a further ping is already on its way, the wait for it starts now; otherwise nothing is
    // outstanding.
    m_unansweredSince = HasPingOnItsWay() ? MonotonicStamp() : 0;
    // The owner is told while the hand-over lock is still held.
    owner->PingAnswered(*this, answer);
    return true;
}

bool CTransceiver::HandOverPing(std::uint64_t time)
{
    const auto handOver = LockHandOver();
    return Answer(handOver, {.made = true, .time = time});
}

bool CTransceiver::GiveUpPing(bool passedOver)
{
    const auto handOver = LockHandOver();
    return Answer(handOver, {.passedOver = passedOver});
}

std::optional<std::int64_t> CTransceiver::GetAnswerBound(std::int64_t triggerTimeout)
{
    // The bound is the trigger timeout plus a fixed 10000000 in the same units; this base version
    // never returns none.
    return triggerTimeout + 10000000;
}

bool CTransceiver::GiveUpOverdue(std::int64_t since)
{
    // Only the caller whose stamp still matches clears it, so a given overdue ping is given up
    // once. A newer stamp, or 0, makes this return false.
    if (since == 0 || !m_unansweredSince.compare_exchange_strong(since, 0))
        return false;
    TellLoss();
    GiveUpPing();
    return true;
}

const TransceiverTraits& CTransceiver::Traits()
{
    return m_traits ? *m_traits : StandardTransceiverTraits(GetTypeCode());
}

void CTransceiver::RequestPosition(int position)
{
    // The position is stored before the flag is set, so whoever takes the flag reads this
    // position. An untaken request is overwritten by the next one.
    m_requestedPosition = position;
    m_positionPending = true;
}

bool CTransceiver::TakeRequestedPosition(int& position)
{
    // The exchange clears the flag, so each request is taken once.
    if (!m_positionPending.exchange(false))
        return false;
    position = m_requestedPosition.load();
    return true;
}

void CTransceiver::GetTrawlHeader(std::uint32_t words[8]) const
{
    TrawlRecord trawl;
    if (m_services)
        m_services->Trawl().GetTrawlData(trawl);
    // The header is 8 words (32 bytes) zeroed first: an int at byte 0, a double at 8, an int at 16
    // and a double at 24. Without services, a default trawl record is written.
    std::fill_n(words, 8, 0u);
    CByteWriter w(words, 8 * sizeof(std::uint32_t));
    w.I32(0, trawl.depthState);
    w.F64(8, trawl.depth);
    w.I32(16, trawl.openingState);
    w.F64(24, trawl.opening);
}

std::unique_ptr<CTransceiver::StructChannelParameters>
CTransceiver::MakeChannelRecord(const TransceiverChannelRecord& cap, int channelNumber, const std::string& description,
                                double absorption, HKEY unitKey)
{
    auto r = std::make_unique<StructChannelParameters>();
    r->capability = cap;
    r->channelNumber = channelNumber;
    r->description = description;
    r->frequency = cap.frequency;
    r->maxPower = cap.txPowerMax;
    std::copy(std::begin(cap.pulseLength), std::end(cap.pulseLength), r->pulseLengthTable);
    std::copy(std::begin(cap.gain), std::end(cap.gain), r->gainTable);
    r->twoWayBeamAngle = cap.twoWayBeamAngle;
    r->bandwidth = cap.bandwidth;
    r->angleSensitivityAlongship = cap.angleSensitivityAlongship;
    r->angleSensitivityAthwartship = cap.angleSensitivityAthwartship;
    r->beamWidthAlongship = cap.beamWidthAlongship;
    r->beamWidthAthwartship = cap.beamWidthAthwartship;
    r->angleOffsetAlongship = cap.offsetAlongship;
    r->angleOffsetAthwartship = cap.offsetAthwartship;
    r->beamType = cap.beamType;
    for (int k = 0; k < 10; ++k)
        r->powerSteps[k] = cap.txPowerMax * (k + 1) / 10.0;
    r->absorption = absorption;
    r->channelName = cap.description.empty() ? r->description : cap.description;
    if (unitKey != nullptr) {
        HKEY channelKey = nullptr;
        // The registry subkey is named after the channel and opened with full access; if it fails,
        // the record keeps no key.
        if (RegCreateKeyEx(unitKey, r->channelName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &channelKey,
                           nullptr) == ERROR_SUCCESS)
            r->key = channelKey;
    }
    // Values for a channel that has none stored yet.
    r->pulseLength = r->pulseLengthTable[0];
    r->txPower = r->maxPower;
    ReadChannelSettings(*r);
    // Gain and sample interval are derived after the settings are read, so they follow the stored
    // pulse length. Gain is looked up among the first four pulse-length entries.
    r->gain = r->gain2 = r->gainTable[FindTableIndex(r->pulseLength, r->pulseLengthTable, 4)];
    r->sampleInterval = SelectSampleInterval(*r);
    // Half the two-way path: 0.000256 s at 1500 m/s gives 0.192 m.
    r->sampleDistance = r->sampleInterval * m_soundVelocity * 0.5;
    return r;
}

std::string CTransceiver::KiloHertzName(const TransceiverChannelRecord& cap)
{
    // 38000 Hz without a kHz value gives "38 kHz", and 120500 Hz truncates to "120 kHz".
    const int kHz = cap.frequencyKHz > 0 ? cap.frequencyKHz : static_cast<int>(cap.frequency / 1000.0);
    return std::to_string(kHz) + " kHz";
}

std::unique_ptr<CChannel> CTransceiver::MakeChannel(const StructChannelParameters& r, int channelId)
{
    CChannel::Construction c;
    c.Transceiver = this;
    c.ChannelId = channelId;
    c.Frequency = r.frequency;
    c.ChannelName = r.channelName;
    c.SourceName = r.channelName;
    c.StandardParts = true;
    c.Roles = ChannelRoles();
    c.BeamType = r.beamType;
    c.BeamWidthAlongship = r.beamWidthAlongship;
    c.BeamWidthAthwartship = r.beamWidthAthwartship;
    c.AngleSensitivityAlongship = r.angleSensitivityAlongship;
    c.AngleSensitivityAthwartship = r.angleSensitivityAthwartship;
    c.AngleOffsetAlongship = r.angleOffsetAlongship;
    c.AngleOffsetAthwartship = r.angleOffsetAthwartship;
    c.Parameters.PulseLength = r.pulseLength;
    c.Parameters.TransmitPower = r.txPower;
    c.Parameters.SampleDistance = r.sampleDistance;
    c.Parameters.SampleInterval = r.sampleInterval;
    c.Parameters.Gain = r.gain;
    c.Parameters.TwoWayBeamAngle = r.twoWayBeamAngle;
    c.Parameters.Bandwidth = r.bandwidth;
    c.Parameters.Absorption = r.absorption;
    c.Parameters.TransceiverMode = r.transceiverMode;
    c.Parameters.FilterType = r.filterType;
    // The channel starts with the record's current values, and its name also serves as its source
    // name.
    return std::make_unique<CChannel>(c);
}

void CTransceiver::ClosePing(CChannel& channel, const StructChannelParameters* record, const std::uint32_t header[8],
                             std::uint64_t pingTime)
{
    TransducerOffsets transducer;
    if (record) {
        // Only the offsets are read under the lock, so motion is worked out without holding it.
        const auto lock = LockRecords();
        transducer = {record->transducerDepth, record->transducerX, record->transducerY};
    }
    // The motion words stay zero without services.
    std::uint32_t motion[12] = {};
    if (m_services)
        GetPingMotion(m_services->Motion(), pingTime, channel.GetBottomDepth(), GetSoundVelocity(), transducer, motion);
    channel.SetInputHeader(header);
    channel.SetInputParameters(motion);
    // The header and motion are set before AddPing, which records the ping with them.
    channel.AddPing(pingTime);
}

void CTransceiver::TakeSoundVelocity()
{
    if (!m_services)
        return;
    // Only a finite value above 0 replaces the current sound velocity.
    if (const std::optional<double> v = m_services->GetSoundVelocity(); v && std::isfinite(*v) && *v > 0.0)
        m_soundVelocity = *v;
}

std::optional<double> CTransceiver::EnvironmentAbsorption(double frequency) const
{
    if (!m_services)
        return std::nullopt;
    // A negative or non-finite absorption counts as none, and the caller keeps the value it had.
    if (const std::optional<double> a = m_services->GetAbsorption(frequency); a && std::isfinite(*a) && *a >= 0.0)
        return a;
    return std::nullopt;
}

void CTransceiver::HandPingValues(StructChannelParameters& stored, const StructChannelParameters& ping,
                                  CChannel& channel)
{
    {
        const auto lock = LockRecords();
        stored.absorption = ping.absorption;
    }
    ChannelParameters p = channel.GetNextParameters();
    // The channel gets new parameters only when one of the three values differs, not on every
    // ping.
    if (p.Absorption != ping.absorption || p.SampleDistance != ping.sampleDistance ||
        p.SampleInterval != ping.sampleInterval) {
        p.Absorption = ping.absorption;
        p.SampleDistance = ping.sampleDistance;
        p.SampleInterval = ping.sampleInterval;
        channel.SetChannelParameters(p);
    }
}

void CTransceiver::PreparePingRecord(StructChannelParameters& stored, StructChannelParameters& ping, CChannel& channel,
                                     double soundVelocity)
{
    // The copy is made under the record lock, and the record's changed mark is cleared.
    CopyRecordForPing(stored, ping, true);
    ping.absorption = EnvironmentAbsorption(ping.frequency).value_or(ping.absorption);
    ping.sampleInterval = SelectSampleInterval(ping);
    // The interval is picked from the ping copy's pulse length, and the distance uses the sound
    // velocity passed in, not the stored one.
    ping.sampleDistance = ping.sampleInterval * soundVelocity * 0.5;
    HandPingValues(stored, ping, channel);
}

bool CTransceiver::UpdateDialogCommand(app::CCmdUI& ui, unsigned id, bool shown)
{
    // Other command ids are left for the next handler.
    if (ui.id != id)
        return false;
    ui.Enable(shown);
    return true;
}

void CTransceiver::ReadChannelSettings(StructChannelParameters& record)
{
    CChannelSettings(m_services).Read(record);
}

std::string CTransceiver::SettingsFileName(const std::string& folder, const std::string& channelName)
{
    return CChannelSettings::FileName(folder, channelName);
}

void CTransceiver::SaveChannelSettings()
{
    // Without a registry key nothing is saved; loading then returns 0.
    if (!m_key)
        return;
    CChannelSettings(m_services).Save(m_channels, m_settingsFolder);
}

int CTransceiver::LoadChannelSettings()
{
    if (!m_key)
        return 0;
    CChannelSettings(m_services).Load(m_channels, m_settingsFolder);
    return 1;
}

// ---------------------------------------------------------------------------
// Settings dialogs

ITransceiverDialogs* CTransceiver::Dialogs() const
{
    return m_services ? m_services->Dialogs() : nullptr;
}

bool CTransceiver::HasChannelDialog(const CChannel* channel) const
{
    // Both a record for the channel and a dialogs service are needed.
    return FindRecord(channel) != nullptr && Dialogs() != nullptr;
}

CTransceiver::StructChannelParameters CTransceiver::CopyRecord(const StructChannelParameters& record) const
{
    // The whole record is copied under the lock, so the caller gets values that belong together.
    std::lock_guard<std::mutex> lock(m_recordLock);
    return record;
}

bool CTransceiver::CopyRecordForPing(StructChannelParameters& record, StructChannelParameters& copy, bool takeMark)
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    copy = record;
    if (!takeMark)
        return false;
    // The earlier mark is returned and cleared in one step, so each change is reported to one
    // ping.
    return std::exchange(record.changed, false);
}

int CTransceiver::RunChannelDialog(CChannel* channel)
{
    return CTransceiverChannelDialogs(*this).RunChannel(channel);
}

int CTransceiver::RunGeoChannelDialog(CChannel* channel)
{
    return CTransceiverChannelDialogs(*this).RunGeoChannel(channel);
}

int CTransceiver::RunSettingsDialog(CChannel* channel)
{
    // Traits of the sample-interval kind use the geo dialog, and all others use the standard
    // channel dialog.
    return Traits().channelDialog == ChannelDialogKind::SampleInterval ? RunGeoChannelDialog(channel)
                                                                       : RunChannelDialog(channel);
}

int CTransceiver::RunAdvancedDialog(CChannel* channel)
{
    return CTransceiverChannelDialogs(*this).RunAdvanced(channel);
}

void CTransceiver::SetModelessDialog(std::unique_ptr<IModelessDialog> dialog)
{
    // The dialog being replaced is closed with code 4 and then destroyed by the assignment.
    if (m_modeless)
        m_modeless->EndDialog(4);
    m_modeless = std::move(dialog);
}

void CTransceiver::ReleaseModelessDialog()
{
    // Its window deletes itself as it closes.
    (void)m_modeless.release();
}
