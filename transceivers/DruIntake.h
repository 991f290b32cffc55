// What the ISA card's thread makes of the card's blocks: each block decoded
// through its channel's power table, the ping found by the block counter,
// its samples handed to the channel of each slot (slot 0 the low-frequency
// channel, slot 1 the high-frequency one), and the readings of the
// auxiliary streams. It knows nothing of the device: the card thread hands
// it each read and acts on what it reports.
//
// The card streams blocks all the time it runs; the block a ping starts in
// carries counter 0, the others count 1 to 16383 and round again to 1.
//
// Threads: the trigger thread arms each ping, the card thread takes the
// blocks, the user-interface thread switches tables; one lock keeps them
// apart.
#pragma once

#include "sensors/AnalogMotionInput.h"
#include "transceivers/DruBlock.h"
#include "transceivers/WholePingIntake.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class CChannel;

class CDruIntake
{
public:
    enum Slot : int { kLow = 0, kHigh = 1 };
    static constexpr int kSlots = 2;
    static constexpr int kMaxRawCapture = 750;
    // The auxiliary streams are read every tenth block.
    static constexpr int kAuxEvery = 10;
    static constexpr int kThermistorStream = 5;
    static constexpr int kHeaveStream = 2;  // then roll and pitch

    using Table = CDruBlock::Table;

    struct Report
    {
        // A block broke the card's format: the rest of the read was dropped.
        bool badBlock = false;
        // Blocks whose counter was not the one that follows the last.
        int unexpectedCounters = 0;
        // Blocks of the ping in hand were lost: what it took is dropped.
        bool passedOver = false;
        // Status word 1's bit 1 went from clear to set.
        bool recordRaised = false;
        // The ping awaited started.
        bool started = false;
        // The ping awaited did not start in its time and was given up.
        bool lost = false;
        // The ping is whole; it started at pingTime.
        bool complete = false;
        std::uint64_t pingTime = 0;
        // The readings of the auxiliary streams in the read, in order.
        std::vector<double> thermistorOhms;
        std::vector<AnalogMotionSample> motion;
    };

    CDruIntake();

    // A channel of the slot; null leaves the slot empty.
    void Install(int slot, CChannel* channel);
    bool IsInstalled(int slot) const;
    bool AnyInstalled() const;

    // The table read from the slot's file: the slot uses it and counts as
    // calibrated.
    void SetLoadedTable(int slot, const Table& table);
    bool IsCalibrated(int slot) const;
    bool HasLoadedTable(int slot) const;
    // The slot on its default table instead of its loaded one (a slot
    // without a loaded one stays on the default).
    void UseDefaultTable(int slot, bool useDefault);
    bool UsesDefaultTable(int slot) const;

    // Raw samples of the ping from an index on, kept for the channel
    // (at most kMaxRawCapture a ping).
    void SetRawCapture(int slot, bool on, std::uint32_t start);

    // A new ping of the samples each installed slot expects (0 counts as
    // 1): the installed slots wait for its start.
    void Arm(const std::array<std::uint32_t, kSlots>& expected);
    // Gives up the ping awaited, dropping what the channels took of it;
    // true when a slot waited or was in progress.
    bool Clear();
    // A whole ping that no one takes: dropped from the channels' input.
    void Drop();
    // A slot waits for the ping or takes it.
    bool Busy() const;
    std::uint32_t Expected(int slot) const;
    // The blocks the next read asks for: more for longer pings, 2 to 8.
    int BlocksToRead() const;
    // Forgets the counter, as after a restart of the card: the next counter
    // is taken as it comes.
    void ResetCounter();

    // One read of blocks, taken at time now (100 ns units since 1601);
    // overdue: the ping awaited is past its time, and a block that does not
    // start it gives it up.
    Report TakeBlocks(const BYTE* data, int blocks, std::uint64_t now, bool overdue);

    // Thermistor ohms and motion voltages (hundredths of a volt) of the
    // auxiliary streams' words.
    static double ThermistorOhms(std::uint16_t word);
    static std::int16_t MotionHundredths(std::uint16_t word);

    std::uint64_t GetBlocksTaken() const;

private:
    // The card's own of a slot; its ping is the intake's.
    struct SlotState
    {
        bool rawCapture = false;
        std::uint32_t rawStart = 0;
        int rawCount = 0;
        std::array<std::int16_t, kMaxRawCapture> raw{};
        bool loaded = false;
        bool useDefault = false;
        Table table{};
    };

    static bool UsesDefault(const SlotState& s) { return !s.loaded || s.useDefault; }
    // The first installed slot, whose wait starts the ping; -1 when none.
    int Leader() const;
    // An installed slot takes a ping's samples.
    bool InProgress() const;
    void Take(int slot, const std::int16_t* power, const std::int16_t* raw, int count);

    mutable std::mutex m_lock;
    std::array<SlotState, kSlots> m_slots;
    CWholePingIntake m_intake{kSlots};
    std::uint16_t m_expectedCounter = 0;  // 0: not known
    int m_statusBit1 = 0;                 // 0 unknown, 1 clear, 2 set
    std::uint64_t m_blocksTaken = 0;
    CDruBlock m_block;
};
