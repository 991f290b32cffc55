// The simulated DRU card behind its driver: it obeys the 7-byte commands
// and, while started, makes one sample block per block period into a queue
// the reads empty, as the card fills its driver's buffer.
//
//   command bytes:  code | six parameters
//                   08 24 11 03 BC 5D 0C   configure: high-frequency total,
//                                          high and pulse counts 36, 17, 3;
//                                          low-frequency 188, 93, 12
//   codes:          2, 3 trigger a ping; 4 stop; 5 start; 6 alarm off;
//                   7 alarm on; 8 configure
//
// Blocks follow elapsed time, not the reads: a queue that is not emptied
// loses its oldest blocks, and their counters are missing downstream, as
// after a real overrun. The ping counter counts blocks 1 to 16383 and round
// again from 1; a trigger makes the next block a ping's first, counter 0,
// with the start bit on its start sample. From there on the samples show
// the scene: noise, and a bottom echo at a fixed ping sample of each
// channel whose height follows the configured high count, whose length
// follows its pulse count, and which a passive channel (pulse count 0) does
// not show.
//
// Time is handed in by the caller (a steady clock's now), so that a test
// can step it. Every call is thread-safe.
#pragma once

#include "platform/WinTypes.h"
#include "sim/dru/DruBlockEncoder.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

class CDruCard
{
public:
    using Clock = std::chrono::steady_clock;

    enum Command : BYTE {
        kTrigger = 2,
        kTriggerFlagged = 3,
        kStop = 4,
        kStart = 5,
        kAlarmOff = 6,
        kAlarmOn = 7,
        kConfigure = 8,
    };
    static constexpr std::size_t kCommandLength = 7;
    using CommandBytes = std::array<BYTE, kCommandLength>;
    // A low bit of status 32 that tells of a driver error.
    static constexpr DWORD kDriverErrorBit = 0x00000004;

    struct Settings
    {
        unsigned blockPeriodUs = 1200;  // one block per period while started
        std::size_t queueBlocks = 64;   // blocks waiting for a read at most
        std::size_t startSample = 0;    // the high-frequency sample of its block at which a ping starts
        WORD noiseWord = 300;
        // In ping samples: 240 high-frequency and 48 low-frequency ones a
        // block put both 25 blocks after the trigger.
        unsigned bottomSampleHigh = 6000;
        unsigned bottomSampleLow = 1200;
        WORD thermistorWord = 2048;                           // auxiliary stream 5
        std::array<WORD, 3> motionWords{{1024, 2048, 3072}};  // auxiliary streams 2, 3, 4
        BYTE status1 = 0;
        bool hardwareError = false;
        bool driverError = false;
        std::uint32_t seed = 1;
    };

    enum class Fault {
        HardwareError,   // from then on status 8 lacks a low bit
        DriverError,     // from then on status 32 has kDriverErrorBit
        BadBlock,        // the ping's first block lacks the counter's mark
        CounterJump,     // the ping's second block skips a counter value
        Stall,           // from the ping on no block comes and reads wait, until a start
        IgnoredTrigger,  // the trigger starts no ping
        FailedWrite,     // the command write fails and changes nothing
        FailedRead,      // the read fails
    };
    // "hardware-error", "driver-error", "bad-block", "counter-jump",
    // "stall", "ignored-trigger", "failed-write", "failed-read".
    static bool FaultByName(std::string_view name, Fault& fault);

    explicit CDruCard(const Settings& settings);

    // Obeys one command: 0, or the failure of a FailedWrite fault. Codes
    // outside 2-8 are the driver's to refuse before they come here.
    DWORD Execute(const CommandBytes& command, Clock::time_point now);

    // Makes the blocks that are due by now.
    void Advance(Clock::time_point now);
    // Appends n blocks to out and takes them from the queue, once n are
    // there; false (and nothing taken) until then.
    bool TakeBlocks(std::size_t n, Clock::time_point now, std::vector<BYTE>& out);
    // When the next block is due; none while stopped or stalled.
    std::optional<Clock::time_point> NextBlockDue() const;
    // The most blocks one read can wait for.
    std::size_t QueueBlocks() const { return m_settings.queueBlocks; }
    // True once for a FailedRead fault: the present read fails.
    bool TakeReadFault();

    // Faults on demand. Lasting ones hold from then on, the others hit
    // once: the next ping, trigger, write or read. With atPing n > 0 the
    // fault waits for ping n, or for what comes after ping n - 1 began.
    void SetFault(Fault fault, unsigned atPing = 0);
    void ClearFaults();
    // Every trigger from now on starts no ping, until set back: a card cut
    // off from its triggers for a while. From any thread or a signal
    // handler.
    void IgnoreTriggers(bool on) { m_ignoreTriggers.store(on); }
    void SetStatus1(BYTE status);

    BYTE Status8() const;
    // The driver error bits of status 32.
    DWORD Status32() const;

    // The ping sample of the bottom's rise on a channel.
    unsigned BottomSample(bool high) const { return high ? m_settings.bottomSampleHigh : m_settings.bottomSampleLow; }

    std::uint64_t GetStarts() const;
    std::uint64_t GetStops() const;
    std::uint64_t GetTriggers() const;
    BYTE GetLastTrigger() const;  // 2 or 3; 0 before the first
    std::uint64_t GetConfigures() const;
    std::array<BYTE, 6> GetConfiguration() const;  // bytes 1-6 of the last configure
    int GetAlarm() const;                          // -1 never set, 0 off, 1 on
    std::uint64_t GetAlarmOffs() const;
    std::uint64_t GetAlarmOns() const;
    std::uint64_t GetPings() const;  // pings started, their first block made
    std::uint64_t GetBlocksSent() const;
    std::uint64_t GetBlocksDropped() const;  // made but never read: overrun, stop
    // Made while the queue was full and never read: a reader held off that
    // long finds their counters missing, as after a real overrun.
    std::uint64_t GetBlocksOverrun() const;
    std::size_t GetQueued() const;
    bool IsStreaming() const;
    bool IsStalled() const;

private:
    struct Pending
    {
        Fault fault;
        std::uint64_t armedAtPings;
    };

    // Each under m_lock.
    void AdvanceTo(Clock::time_point now);
    bool TakeFault(Fault fault);
    void Promote();
    void MakeBlock(bool keep);
    WORD Noise();
    WORD Scene(bool high, std::uint64_t sample);
    double EchoScale(bool high) const;
    // The pulse of a channel in its samples.
    unsigned EchoPulse(bool high) const;
    void Flush();

    const Settings m_settings;
    mutable std::mutex m_lock;
    std::deque<CDruBlockEncoder::Block> m_queue;
    std::vector<Pending> m_faults;
    std::atomic<bool> m_ignoreTriggers{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::uint32_t m_random;
    bool m_streaming = false;
    bool m_stalled = false;
    Clock::time_point m_started{};
    std::uint64_t m_made = 0;  // blocks since the start
    bool m_triggered = false;
    WORD m_counter = 0;
    bool m_jumpNext = false;
    bool m_highInPing = false;
    bool m_lowInPing = false;
    bool m_lowStartsNextBlock = false;
    std::uint64_t m_pingHigh = 0;
    std::uint64_t m_pingLow = 0;
    bool m_configured = false;
    std::array<BYTE, 6> m_configuration{};
    BYTE m_status1;
    bool m_hardwareError;
    bool m_driverError;

    std::uint64_t m_starts = 0;
    std::uint64_t m_stops = 0;
    std::uint64_t m_triggers = 0;
    BYTE m_lastTrigger = 0;
    std::uint64_t m_configures = 0;
    int m_alarm = -1;
    std::uint64_t m_alarmOffs = 0;
    std::uint64_t m_alarmOns = 0;
    std::uint64_t m_pings = 0;
    std::uint64_t m_sent = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_overrun = 0;
};
