// The ping rate text: rates from ping times, the mean over five with the
// ring's first zeros, and the texts of the modes that show no rate.
#include "sounder/PingRateMeter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Ten thousand 100 ns units make one millisecond.
constexpr std::uint64_t kMs = 10000;  // file time units
// A large nonzero file time, so the rows can also step back from it without going below zero.
constexpr std::uint64_t kStart = 133000000000000000ull;

// The whole-millisecond row traces as 3339 x 10000 / 10 = 3339000 units, which divides to 333 ms
// and gives 1000 / 333 Hz; less than 10000 units, zero or a negative gap gives no rate.
TEST(PingRateMeterTest, RateFromTwoPingTimes)
{
    struct Row
    {
        const char* legend;
        std::uint64_t previous, current;
        std::optional<double> rate;
    };
    const Row rows[] = {
        {"one second apart", kStart, kStart + 1000 * kMs, 1.0},
        {"250 ms apart", kStart, kStart + 250 * kMs, 4.0},
        {"whole milliseconds only: 333.9 ms counts as 333", kStart, kStart + 3339 * kMs / 10, 1000.0 / 333.0},
        {"exactly one millisecond", kStart, kStart + kMs, 1000.0},
        {"under a millisecond", kStart, kStart + kMs - 1, std::nullopt},
        {"equal times", kStart, kStart, std::nullopt},
        {"a clock set back", kStart + 1000 * kMs, kStart, std::nullopt},
    };
    for (const Row& r : rows) {
        const std::optional<double> rate = CPingRateMeter::RateBetween(r.previous, r.current);
        // Asserts the presence first, so the value is only compared when both sides hold one.
        ASSERT_EQ(rate.has_value(), r.rate.has_value()) << r.legend;
        if (rate) {
            EXPECT_DOUBLE_EQ(*rate, *r.rate) << r.legend;
        }
    }
}

// The mean divides the sum of a five-slot ring by five: one rate of 1 gives 0.2, and after five
// ones a 6 replaces a 1, giving (6 + 4) / 5 = 2.0, then (12 + 3) / 5 = 3.0.
TEST(PingRateMeterTest, TextAfterEachPing)
{
    using Shown = CPingRateMeter::Shown;
    struct Step
    {
        std::optional<double> rate;
        // Which text the ping shows: the mean figure, the word Single, or a single space.
        Shown shown;
        const char* text;
    };
    struct Row
    {
        const char* legend;
        std::vector<Step> steps;
    };
    // In the last row the two 5 Hz rates enter the ring even though neither ping shows a figure,
    // so the later Mean ping with no rate shows 10 / 5 = 2.0.
    const Row rows[] = {
        {"the first four pings are averaged with zeros",
         {{1.0, Shown::Mean, " 0.2 Hz"},
          {1.0, Shown::Mean, " 0.4 Hz"},
          {1.0, Shown::Mean, " 0.6 Hz"},
          {1.0, Shown::Mean, " 0.8 Hz"},
          {1.0, Shown::Mean, " 1.0 Hz"}}},
        {"a sixth rate replaces the oldest",
         {{1.0, Shown::Mean, " 0.2 Hz"},
          {1.0, Shown::Mean, " 0.4 Hz"},
          {1.0, Shown::Mean, " 0.6 Hz"},
          {1.0, Shown::Mean, " 0.8 Hz"},
          {1.0, Shown::Mean, " 1.0 Hz"},
          {6.0, Shown::Mean, " 2.0 Hz"},
          {6.0, Shown::Mean, " 3.0 Hz"}}},
        {"no rate keeps the ring but sets the text",
         {{10.0, Shown::Mean, " 2.0 Hz"},
          {std::nullopt, Shown::Mean, " 2.0 Hz"},
          {std::nullopt, Shown::Single, "Single"}}},
        {"double-digit rates widen the text", {{60.0, Shown::Mean, " 12.0 Hz"}}},
        {"single step and multipulse or pinger show no figure, yet count the rate",
         {{5.0, Shown::Single, "Single"}, {5.0, Shown::Blank, " "}, {std::nullopt, Shown::Mean, " 2.0 Hz"}}},
    };
    for (const Row& r : rows) {
        // A new meter for each row, so its ring starts as five zeros and the text starts empty.
        CPingRateMeter meter;
        EXPECT_EQ(meter.GetText(), "") << r.legend << ": nothing before the first ping";
        for (std::size_t i = 0; i < r.steps.size(); ++i) {
            meter.Add(r.steps[i].rate, r.steps[i].shown);
            EXPECT_EQ(meter.GetText(), r.steps[i].text) << r.legend << ", ping " << i + 1;
        }
    }
}

}  // namespace
