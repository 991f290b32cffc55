// The trigger thread's pacing: the load-driven sleep at maximum rate and the
// schedule of interval mode, as tables of what the pacer saw and answered.
#include "sounder/PingPacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kMs = 10000;  // 100 ns units

// Each row starts a fresh pacer and feeds its loads in order; the low rows trace from the starting
// 50 ms as 50 x 0.8 - 5 = 35, 35 x 0.8 - 5 = 23, 23 x 0.8 - 5 = 13.4 to 13, 13.4 - 8.4 to 5, and
// below 5 clamps to 5; the high rows trace as 50 x 1.5 + 5 = 80, 125, 192.5 to 193, 294.5 to 295,
// then 447.5 clamped to 300.
TEST(PingPacerTest, LoadSleepFollowsTheLoad)
{
    // One reading: the load passed in, the sleep in milliseconds it must yield, and whether that
    // reading asks for a new load sample.
    struct Step
    {
        double load;
        std::int64_t ms;
        bool sample;
    };
    struct Row
    {
        const char* legend;
        std::vector<Step> steps;
    };
    // In the last row the 0.75 readings begin at reading 4 and the sample comes at reading 9, not
    // at reading 5, so the equal-reading count started over at the change.
    const Row rows[] = {
        {"a load of 0.6 at start keeps 50 ms; the fifth equal reading samples anew",
         {{0.6, 50, false}, {0.6, 50, false}, {0.6, 50, false}, {0.6, 50, false}, {0.6, 50, true}, {0.6, 50, false}}},
        {"a low load shortens: x 0.8 - 5, rounded, down to 5 ms",
         {{0.5, 35, false}, {0.4, 23, false}, {0.3, 13, false}, {0.2, 5, false}, {0.1, 5, false}}},
        {"a high load lengthens: x 1.5 + 5, rounded half up, up to 300 ms",
         {{0.9, 80, false}, {0.95, 125, false}, {0.85, 193, false}, {0.9, 295, false}, {0.99, 300, false}}},
        {"a load within 0.7..0.8 keeps the sleep",
         {{0.9, 80, false}, {0.75, 80, false}, {0.7, 80, false}, {0.8, 80, false}}},
        {"a change restarts the count of equal readings",
         {{0.6, 50, false},
          {0.6, 50, false},
          {0.6, 50, false},
          {0.75, 50, false},
          {0.75, 50, false},
          {0.75, 50, false},
          {0.75, 50, false},
          {0.75, 50, false},
          {0.75, 50, true}}},
    };
    for (const Row& r : rows) {
        // A new pacer for each row, so no sleep or equal-reading count carries from one row into
        // the next.
        CPingPacer pacer;
        for (std::size_t i = 0; i < r.steps.size(); ++i) {
            const CPingPacer::SLoadSleep sleep = pacer.NextLoadSleep(r.steps[i].load);
            EXPECT_EQ(sleep.ms, r.steps[i].ms) << r.legend << ", reading " << i + 1;
            EXPECT_EQ(sleep.sampleLoad, r.steps[i].sample) << r.legend << ", reading " << i + 1;
        }
    }
}

// The repeated 0.9 after the reset stays at 50 rather than lengthening, so the sleep moves only
// when the reading differs from the load last seen.
TEST(PingPacerTest, SingleStepRestartsTheLoadSleep)
{
    CPingPacer pacer;
    EXPECT_EQ(pacer.NextLoadSleep(0.9).ms, 80);
    pacer.ResetLoadSleep();
    // The load is the one already seen: only the sleep starts again.
    EXPECT_EQ(pacer.NextLoadSleep(0.9).ms, 50);
    // 0.95 differs from the load last seen, so the restarted 50 ms lengthens to 50 x 1.5 + 5 = 80.
    EXPECT_EQ(pacer.NextLoadSleep(0.95).ms, 80);
}

TEST(PingPacerTest, IntervalSchedule)
{
    // A large base time, so that a start of 0 in the rows stays distinct from any real time.
    constexpr std::int64_t t0 = 1'000'000'000;
    struct Step
    {
        // The arguments of NextTrigger, in 100 ns units, then the trigger time and missed flag it
        // must return.
        std::int64_t now, interval, correction;
        std::int64_t next;
        bool missed;
    };
    struct Row
    {
        const char* legend;
        // 0 leaves the schedule not started, so the first trigger falls one interval after the
        // first now.
        std::int64_t start;  // RestartSchedule
        std::vector<Step> steps;
    };
    // The missed row traces as t0 + 500 already past at t0 + 1700, stepped by 500 ms to t0 + 2000,
    // the first slot not before now; the negative correction traces as t0 + 500 - 200 = t0 + 300,
    // behind t0 + 400, so missed and moved to t0 + 800.
    const Row rows[] = {
        {"not started: the first trigger one interval from now, then one interval apart",
         0,
         {{t0, 500 * kMs, 0, t0 + 500 * kMs, false}, {t0 + 400 * kMs, 500 * kMs, 0, t0 + 1000 * kMs, false}}},
        {"a late ping does not move the schedule",
         0,
         {{t0, 500 * kMs, 0, t0 + 500 * kMs, false}, {t0 + 900 * kMs, 500 * kMs, 0, t0 + 1000 * kMs, false}}},
        {"a restart counts from the time given", t0 - 200 * kMs, {{t0, 500 * kMs, 0, t0 + 300 * kMs, false}}},
        {"a missed trigger skips ahead by whole intervals",
         t0,
         {{t0 + 1700 * kMs, 500 * kMs, 0, t0 + 2000 * kMs, true},
          {t0 + 1800 * kMs, 500 * kMs, 0, t0 + 2500 * kMs, false}}},
        {"a trigger due exactly now is not missed", t0, {{t0 + 500 * kMs, 500 * kMs, 0, t0 + 500 * kMs, false}}},
        {"a short interval that falls behind restarts from now",
         t0,
         {{t0 + 100 * kMs, 5 * kMs, 0, t0 + 100 * kMs, true}, {t0 + 101 * kMs, 5 * kMs, 0, t0 + 105 * kMs, false}}},
        {"no interval: now",
         t0,
         {{t0 + 7 * kMs, 0, 0, t0 + 7 * kMs, false}, {t0 + 9 * kMs, -5, 0, t0 + 9 * kMs, false}}},
        {"a correction shifts this trigger and those after it",
         t0,
         {{t0, 500 * kMs, 12 * kMs, t0 + 512 * kMs, false}, {t0, 500 * kMs, 0, t0 + 1012 * kMs, false}}},
        {"a correction that puts the trigger in the past misses it",
         t0,
         {{t0 + 400 * kMs, 500 * kMs, -200 * kMs, t0 + 800 * kMs, true}}},
    };
    for (const Row& r : rows) {
        CPingPacer pacer;
        // Called for every row, including those that pass 0.
        pacer.RestartSchedule(r.start);
        for (std::size_t i = 0; i < r.steps.size(); ++i) {
            const Step& s = r.steps[i];
            const CPingPacer::SSchedule schedule = pacer.NextTrigger(s.now, s.interval, s.correction);
            EXPECT_EQ(schedule.next, s.next) << r.legend << ", trigger " << i + 1;
            EXPECT_EQ(schedule.missed, s.missed) << r.legend << ", trigger " << i + 1;
        }
    }
}

}  // namespace
