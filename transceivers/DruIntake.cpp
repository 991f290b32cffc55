/*
 * Keeps the card's per-slot state (power tables, raw capture) beside a CWholePingIntake, all under
 * one lock, so arming, table switches and block intake from different threads see one state.
 * TakeBlocks is the card thread's path. It decodes each block with the tables picked for the read,
 * checks the block counter, watches status bit 1 and samples the auxiliary streams. It then starts
 * or gives up the awaited ping, hands each slot in progress its samples and, once the ping is
 * whole, its raw capture and ping time.
 */
#include "transceivers/DruIntake.h"

#include "engine/Channel.h"
#include "transceivers/DruPowerTable.h"

#include <algorithm>
#include <cmath>

CDruIntake::CDruIntake() = default;

void CDruIntake::Install(int slot, CChannel* channel)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Resetting the slot state also drops its loaded table and raw capture, so SetLoadedTable and
    // SetRawCapture for a slot must come after its Install.
    m_slots[static_cast<std::size_t>(slot)] = SlotState{};
    m_intake.Install(slot, channel);
}

bool CDruIntake::IsInstalled(int slot) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_intake.IsInstalled(slot);
}

bool CDruIntake::AnyInstalled() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return Leader() >= 0;
}

void CDruIntake::SetLoadedTable(int slot, const Table& table)
{
    std::lock_guard<std::mutex> lock(m_lock);
    SlotState& s = m_slots[static_cast<std::size_t>(slot)];
    s.table = table;
    s.loaded = true;
    s.useDefault = false;
}

bool CDruIntake::IsCalibrated(int slot) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const SlotState& s = m_slots[static_cast<std::size_t>(slot)];
    return s.loaded && !s.useDefault;
}

bool CDruIntake::HasLoadedTable(int slot) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_slots[static_cast<std::size_t>(slot)].loaded;
}

void CDruIntake::UseDefaultTable(int slot, bool useDefault)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_slots[static_cast<std::size_t>(slot)].useDefault = useDefault;
}

bool CDruIntake::UsesDefaultTable(int slot) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return UsesDefault(m_slots[static_cast<std::size_t>(slot)]);
}

void CDruIntake::SetRawCapture(int slot, bool on, std::uint32_t start)
{
    std::lock_guard<std::mutex> lock(m_lock);
    SlotState& s = m_slots[static_cast<std::size_t>(slot)];
    s.rawCapture = on;
    s.rawStart = start;
}

void CDruIntake::Arm(const std::array<std::uint32_t, kSlots>& expected)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (int i = 0; i < kSlots; ++i) {
        m_intake.Arm(i, expected[static_cast<std::size_t>(i)]);
        // Raw capture restarts empty for each ping, while rawStart and the on flag carry over.
        m_slots[static_cast<std::size_t>(i)].rawCount = 0;
    }
    m_intake.ForgetStart();
}

bool CDruIntake::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_intake.Clear();
}

void CDruIntake::Drop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_intake.Drop();
}

bool CDruIntake::Busy() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_intake.Busy();
}

std::uint32_t CDruIntake::Expected(int slot) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_intake[slot].expected;
}

int CDruIntake::BlocksToRead() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The low-frequency length sets a base of 2, 4 or 8 blocks, the high-frequency length then
    // doubles or quadruples it, and 8 caps it. With only high expecting 3000 samples, k = 3000 /
    // 240 + 1 = 13, which is over 4 × 2, so 4 blocks. With low expecting 1000, k = 21 > 16, so 8.
    int n = 2;
    if (m_intake.IsInstalled(kLow)) {
        const std::uint32_t k = m_intake[kLow].expected / CDruBlock::kLowSamples + 1;
        if (k > 16)
            n = 8;
        else if (k > 8)
            n = 4;
    }
    if (m_intake.IsInstalled(kHigh)) {
        const std::uint32_t k = m_intake[kHigh].expected / CDruBlock::kHighSamples + 1;
        const std::uint32_t blocks = static_cast<std::uint32_t>(n);
        if (k > 8 * blocks)
            n *= 4;
        else if (k > 4 * blocks)
            n *= 2;
    }
    return std::min(n, 8);
}

void CDruIntake::ResetCounter()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_expectedCounter = 0;
}

std::uint64_t CDruIntake::GetBlocksTaken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_blocksTaken;
}

bool CDruIntake::InProgress() const
{
    for (int i = 0; i < kSlots; ++i)
        if (m_intake.IsInstalled(i) && m_intake[i].inProgress)
            return true;
    return false;
}

// Like InProgress, this relies on the caller holding m_lock, as AnyInstalled and TakeBlocks do.
// Slot order makes the low-frequency slot lead whenever it is installed.
int CDruIntake::Leader() const
{
    for (int i = 0; i < kSlots; ++i)
        if (m_intake.IsInstalled(i))
            return i;
    return -1;
}

double CDruIntake::ThermistorOhms(std::uint16_t word)
{
    // Reads the 12-bit word as 0 to 2.5 V across a divider with 12.1 kΩ: word 2048 gives 1.25 V
    // and so 12100 Ω.
    const double v = (word & 0x0FFF) * 2.5 / 4096.0;
    const double ohms = 12.1 * v / (2.5 - v) * 1000.0;
    return ohms > 0.0 ? ohms : 0.0;
}

std::int16_t CDruIntake::MotionHundredths(std::uint16_t word)
{
    // Maps the word onto ±10 V: word 0 gives -1000, 2048 gives 0 and 4095 about 1000 hundredths.
    return static_cast<std::int16_t>(std::lround(((word & 0x0FFF) * -20.0 / 4096.0 + 10.0) * -100.0));
}

void CDruIntake::Take(int slot, const std::int16_t* power, const std::int16_t* raw, int count)
{
    const std::uint32_t take = m_intake.Room(slot, static_cast<std::uint32_t>(std::max(count, 0)));
    if (take == 0)
        return;
    const CWholePingIntake::Slot& in = m_intake[slot];
    in.channel->AddPowerSamples(power, static_cast<int>(take), in.blocks);
    SlotState& s = m_slots[static_cast<std::size_t>(slot)];
    if (s.rawCapture) {
        // A raw sample is kept when its place in the ping, in.received + i, is at or past
        // rawStart, until 750 are kept. in.received is read before Took is told of this take.
        for (std::uint32_t i = 0; i < take && s.rawCount < kMaxRawCapture; ++i)
            if (in.received + i >= s.rawStart)
                s.raw[static_cast<std::size_t>(s.rawCount++)] = raw[i];
    }
    m_intake.Took(slot, take);
}

CDruIntake::Report CDruIntake::TakeBlocks(const BYTE* data, int blocks, std::uint64_t now, bool overdue)
{
    Report report;
    std::lock_guard<std::mutex> lock(m_lock);
    // Tables are picked once per read, so a switch from the user-interface thread takes effect
    // from the next read.
    const Table& highTable = UsesDefault(m_slots[kHigh]) ? CDruPowerTable::Default() : m_slots[kHigh].table;
    const Table& lowTable = UsesDefault(m_slots[kLow]) ? CDruPowerTable::Default() : m_slots[kLow].table;
    for (int b = 0; b < blocks; ++b) {
        CDruBlock& block = m_block;
        if (!CDruBlock::Decode(data + static_cast<std::size_t>(b) * CDruBlock::kBytes, highTable, lowTable, block)) {
            report.badBlock = true;
            // A bad block ends the read: blocks already decoded keep their effect, and the later
            // ones are not looked at.
            break;
        }
        ++m_blocksTaken;
        const std::uint16_t counter = block.pingCounter;
        // Counter 0 and an unknown expected counter skip the check, and after 0 or 16383 the next
        // one expected is 1. So the run 5, 0, 1 passes, while 5, 7 counts one unexpected counter.
        if (counter != 0 && m_expectedCounter != 0 && counter != m_expectedCounter) {
            ++report.unexpectedCounters;
            // The samples after lost blocks would be taken at the lost ones'
            // ranges, and the ping's bottom found too shallow: the ping in
            // hand is passed over, not handed on false.
            if (InProgress()) {
                m_intake.Clear();
                report.passedOver = true;
            }
        }
        m_expectedCounter = CDruBlock::NextCounter(counter);

        // The first block after construction finds state 0, so it records the bit and raises
        // nothing.
        const int bit1 = (block.status1 & 2) != 0 ? 2 : 1;
        report.recordRaised = report.recordRaised || (m_statusBit1 == 1 && bit1 == 2);
        m_statusBit1 = bit1;

        // This fires on every tenth block decoded since construction, and only the first of each
        // stream's two words is read. The count is checked because a start bit in the block resets
        // auxCount.
        if (m_blocksTaken % kAuxEvery == 0) {
            if (block.auxCount[kThermistorStream] > 0)
                report.thermistorOhms.push_back(ThermistorOhms(block.aux[kThermistorStream][0]));
            if (block.auxCount[kHeaveStream] > 0 && block.auxCount[kHeaveStream + 1] > 0 &&
                block.auxCount[kHeaveStream + 2] > 0)
                report.motion.push_back({now, MotionHundredths(block.aux[kHeaveStream][0]),
                                         MotionHundredths(block.aux[kHeaveStream + 1][0]),
                                         MotionHundredths(block.aux[kHeaveStream + 2][0])});
        }

        // Only the leading slot's wait is looked at. The counter-0 block begins each slot at the
        // read's time. Any other block in an overdue read gives the ping up and drops the rest of
        // the read.
        if (const int leader = Leader(); leader >= 0 && m_intake[leader].waiting) {
            if (counter == 0) {
                for (int i = 0; i < kSlots; ++i)
                    m_intake.Begin(i, now);
                report.started = true;
            } else if (overdue) {
                m_intake.Clear();
                report.lost = true;
                break;
            }
        }

        // Begin came first, so in the start block the samples from its start bit on are taken at
        // once.
        bool progress = false;
        for (int i = 0; i < kSlots; ++i) {
            if (!m_intake.IsInstalled(i) || !m_intake[i].inProgress)
                continue;
            progress = true;
            if (i == kHigh)
                Take(i, block.highPower.data(), block.highRaw.data(), block.highCount);
            else
                Take(i, block.lowPower.data(), block.lowRaw.data(), block.lowCount);
        }
        // The raw captures go to the channels before Finish, and the read's later blocks are still
        // decoded for counters, status and auxiliary readings.
        if (progress && m_intake.Whole()) {
            for (int i = 0; i < kSlots; ++i) {
                const SlotState& s = m_slots[static_cast<std::size_t>(i)];
                if (m_intake.IsInstalled(i) && s.rawCount > 0)
                    m_intake[i].channel->SetSampleBlock(s.rawStart, 1, s.rawCount, s.raw.data(), s.rawCount);
            }
            report.complete = true;
            report.pingTime = m_intake.Finish();
        }
    }
    return report;
}
