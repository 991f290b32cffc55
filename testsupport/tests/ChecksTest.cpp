// The namespace child's checks: a comparison that fails counts and says both
// values, so that the parent's log shows what the child saw.
#include "testsupport/NetNamespace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compared values of this enum print as their underlying numbers, so Ping shows as 0 and Depth as
// 2 in the expected text.
enum class Kind { Ping, Position, Depth };

TEST(Checks, AFailedComparisonCountsAndPrintsBothValues)
{
    struct Case
    {
        const char* name;
        bool (*run)(nettest::Checks&);
        bool ok;
        const char* printed;
    };
    // The rows probe the boundaries. AtMost 50 against 50 passes, Near 20.4 lies within 0.5 of 20,
    // and 21.5 lies 1.5 away, so it fails. Doubles print without trailing zeros, as "20".
    const Case cases[] = {
        {"equal", [](nettest::Checks& c) { return c.Equal(4, 4, "channels"); }, true, ""},
        {"unequal", [](nettest::Checks& c) { return c.Equal(3, 4, "channels"); }, false,
         "FAILED: channels: 3, expected == 4\n"},
        {"text", [](nettest::Checks& c) { return c.Equal(std::string("QY310"), "TQ30", "model"); }, false,
         "FAILED: model: QY310, expected == TQ30\n"},
        {"kind", [](nettest::Checks& c) { return c.Equal(Kind::Ping, Kind::Depth, "kind"); }, false,
         "FAILED: kind: 0, expected == 2\n"},
        {"at least", [](nettest::Checks& c) { return c.AtLeast(49, 50, "pings"); }, false,
         "FAILED: pings: 49, expected >= 50\n"},
        {"at most", [](nettest::Checks& c) { return c.AtMost(50, 50, "losses"); }, true, ""},
        {"near", [](nettest::Checks& c) { return c.Near(20.4, 20.0, 0.5, "depth"); }, true, ""},
        {"far", [](nettest::Checks& c) { return c.Near(21.5, 20.0, 0.5, "depth"); }, false,
         "FAILED: depth: 21.5, expected 20 +- 0.5\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh Checks and its own capture, so neither the failure count nor the
        // printed text carries over from one case to the next. A passing check must print nothing
        // at all.
        nettest::Checks checks;
        testing::internal::CaptureStderr();
        EXPECT_EQ(test.run(checks), test.ok);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), test.printed);
        EXPECT_EQ(checks.failures, test.ok ? 0 : 1);
    }
}

}  // namespace
