// The bounds of the received-profile queue on a clock of the test's own:
// so many profiles and so many bytes of their files at once, then refilled
// at so many a minute and so many bytes an hour, never beyond the "at once".
#include "sensors/SvpProfileQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using namespace std::chrono_literals;

// A profile of `points` points, whose file takes about 15 bytes a point.
CSvpProfile Profile(int points)
{
    std::string text = std::to_string(points);
    for (int i = 1; i <= points; ++i)
        text += "," + std::to_string(i / 10) + "." + std::to_string(i % 10) + ",1500.0";
    CSvpProfile profile;
    profile.ParseProfileText(text, 0);
    return profile;
}

TEST(SvpProfileQueue, KeepsWhatItsBoundsAllowAndRefillsAtTheirRates)
{
    using Q = CSvpProfileQueue;
    const struct
    {
        const char* name;
        int points;
        // How long after the first burst the second comes, and what each
        // burst keeps.
        Q::Clock::duration later;
        int first, second;
    } cases[] = {
        {"small profiles: six seconds bring one more", 2, 6s, Q::kMostTogether, 1},
        {"small profiles: an hour brings no more than at once", 2, 1h, Q::kMostTogether, Q::kMostTogether},
        // Files of 1,113,955 bytes: seven fit into the 8 MiB, and an hour's
        // 8 MiB seven more; five minutes bring 0.7 MB, which with the 0.59 MB
        // left make one more.
        {"large profiles: the bytes bound first", 75000, 1h, 7, 7},
        {"large profiles: five minutes bring one more", 75000, 5min, 7, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CSvpProfile profile = Profile(c.points);
        ASSERT_EQ(profile.GetCount(), c.points);
        std::atomic<Q::Clock::time_point> now{Q::Clock::time_point{} + 24h};
        std::atomic<int> stored{0};
        Q queue([&](const CSvpProfile&) { return ++stored, true; }, "Test", [&] { return now.load(); });
        const auto burst = [&] {
            int taken = 0;
            for (int i = 0; i < 40; ++i)
                taken += queue.Push(profile) ? 1 : 0;
            // What waits is written before the next burst: only the bounds
            // count, not the disk.
            queue.Drain();
            return taken;
        };
        EXPECT_EQ(burst(), c.first);
        now = now.load() + c.later;
        EXPECT_EQ(burst(), c.second);
        EXPECT_EQ(stored.load(), c.first + c.second);
        EXPECT_EQ(queue.Dropped(), static_cast<std::uint64_t>(80 - c.first - c.second));
    }
}

// One sender's stream of small profiles, two a second, beside another
// sender's cast every five seconds, for two minutes of the queue's clock:
// the stream is held to its own allowance and every cast is kept. Then a
// flood of new addresses: the senders kept stay bounded, and those beyond
// them share one allowance.
TEST(SvpProfileQueueLastEdges, OneSendersStreamLeavesAnothersCastsKept)
{
    using Q = CSvpProfileQueue;
    constexpr std::uint32_t kStream = 0x7F000002, kProbe = 0x7F000003;
    const CSvpProfile small = Profile(2), cast = Profile(200);
    std::atomic<Q::Clock::time_point> now{Q::Clock::time_point{} + 24h};
    std::atomic<int> stored{0};
    Q queue([&](const CSvpProfile&) { return ++stored, true; }, "Test", [&] { return now.load(); });
    int streamTaken = 0, castsTaken = 0, casts = 0;
    for (int step = 0; step < 240; ++step, now = now.load() + 500ms) {
        streamTaken += queue.Push(small, kStream) ? 1 : 0;
        if (step % 10 == 5) {
            ++casts;
            castsTaken += queue.Push(cast, kProbe) ? 1 : 0;
        }
        queue.Drain();
    }
    EXPECT_EQ(castsTaken, casts);
    // Ten at once, then ten a minute: 29 or 30 by the rounding of the refill.
    EXPECT_GE(streamTaken, Q::kMostTogether + 19);
    EXPECT_LE(streamTaken, Q::kMostTogether + 20);

    // Every sender kept has an allowance spent: a flood of new addresses
    // fills the table, and the rest share one allowance.
    int floodTaken = 0;
    for (std::uint32_t address = 0x0A000000; address < 0x0A000000 + 1000; ++address) {
        floodTaken += queue.Push(small, address) ? 1 : 0;
        queue.Drain();
    }
    // The table holds the stream, the probe and 62 of the flood; the other
    // 938 addresses take the shared ten.
    EXPECT_EQ(floodTaken, static_cast<int>(Q::kMostSenders) - 2 + Q::kMostTogether);
    // A minute on, each allowance is whole again: a sender kept is
    // forgotten to make room for a new one, which has its own.
    now = now.load() + 61s;
    for (int i = 0; i < Q::kMostTogether; ++i)
        EXPECT_TRUE(queue.Push(small, 0x0B000001));
    EXPECT_FALSE(queue.Push(small, 0x0B000001));
    queue.Drain();
}

// Fourteen addresses send 14 MB of large profiles, ten each; then one
// address sends a profile of 14.5 kB every five seconds beside an honest
// sender's cast of 28.9 kB every five minutes, for half an hour of the
// queue's clock. The
// bytes are kept per sender as the count is: the stream is held to its own
// allowance, and every honest cast is kept.
TEST(SvpProfileQueueInputEdges, OneAddressesLargeProfilesLeaveAnHonestSendersCastsKept)
{
    using Q = CSvpProfileQueue;
    constexpr std::uint32_t kStream = 0x7F000002, kHonest = 0x7F000003;
    const CSvpProfile large = Profile(44'000), medium = Profile(2'930), stream = Profile(1'110), cast = Profile(2'140);
    ASSERT_GT(large.AsvpText().size(), 640'000u);
    ASSERT_NEAR(static_cast<double>(medium.AsvpText().size()), 40'000, 1'000);
    ASSERT_NEAR(static_cast<double>(stream.AsvpText().size()), 14'500, 1'000);
    ASSERT_NEAR(static_cast<double>(cast.AsvpText().size()), 28'900, 2'000);
    std::atomic<Q::Clock::time_point> now{Q::Clock::time_point{} + 24h};
    Q queue([](const CSvpProfile&) { return true; }, "Test", [&] { return now.load(); });
    for (std::uint32_t address = 0x0A000001; address <= 0x0A00000E; ++address) {
        EXPECT_TRUE(queue.Push(large, address));
        for (int i = 1; i < Q::kMostTogether; ++i)
            EXPECT_TRUE(queue.Push(medium, address));
        queue.Drain();
    }
    int streamTaken = 0, castsTaken = 0, casts = 0;
    for (int step = 1; step <= 360; ++step, now = now.load() + 5s) {
        streamTaken += queue.Push(stream, kStream) ? 1 : 0;
        if (step % 60 == 0) {
            ++casts;
            castsTaken += queue.Push(cast, kHonest) ? 1 : 0;
        }
        queue.Drain();
    }
    EXPECT_EQ(casts, 6);
    EXPECT_EQ(castsTaken, casts);
    EXPECT_LE(streamTaken, Q::kMostTogether + 30 * Q::kPerMinute);
}

}  // namespace
