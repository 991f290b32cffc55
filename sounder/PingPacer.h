// How the trigger thread spaces its pings, apart from the waiting itself.
//
// At maximum rate the sleep between two triggers follows the program's CPU
// load: it shrinks while the load stays below 0.7 and grows above 0.8, within
// 5..300 ms. A load that reads the same five times in a row is stale: the
// pacer then asks for a new sample.
//
// In interval mode each trigger is due one interval after the previous one,
// on a schedule that started when the mode did, so that a late ping does not
// push every later one back. A trigger that is already past when it comes up
// is missed: the schedule skips ahead by whole intervals to the first one
// still to come (a very short interval restarts from now).
//
// Threads: the trigger thread paces; the schedule's start is an atomic, since
// the user-interface thread restarts it when it changes the mode.
#pragma once

#include <atomic>
#include <cstdint>

class CPingPacer
{
public:
    static constexpr double kFirstSleepMs = 50.0;
    static constexpr double kFirstLoad = 0.6;
    // The trigger thread wakes this much (100 ns units: 0.5 ms) before a
    // trigger is due.
    static constexpr std::int64_t kWakeEarly = 5000;

    struct SLoadSleep
    {
        std::int64_t ms = 0;
        // The load read the same five times in a row: sample it again.
        bool sampleLoad = false;
    };
    // Maximum rate: the sleep before the next trigger at this load (0..1).
    SLoadSleep NextLoadSleep(double load);
    // A single step starts the load pacing again from its first sleep.
    void ResetLoadSleep() { m_sleepMs = kFirstSleepMs; }

    struct SSchedule
    {
        std::int64_t next = 0;  // monotonic, 100 ns units
        // The trigger due was already past: "Cannot meet ping interval
        // requirement".
        bool missed = false;
    };
    // Interval mode: the next trigger one interval (100 ns units) after the
    // previous one, shifted by a correction (100 ns units); now when the
    // interval is not positive or the schedule has not started.
    SSchedule NextTrigger(std::int64_t now, std::int64_t interval, std::int64_t correction = 0);
    // The schedule starts at the given time; 0: at the next trigger.
    void RestartSchedule(std::int64_t at) { m_next = at; }

private:
    // Load pacing: the trigger thread's alone.
    double m_sleepMs = kFirstSleepMs;
    double m_lastLoad = kFirstLoad;
    int m_equalReadings = 0;
    std::atomic<std::int64_t> m_next{0};  // monotonic; 0 = start from now
};
