// What the casts being gathered may hold at once: so many senders and so
// many bytes in all; room for a new one is made by dropping the cast of the
// sender quiet the longest, and the cast of the sender still sending is
// kept.
#include "sensors/SvpCastPieces.h"

#include "sensors/SvpProfile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Pieces = CSvpCastPieces;

TEST(SvpCastPieces, AtTheBoundsTheQuietestSendersCastMakesRoom)
{
    const Pieces::Clock::time_point start{};
    // A sender still sending: 0, whose pieces come last each round.
    const struct
    {
        const char* name;
        std::size_t senders;
        std::string piece;
        // Senders left open.
        std::size_t open;
    } cases[] = {
        {"one sender more than the table holds", Pieces::kMostSenders + 1, "CALC cast", Pieces::kMostSenders},
        // Nine casts of 0.95 MB each go beyond the 8 MiB in all.
        {"more bytes than the bound in all", 9, "CALC cast\r\n" + std::string(950'000, '1'),
         Pieces::kMostTextInAll / 950'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pieces pieces;
        auto now = start;
        EXPECT_FALSE(pieces.Take(c.piece, 0, now));
        for (std::uint32_t sender = 1; sender < c.senders; ++sender) {
            now += 1ms;
            EXPECT_FALSE(pieces.Take(c.piece, sender, now));
            EXPECT_FALSE(pieces.Take("1.0 1500.0", 0, now));
        }
        EXPECT_EQ(pieces.Senders(), c.open);
        EXPECT_LE(pieces.TextInAll(), Pieces::kMostTextInAll);
        // The first senders, quiet the longest, were dropped: their end
        // lines end nothing. The sender still sending ends its cast.
        EXPECT_FALSE(pieces.Take("0  0  0", 1, now));
        const auto ended = pieces.Take("0  0  0", 0, now);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->format, CSvpProfile::FormatCalc);
        EXPECT_EQ(ended->text.rfind(c.piece + "\r\n1.0 1500.0\r\n", 0), 0u);
        const auto last = pieces.Take("0  0  0", static_cast<std::uint32_t>(c.senders - 1), now);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->text, c.piece + "\r\n0  0  0\r\n");
    }
}

}  // namespace
