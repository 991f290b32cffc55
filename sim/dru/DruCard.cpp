/*
 * Simulates the DRU card against a clock that callers pass in. Execute applies commands. Every
 * time-taking call first runs AdvanceTo, which makes each block whose period has passed through
 * MakeBlock and queues its encoded bytes for TakeBlocks. m_lock guards all state, and the private
 * helpers expect it to be held. Faults are one-shot entries armed at a ping number and taken as
 * pings start. Hardware and driver errors stay latched until ClearFaults.
 */
#include "sim/dru/DruCard.h"

#include <algorithm>
#include <cmath>

namespace {

// The bottom's echo rises to about this word, holds for twice the pulse,
// and fades into the ground over some tens of samples, the high-frequency
// channel's five times as many as the low one's, as it samples five times
// as fast. Both channels take about one sample a transmitted cycle, so a
// pulse of n cycles (its pulse count) lasts n samples; before any
// configure, pulses of 0.256 ms.
constexpr double kEchoWord = 4000.0;
// A decay of 1/e takes 25 high-frequency samples or 5 low-frequency ones.
constexpr double kFadeHigh = 25.0;
constexpr double kFadeLow = 5.0;
constexpr unsigned kDefaultPulseHigh = 51;
constexpr unsigned kDefaultPulseLow = 10;
// Noise words lie this far around the noise word at most.
constexpr int kNoiseSpread = 16;
// Status8 returns this on a hardware error and 0x03 otherwise.
constexpr BYTE kStatus8Broken = 0x01;

struct FaultName
{
    std::string_view name;
    CDruCard::Fault fault;
};

// FaultByName matches these exactly, in a linear search.
constexpr std::array<FaultName, 8> kFaultNames{{
    {"hardware-error", CDruCard::Fault::HardwareError},
    {"driver-error", CDruCard::Fault::DriverError},
    {"bad-block", CDruCard::Fault::BadBlock},
    {"counter-jump", CDruCard::Fault::CounterJump},
    {"stall", CDruCard::Fault::Stall},
    {"ignored-trigger", CDruCard::Fault::IgnoredTrigger},
    {"failed-write", CDruCard::Fault::FailedWrite},
    {"failed-read", CDruCard::Fault::FailedRead},
}};

WORD NextCounter(WORD counter)
{
    // Wraps 16383 to 1, not 0, so that 0 marks only a ping's first block.
    return counter >= CDruBlockEncoder::kMaxCounter ? 1 : static_cast<WORD>(counter + 1);
}

// The first low-frequency sample of the block that comes after the
// high-frequency one, kLowSamples when none does.
std::size_t LowAfter(std::size_t highSample)
{
    // For example, high sample 119 is word 148, and the first low word past it is LowWord(24) =
    // 155, so the result is 24. For sample 239 (word 299), the last low word is 295, so the result
    // is 48.
    const std::size_t word = CDruBlockEncoder::HighWord(highSample);
    for (std::size_t j = 0; j < CDruBlockEncoder::kLowSamples; ++j) {
        if (CDruBlockEncoder::LowWord(j) > word)
            return j;
    }
    return CDruBlockEncoder::kLowSamples;
}

CDruCard::Settings Sane(CDruCard::Settings settings)
{
    // A zero period would divide by zero in AdvanceTo.
    settings.blockPeriodUs = std::max(settings.blockPeriodUs, 1u);
    settings.queueBlocks = std::max<std::size_t>(settings.queueBlocks, 1);
    // This keeps the ping start inside the block, so a triggered block always has a start sample.
    settings.startSample = std::min(settings.startSample, CDruBlockEncoder::kHighSamples - 1);
    // A shift-and-xor generator never leaves a zero state.
    if (settings.seed == 0)
        settings.seed = 1;
    return settings;
}

}  // namespace

bool CDruCard::FaultByName(std::string_view name, Fault& fault)
{
    for (const FaultName& row : kFaultNames) {
        if (row.name == name) {
            // On a miss, `fault` is left as it was.
            fault = row.fault;
            return true;
        }
    }
    return false;
}

CDruCard::CDruCard(const Settings& settings)
    : m_settings(Sane(settings)),
      m_random(m_settings.seed),
      m_status1(m_settings.status1),
      m_hardwareError(m_settings.hardwareError),
      m_driverError(m_settings.driverError)
{}

DWORD CDruCard::Execute(const CommandBytes& command, Clock::time_point now)
{
    std::lock_guard lock(m_lock);
    // What was due before the command was made before it: a trigger starts
    // the block after it, not one that was already complete.
    AdvanceTo(now);
    // The command then has no effect and is not counted.
    if (TakeFault(Fault::FailedWrite))
        return ERROR_GEN_FAILURE;
    switch (command[0]) {
    case kTrigger:
    case kTriggerFlagged:
        ++m_triggers;
        m_lastTrigger = command[0];
        // A trigger is counted even when it is ignored. The latch is taken by the next block made.
        if (!m_ignoreTriggers.load() && !TakeFault(Fault::IgnoredTrigger))
            m_triggered = true;
        break;
    case kStop:
        ++m_stops;
        m_streaming = false;
        Flush();
        break;
    case kStart:
        // A start resets the card, a stalled one too; a trigger already
        // given stays latched for the first block.
        ++m_starts;
        Flush();
        m_streaming = true;
        m_stalled = false;
        m_started = now;
        m_made = 0;
        m_counter = 0;
        m_jumpNext = false;
        m_highInPing = false;
        m_lowInPing = false;
        m_lowStartsNextBlock = false;
        break;
    case kAlarmOff:
        ++m_alarmOffs;
        m_alarm = 0;
        break;
    case kAlarmOn:
        ++m_alarmOns;
        m_alarm = 1;
        break;
    case kConfigure:
        ++m_configures;
        // The bytes after the command code become the configuration that EchoPulse and EchoScale
        // read.
        std::copy(command.begin() + 1, command.end(), m_configuration.begin());
        m_configured = true;
        break;
    default:
        break;
    }
    return 0;
}

void CDruCard::Advance(Clock::time_point now)
{
    std::lock_guard lock(m_lock);
    AdvanceTo(now);
}

void CDruCard::AdvanceTo(Clock::time_point now)
{
    if (!m_streaming || m_stalled || now <= m_started)
        return;
    const std::uint64_t due =
        static_cast<std::uint64_t>((now - m_started) / std::chrono::microseconds(m_settings.blockPeriodUs));
    if (due <= m_made)
        return;
    // Blocks that the queue could not keep anyway are counted through
    // without their words.
    const std::uint64_t missing = due - m_made;
    // For example, 10 missing blocks with a queue of 4 make the first 6 without words and encode
    // the last 4.
    const std::uint64_t skipped = missing > m_settings.queueBlocks ? missing - m_settings.queueBlocks : 0;
    for (std::uint64_t i = 0; i < missing && !m_stalled; ++i) {
        MakeBlock(i >= skipped);
        ++m_made;
    }
}

bool CDruCard::TakeBlocks(std::size_t n, Clock::time_point now, std::vector<BYTE>& out)
{
    std::lock_guard lock(m_lock);
    AdvanceTo(now);
    // This is all or nothing: when fewer than n blocks are queued, none are taken. The bytes are
    // appended to `out`.
    if (m_stalled || n == 0 || m_queue.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        out.insert(out.end(), m_queue.front().begin(), m_queue.front().end());
        m_queue.pop_front();
    }
    m_sent += n;
    return true;
}

std::optional<CDruCard::Clock::time_point> CDruCard::NextBlockDue() const
{
    std::lock_guard lock(m_lock);
    if (!m_streaming || m_stalled)
        return std::nullopt;
    // For example, with 3 blocks made at 1000 µs, the next is due 4 ms after the start.
    return m_started + std::chrono::microseconds(m_settings.blockPeriodUs) * (m_made + 1);
}

bool CDruCard::TakeReadFault()
{
    std::lock_guard lock(m_lock);
    return TakeFault(Fault::FailedRead);
}

void CDruCard::SetFault(Fault fault, unsigned atPing)
{
    std::lock_guard lock(m_lock);
    // Faults are taken before m_pings counts the new ping. An atPing of n is therefore taken at
    // the nth ping, and an atPing of 0 or 1 at the next one.
    m_faults.push_back({fault, atPing == 0 ? 0 : atPing - 1u});
    // Errors armed now show in the status at once.
    Promote();
}

void CDruCard::ClearFaults()
{
    std::lock_guard lock(m_lock);
    m_faults.clear();
    m_hardwareError = false;
    m_driverError = false;
}

void CDruCard::SetStatus1(BYTE status)
{
    std::lock_guard lock(m_lock);
    m_status1 = status;
}

BYTE CDruCard::Status8() const
{
    std::lock_guard lock(m_lock);
    return m_hardwareError ? kStatus8Broken : 0x03;
}

DWORD CDruCard::Status32() const
{
    std::lock_guard lock(m_lock);
    return m_driverError ? kDriverErrorBit : 0;
}

bool CDruCard::TakeFault(Fault fault)
{
    const auto it = std::find_if(m_faults.begin(), m_faults.end(),
                                 [&](const Pending& p) { return p.fault == fault && m_pings >= p.armedAtPings; });
    if (it == m_faults.end())
        return false;
    m_faults.erase(it);
    return true;
}

void CDruCard::Promote()
{
    while (TakeFault(Fault::HardwareError))
        m_hardwareError = true;
    while (TakeFault(Fault::DriverError))
        m_driverError = true;
}

void CDruCard::MakeBlock(bool keep)
{
    // A trigger latched before this block makes the block a ping's first.
    const bool starts = m_triggered;
    m_triggered = false;
    bool spoil = false;
    if (starts) {
        Promote();
        const bool stall = TakeFault(Fault::Stall);
        spoil = TakeFault(Fault::BadBlock);
        m_jumpNext = TakeFault(Fault::CounterJump);
        ++m_pings;
        m_counter = 0;
        // The stalled block is not made, and the queue is flushed. Only a start clears the stall.
        if (stall) {
            m_stalled = true;
            Flush();
            return;
        }
    } else {
        m_counter = NextCounter(m_counter);
        if (m_jumpNext)
            m_counter = NextCounter(m_counter);
        m_jumpNext = false;
    }

    using E = CDruBlockEncoder;
    const std::size_t highStart = starts ? m_settings.startSample : E::kNoStart;
    // When the last ping start had no low sample after it in its block, the low channel starts at
    // sample 0 of this one.
    std::size_t lowStart = m_lowStartsNextBlock ? 0 : E::kLowSamples;
    m_lowStartsNextBlock = false;
    if (starts) {
        lowStart = LowAfter(highStart);
        m_lowStartsNextBlock = lowStart == E::kLowSamples;
    }
    if (!keep) {
        ++m_dropped;
        ++m_overrun;
        if (highStart != E::kNoStart) {
            m_highInPing = true;
            // A block made without words still moves the ping positions on, so later kept blocks
            // continue the echo where it would be. For example, a start at 200 leaves m_pingHigh
            // at 40.
            m_pingHigh = E::kHighSamples - highStart;
        } else if (m_highInPing) {
            m_pingHigh += E::kHighSamples;
        }
        if (lowStart < E::kLowSamples) {
            m_lowInPing = true;
            m_pingLow = E::kLowSamples - lowStart;
        } else if (m_lowInPing) {
            m_pingLow += E::kLowSamples;
        }
        return;
    }

    E::Content content;
    for (std::size_t i = 0; i < E::kHighSamples; ++i) {
        if (i == highStart) {
            m_highInPing = true;
            m_pingHigh = 0;
        }
        content.high[i] = m_highInPing ? Scene(true, m_pingHigh++) : Noise();
    }
    for (std::size_t j = 0; j < E::kLowSamples; ++j) {
        if (j == lowStart) {
            m_lowInPing = true;
            m_pingLow = 0;
        }
        content.low[j] = m_lowInPing ? Scene(false, m_pingLow++) : Noise();
    }
    // Streams 0 and 1 stay zero.
    for (std::size_t k = 0; k < m_settings.motionWords.size(); ++k)
        content.aux[2 + k].fill(m_settings.motionWords[k]);
    content.aux[5].fill(m_settings.thermistorWord);
    content.status1 = m_status1;
    content.counter = m_counter;
    content.startSample = highStart;
    E::Block block = E::Encode(content);
    if (spoil)
        E::Spoil(block, E::Flaw::NoCounterMark);
    m_queue.push_back(block);
    // A full queue drops its oldest block.
    if (m_queue.size() > m_settings.queueBlocks) {
        m_queue.pop_front();
        ++m_dropped;
        ++m_overrun;
    }
}

WORD CDruCard::Noise()
{
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    // The result lies within noiseWord ± 16 and is clamped to 12 bits.
    const int word = m_settings.noiseWord + static_cast<int>(m_random % (2 * kNoiseSpread + 1)) - kNoiseSpread;
    return static_cast<WORD>(std::clamp(word, 0, static_cast<int>(CDruBlockEncoder::kSampleMask)));
}

WORD CDruCard::Scene(bool high, std::uint64_t sample)
{
    // Noise is drawn for every sample, so the random sequence advances the same way whether or not
    // the echo shows.
    const WORD noise = Noise();
    const std::uint64_t bottom = BottomSample(high);
    const double fade = high ? kFadeHigh : kFadeLow;
    if (sample < bottom)
        return noise;
    const std::uint64_t held = 2 * EchoPulse(high);
    const double past = sample - bottom < held ? 0.0 : static_cast<double>(sample - bottom - held);
    // After 40 decay lengths (1000 high or 200 low samples), only noise is left.
    if (past > 40 * fade)
        return noise;
    // At full scale the peak reaches 4000. For example, noise 100 and 25 high samples past the
    // hold give 3900/e ≈ 1435, so the word is 1535.
    const double height = std::max(0.0, (kEchoWord - noise) * EchoScale(high) * std::exp(-past / fade));
    return static_cast<WORD>(std::min<long>(noise + std::lround(height), CDruBlockEncoder::kSampleMask));
}

unsigned CDruCard::EchoPulse(bool high) const
{
    if (!m_configured)
        return high ? kDefaultPulseHigh : kDefaultPulseLow;
    // A pulse byte of zero still gives a one-sample pulse.
    return std::max<unsigned>(1, m_configuration[high ? 2 : 5]);
}

double CDruCard::EchoScale(bool high) const
{
    if (!m_configured)
        return 1.0;
    const std::size_t at = high ? 0 : 3;
    const unsigned total = m_configuration[at];
    const unsigned highCount = m_configuration[at + 1];
    // This is the pulse byte that EchoPulse reads, so a zero pulse silences the echo.
    if (m_configuration[at + 2] == 0)
        return 0.0;
    if (total <= 1)
        return 1.0;
    // For example, a total of 5 and a high count of 2 give 0.5.
    return std::min(1.0, static_cast<double>(highCount) / (total - 1));
}

void CDruCard::Flush()
{
    // Flushed blocks count as dropped, not as overrun.
    m_dropped += m_queue.size();
    m_queue.clear();
}

std::uint64_t CDruCard::GetStarts() const
{
    std::lock_guard lock(m_lock);
    return m_starts;
}

std::uint64_t CDruCard::GetStops() const
{
    std::lock_guard lock(m_lock);
    return m_stops;
}

std::uint64_t CDruCard::GetTriggers() const
{
    std::lock_guard lock(m_lock);
    return m_triggers;
}

BYTE CDruCard::GetLastTrigger() const
{
    std::lock_guard lock(m_lock);
    return m_lastTrigger;
}

std::uint64_t CDruCard::GetConfigures() const
{
    std::lock_guard lock(m_lock);
    return m_configures;
}

std::array<BYTE, 6> CDruCard::GetConfiguration() const
{
    std::lock_guard lock(m_lock);
    return m_configuration;
}

int CDruCard::GetAlarm() const
{
    std::lock_guard lock(m_lock);
    return m_alarm;
}

std::uint64_t CDruCard::GetAlarmOffs() const
{
    std::lock_guard lock(m_lock);
    return m_alarmOffs;
}

std::uint64_t CDruCard::GetAlarmOns() const
{
    std::lock_guard lock(m_lock);
    return m_alarmOns;
}

std::uint64_t CDruCard::GetPings() const
{
    std::lock_guard lock(m_lock);
    return m_pings;
}

std::uint64_t CDruCard::GetBlocksSent() const
{
    std::lock_guard lock(m_lock);
    return m_sent;
}

std::uint64_t CDruCard::GetBlocksDropped() const
{
    std::lock_guard lock(m_lock);
    // These include flushed blocks and blocks made without words or pushed out of a full queue.
    return m_dropped;
}

std::uint64_t CDruCard::GetBlocksOverrun() const
{
    std::lock_guard lock(m_lock);
    // These are only blocks made without words or pushed out of a full queue.
    return m_overrun;
}

std::size_t CDruCard::GetQueued() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

bool CDruCard::IsStreaming() const
{
    std::lock_guard lock(m_lock);
    return m_streaming;
}

bool CDruCard::IsStalled() const
{
    std::lock_guard lock(m_lock);
    // This stays true from a Stall fault until the next start.
    return m_stalled;
}
