// The per-ping layouts both UDP outputs send: time text, whole numbers,
// tags, the Q and E datagrams' fields and the PR texts.
#include "outputs/PingDatagrams.h"

#include "platform/ByteReader.h"
#include "platform/FileTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a file time on one fixed day at the given time of day. A conversion failure is reported
// here but still returns 0.
std::uint64_t At(WORD hour, WORD minute, WORD second, WORD milliseconds)
{
    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 12;
    st.wDay = 13;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    st.wMilliseconds = milliseconds;
    std::uint64_t t = 0;
    EXPECT_TRUE(CFileTime::FromSystemTime(st, t));
    return t;
}

TEST(PingDatagrams, TimeText)
{
    // The text is hours, minutes, seconds and hundredths: 10 ms gives "01", and 999 ms gives "99",
    // not a rounding up into the next second.
    EXPECT_EQ(CPingDatagrams::TimeText(At(0, 0, 0, 0)), "00000000");
    EXPECT_EQ(CPingDatagrams::TimeText(At(23, 59, 58, 999)), "23595899");  // hundredths truncated
    EXPECT_EQ(CPingDatagrams::TimeText(At(7, 5, 3, 10)), "07050301");
}

TEST(PingDatagrams, WholeNumbers)
{
    const struct
    {
        double value;
        std::int32_t whole;
    } rows[] = {
        {38.999, 38},
        {-2.7, -2},
        {std::nan(""), 0},
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {-1e12, std::numeric_limits<std::int32_t>::min()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::min()},
    };
    // Whole truncates toward zero (-2.7 gives -2), turns NaN into 0, and clamps out-of-range
    // values and infinities to the int32 limits.
    for (const auto& r : rows)
        EXPECT_EQ(CPingDatagrams::Whole(r.value), r.whole) << r.value;
}

TEST(PingDatagrams, TagsTakeTheFirstDigit)
{
    EXPECT_EQ(CPingDatagrams::Tag('Q', 1), "Q1,");
    // Only the first digit of the number is used, so 12 gives "E1,".
    EXPECT_EQ(CPingDatagrams::Tag('E', 12), "E1,");
    EXPECT_EQ(CPingDatagrams::Tag('D', 4), "D4,");
}

TEST(PingDatagrams, EchogramFields)
{
    CPingDatagrams::EchogramSettings s;
    s.EchogramRangeSurface = 100.0;
    s.EchogramRangeSurfaceStart = 5.0;
    s.EchogramRangeBottom = 15.0;
    s.EchogramRangeBottomStart = 10.0;
    const std::int16_t surface[] = {1, -2, 3};
    const std::int16_t bottom[] = {-4, 5};
    // The datagram is a 44-byte header followed by the surface samples and then the bottom
    // samples, two bytes each: 44 + 2 * 5 = 54 bytes.
    const auto q = CPingDatagrams::Echogram(2, "12345678", 3, 42.5f, s, surface, bottom);
    ASSERT_EQ(q.size(), 44u + 2 * 5);
    EXPECT_EQ(std::string(q.begin(), q.begin() + 12), "Q2,12345678,");
    CByteReader r(q);
    EXPECT_EQ(r.U32(12), 3u);
    EXPECT_EQ(r.F32(16), 42.5f);
    EXPECT_EQ(r.F32(20), 5.0f);
    // The surface range end is the start plus the range: 5 + 100 = 105.
    EXPECT_EQ(r.F32(24), 105.0f);
    EXPECT_EQ(r.U32(28), 3u);
    EXPECT_EQ(r.F32(32), 10.0f);
    // The bottom range end is the bottom start minus the range: 10 - 15 = -5.
    EXPECT_EQ(r.F32(36), -5.0f);
    EXPECT_EQ(r.U32(40), 2u);
    // Surface samples sit at 44, 46 and 48, and the bottom samples follow at 50 and 52.
    EXPECT_EQ(r.I16(44 + 2), -2);
    EXPECT_EQ(r.I16(44 + 6), -4);
    EXPECT_EQ(r.I16(44 + 8), 5);
}

TEST(PingDatagrams, EchoTraceKeepsThirtyTargets)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(30), std::size_t(31)}) {
        std::vector<std::array<float, 5>> targets(count, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
        const auto e = CPingDatagrams::EchoTrace(1, "00000000", targets);
        const std::size_t kept = std::min<std::size_t>(count, 30);
        // A 16-byte header plus 20 bytes (five floats) per target, capped at 30 targets, so 31
        // targets give 16 + 600 = 616 bytes.
        ASSERT_EQ(e.size(), 16 + 20 * kept) << count;
        CByteReader r(e);
        EXPECT_EQ(r.U32(12), kept);
        if (kept) {
            // This reads the fifth float of the last kept target, which shows the cap drops
            // targets from the end.
            EXPECT_EQ(r.F32(16 + 20 * (kept - 1) + 16), 5.0f);
        }
    }
}

TEST(PingDatagrams, ParameterTexts)
{
    // The frequency is given in Hz and printed in kHz; the pulse length is given in seconds and
    // printed in ms; the sound velocity is rounded to a whole number, so 1494.6 shows as 1495.
    EXPECT_EQ(CPingDatagrams::FrequencyParameter("01020304", 2, 38000.0),
              "PR,01020304,/TRANSCEIVER MENU/Transceiver-2 Menu/Frequency=38 kHz");
    EXPECT_EQ(CPingDatagrams::PulseLengthParameter("01020304", 1, 0.001024),
              "PR,01020304,/TRANSCEIVER MENU/Transceiver-1 Menu/Pulse Length=1.024 ms");
    EXPECT_EQ(CPingDatagrams::SoundVelocityParameter("01020304", 1494.6),
              "PR,01020304,/UTILITY MENU/Sound Velocity=1495 m/s");
    EXPECT_EQ(CPingDatagrams::TransducerTypeParameter("01020304", 3, "T38 38 kHz"),
              "PR,01020304,/TRANSCEIVER MENU/Transceiver-3 Menu/Transducer Type=T38 38 kHz");
}

}  // namespace
