/*
 * Unit tests for CGeographicInfo, which keeps time-stamped pings, positions, headings and courses
 * parsed from NMEA-style telegrams and answers interpolated values at a given time. Nothing is
 * stored until EnsureHistoryLength sets a length, and that length only grows. Pings are then kept
 * to that count, positions before the oldest kept ping are pruned, and each list is capped at
 * kMaxRecords. Queries interpolate between the records around the asked time, and
 * FormatPingPosition sends a ping's position through the linked IObjectInformation.
 */
#include "sensors/GeographicInfo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr std::uint64_t kT0 = 134'000'000'000'000'000ULL;
// With kSecond as one second, kSecond / 2 is half a second and 5000 units is half a millisecond.
constexpr std::uint64_t kSecond = 10'000'000;

TEST(GeographicInfo, OffUntilALengthIsAsked)
{
    CGeographicInfo geo;
    // With no history length set, each of these inputs is dropped.
    geo.AddPing(kT0);
    geo.ParseNavigationTelegram("$GPGGA,1,4807.038,N,01131.000,E", kT0);
    geo.ParseHeadingTelegram("$HEHDT,10.0,T", kT0);
    geo.ParseCourseTelegram("$GPVTG,10.0,T", kT0);
    EXPECT_EQ(geo.PingCount() + geo.PositionCount() + geo.HeadingCount() + geo.CourseCount(), 0u);
    geo.EnsureHistoryLength(5);
    geo.EnsureHistoryLength(2);  // never lowered
    EXPECT_EQ(geo.GetHistoryLength(), 5);
}

TEST(GeographicInfo, PingsAndPositionsArePrunedToTheHistory)
{
    CGeographicInfo geo;
    geo.EnsureHistoryLength(3);
    for (int i = 0; i < 5; ++i) {
        // Each position arrives one unit before its ping, so every ping has a position just before
        // it.
        geo.ParseNavigationTelegram("$GPGGA,1,4807.038,N,01131.000,E", kT0 + i * kSecond - 1);
        geo.AddPing(kT0 + i * kSecond);
    }
    // Five pings into a history of three keep the newest three.
    EXPECT_EQ(geo.PingCount(), 3u);
    // Pruning runs as this sixth position arrives: the three positions at 2 s minus one unit and
    // earlier go, leaving those at 3 s and 4 s minus one unit and at 5 s.
    geo.ParseNavigationTelegram("$GPGGA,1,4807.038,N,01131.000,E", kT0 + 5 * kSecond);
    // Positions older than the third-newest ping (kT0 + 2 s) are gone.
    EXPECT_EQ(geo.PositionCount(), 3u);
}

TEST(GeographicInfo, ListsStayBoundedWhenPingsStop)
{
    CGeographicInfo geo;
    geo.EnsureHistoryLength(3);
    // No ping arrives, so nothing prunes by ping time; only the kMaxRecords cap bounds the lists.
    for (std::size_t i = 0; i < CGeographicInfo::kMaxRecords + 10; ++i) {
        geo.ParseNavigationTelegram("$GPGLL,5957.1,N,01045.6,E", kT0 + i);
        geo.ParseHeadingTelegram("$HEHDT,10.0,T", kT0 + i);
    }
    EXPECT_EQ(geo.PositionCount(), CGeographicInfo::kMaxRecords);
    EXPECT_EQ(geo.HeadingCount(), CGeographicInfo::kMaxRecords);
}

TEST(GeographicInfo, HeadingInterpolationTakesTheShortWayRound)
{
    struct Case
    {
        double older, newer, expected;
    } cases[] = {{350, 10, 0}, {10, 350, 0}, {90, 110, 100}, {0, 180, 90}, {359, 359, 359}};
    for (const Case& c : cases) {
        CGeographicInfo geo;
        geo.EnsureHistoryLength(1);
        geo.ParseHeadingTelegram("$HEHDT," + std::to_string(c.older) + ",T", kT0);
        geo.ParseHeadingTelegram("$HEHDT," + std::to_string(c.newer) + ",T", kT0 + kSecond);
        const double h = geo.GetHeadingAtTime(kT0 + kSecond / 2);
        // Folding into [0, 360) lets a result of -0 or 360 match the expected 0.
        EXPECT_NEAR(std::fmod(h + 360.0, 360.0), c.expected, 1e-9) << c.older << " " << c.newer;
    }
}

TEST(GeographicInfo, QueriesBeforeTheFirstAfterTheLastAndAtEqualTimes)
{
    CGeographicInfo geo;
    geo.EnsureHistoryLength(1);
    // With no headings, the query returns the kNoHeading marker rather than a number.
    EXPECT_EQ(geo.GetHeadingAtTime(kT0), CGeographicInfo::kNoHeading);
    geo.ParseHeadingTelegram("$HEHDT,20.0,T", kT0);
    // Within one millisecond of the older: both distances are 0 ms, which
    // must not divide by zero.
    geo.ParseHeadingTelegram("$HEHDT,40.0,T", kT0 + 5000);
    // Before the first record there is no heading; between records under a millisecond apart the
    // older one is returned; after the last, the newest is held.
    EXPECT_EQ(geo.GetHeadingAtTime(kT0 - 1), CGeographicInfo::kNoHeading);
    EXPECT_DOUBLE_EQ(geo.GetHeadingAtTime(kT0 + 1), 20.0);
    EXPECT_DOUBLE_EQ(geo.GetHeadingAtTime(kT0 + 100 * kSecond), 40.0);

    double a = -1, b = -1;
    // Without positions, the query answers false and leaves both outputs untouched.
    EXPECT_FALSE(geo.GetPositionAtTime(kT0, a, b));
    EXPECT_EQ(a, -1);  // untouched
    geo.ParseNavigationTelegram("$GPGGA,1,5957.1234,N,01045.6789,E", kT0);
    geo.ParseNavigationTelegram("$GPGGA,1,5957.1234,N,01045.6789,E", kT0 + 5000);
    ASSERT_TRUE(geo.GetPositionAtTime(kT0 + 1, a, b));
    EXPECT_NEAR(a, 5957.1234, 1e-9);  // stored as received, not converted
    EXPECT_NEAR(b, 1045.6789, 1e-9);
}

TEST(GeographicInfo, PositionsInterpolateInDegreesWithTheirHemispheres)
{
    struct Case
    {
        const char* legend;
        const char* older;
        const char* newer;
        double first, second;
    } cases[] = {
        {"across a whole degree", "$GPGGA,1,5959.9000,N,01059.9000,E", "$GPGGA,1,6000.1000,N,01100.1000,E", 6000.0,
         1100.0},
        {"southern and western stay negative", "$GPGGA,1,3356.0000,S,15112.0000,W", "$GPGGA,1,3358.0000,S,15114.0000,W",
         -3357.0, -15113.0},
        {"across the equator", "$GPGLL,0001.0000,S,00010.0000,E", "$GPGLL,0003.0000,N,00010.0000,E", 1.0, 10.0},
        {"across the date line", "$GPGGA,1,0000.0,N,17959.0000,E", "$GPGGA,1,0000.0,N,17959.0000,W", 0.0, 18000.0},
        {"grid coordinates are plain numbers", "$PTNL,PJK,1,2,1000.0,N,2000.0,E", "$PTNL,PJK,1,2,1100.0,N,2200.0,E",
         1050.0, 2100.0},
    };
    // A fresh object for each case keeps records from earlier cases out of the interpolation.
    for (const Case& c : cases) {
        CGeographicInfo geo;
        geo.EnsureHistoryLength(1);
        geo.ParseNavigationTelegram(c.older, kT0);
        geo.ParseNavigationTelegram(c.newer, kT0 + kSecond);
        double a = 0, b = 0;
        ASSERT_TRUE(geo.GetPositionAtTime(kT0 + kSecond / 2, a, b)) << c.legend;
        // Values come back in the degrees-and-minutes form they arrived in: 59°59.9' and 60°00.1'
        // average to 60°00.0', giving 6000.0 where a plain mean of the numbers would give 5980.0;
        // across the equator, -1' and +3' give 1.0.
        EXPECT_NEAR(a, c.first, 1e-6) << c.legend;
        EXPECT_NEAR(std::fabs(b), std::fabs(c.second), 1e-6) << c.legend;
        // At the date line the midpoint is 180 degrees, which may come back east or west, so only
        // its size is checked.
        if (c.second != 18000.0) {
            EXPECT_NEAR(b, c.second, 1e-6) << c.legend;
        }
    }
}

TEST(GeographicInfo, CourseOnlyUntilAHeadingArrives)
{
    CGeographicInfo geo;
    geo.EnsureHistoryLength(1);
    // A course is stored only while no heading has been received; once the HDR heading arrives,
    // the later VTG is dropped.
    geo.ParseCourseTelegram("$GPVTG,054.7,T,034.4,M,005.5,N", kT0);
    geo.ParseHeadingTelegram("$HEHDR,1.0,T", kT0);
    geo.ParseCourseTelegram("$GPVTG,055.7,T,034.4,M,005.5,N", kT0 + 1);
    EXPECT_EQ(geo.CourseCount(), 1u);
    // A telegram of another type is ignored by ParseHeadingTelegram.
    geo.ParseHeadingTelegram("$GPGGA,1,2,3", kT0);  // not a heading
    EXPECT_EQ(geo.HeadingCount(), 1u);
}

TEST(GeographicInfo, PingPositionIsSentAsObjectInformation)
{
    struct CSent final : IObjectInformation
    {
        void SendAnnotation(const std::string& p, const std::string& t) override { sent.emplace_back(p, t); }
        void PostStatus(const std::string& s) override { status.push_back(s); }
        std::vector<std::pair<std::string, std::string>> sent;
        std::vector<std::string> status;
    } out;
    const TFixedLink<IObjectInformation> outLink(out);
    CGeographicInfo geo(outLink);
    const auto& sent = out.sent;
    const auto& status = out.status;
    geo.EnsureHistoryLength(10);
    geo.AddPing(kT0 - kSecond);  // before any position: refused
    geo.ParseNavigationTelegram("$GPGGA,1,5900.0000,N,01000.0000,E", kT0);
    geo.ParseHeadingTelegram("$HEHDT,10.0,T", kT0);
    geo.ParseNavigationTelegram("$GPGGA,1,5902.0000,N,01002.0000,E", kT0 + 2 * kSecond);
    geo.ParseHeadingTelegram("$HEHDT,20.0,T", kT0 + 2 * kSecond);
    // This ping falls midway between both positions and both headings, so it gets their means:
    // 5901, 1001 and heading 15.
    geo.AddPing(kT0 + kSecond);

    EXPECT_EQ(geo.FormatPingPosition(1, false, 5, 3, true, 7), 0);  // the early ping
    EXPECT_EQ(geo.FormatPingPosition(2, false, 5, 3, true, 7), 0);  // no such ping
    // The values 5 and 3 appear as 4.00 and 3 as 3.00; with -5 the 4.00 turns to -4.00. The flag
    // picks the VGR or the SSG form, and only SSG carries the heading.
    EXPECT_EQ(geo.FormatPingPosition(0, false, 5, 3, true, 7), 1);
    EXPECT_EQ(geo.FormatPingPosition(0, true, -5, 3, true, 7), 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "VGR");
    EXPECT_EQ(sent[0].second, "5901.0000000,1001.0000000,4.00,7");
    EXPECT_EQ(sent[1].first, "SSG");
    EXPECT_EQ(sent[1].second, "5901.0000000,1001.0000000,HDT 15.00,-4.00,3.00");
    // The two successful sends are matched by two posted status lines.
    EXPECT_EQ(status.size(), 2u);
}

TEST(GeographicInfo, HorizontalDistance)
{
    // The result is sqrt(a*a - b*b) with the sign of a, and 0 when a's size is not above b: (5, 3)
    // gives 4, and (-2, 3) gives 0.
    EXPECT_EQ(CGeographicInfo::HorizontalDistance(3, 3), 0.0);
    EXPECT_EQ(CGeographicInfo::HorizontalDistance(-2, 3), 0.0);
    EXPECT_DOUBLE_EQ(CGeographicInfo::HorizontalDistance(5, 3), 4.0);
    EXPECT_DOUBLE_EQ(CGeographicInfo::HorizontalDistance(-5, 3), -4.0);
}

// Positions that name no place, as a host on the network can send them:
// each row one sentence, whether the history takes it.
struct SPositionRow
{
    const char* legend;
    const char* telegram;
    // Whether the sentence should add one position to the history.
    bool kept;
};

// Latitudes over 90 degrees, longitudes over 180, minutes of 60 or more and values of 1e308 are
// rejected. Exactly 90 and 180 are kept, and so are the grid forms PJK and LLQ.
constexpr SPositionRow kPositionRows[] = {
    {"GGA, latitude of 99 degrees", "$GPGGA,123519,9999.9999,N,17959.9999,E,1,08,0.9,12.5,M,40.0,M,,", false},
    {"GLL, the largest numbers", "$GPGLL,1e308,N,-1e308,E,225444,A", false},
    {"GGK, the largest numbers", "$GPGGK,102939.00,051910,1e308,N,-1e308,E,5,09,1.9,EHT150.790,M", false},
    {"GGA, longitude of 180 degrees and a minute", "$GPGGA,1,4807.038,N,18001.0000,E", false},
    {"GLL, 60 minutes of latitude", "$GPGLL,4860.0000,N,01131.000,E,225444,A", false},
    {"GGK, 60 minutes of longitude", "$GPGGK,102939.00,051910,4807.038,N,01160.0000,E", false},
    {"GGA, a southern latitude beyond the pole", "$GPGGA,1,9000.0001,S,01131.000,W", false},
    {"GGA, the pole and the date line", "$GPGGA,1,9000.0000,N,18000.0000,W", true},
    {"GLL, the last minute before them", "$GPGLL,8959.9999,S,17959.9999,E,225444,A", true},
    {"GGK, an ordinary place", "$GPGGK,102939.00,051910,5957.1234,N,01043.5678,E", true},
    {"GGA, zero", "$GPGGA,1,0000.0000,N,00000.0000,E", true},
    {"grid (PJK) keeps its own rules", "$PTNL,PJK,1,2,9999999.9,N,99999999.9,E", true},
    {"grid (LLQ) keeps its own rules", "$GPLLQ,1,2,1e308,M,1e308,M", true},
};

TEST(GeographicInfoHostileTwo, PositionsThatNameNoPlaceStayOutOfTheHistory)
{
    for (const SPositionRow& row : kPositionRows) {
        CGeographicInfo geo;
        geo.EnsureHistoryLength(5);
        geo.ParseNavigationTelegram(row.telegram, kT0);
        EXPECT_EQ(geo.PositionCount(), row.kept ? 1u : 0u) << row.legend;
        double first = -1.0, second = -1.0;
        // A kept sentence answers a query one second later; a rejected one answers false and
        // leaves the first output untouched.
        EXPECT_EQ(geo.GetPositionAtTime(kT0 + kSecond, first, second), row.kept) << row.legend;
        if (!row.kept) {
            EXPECT_EQ(first, -1.0) << row.legend;
        }
    }
}

}  // namespace
