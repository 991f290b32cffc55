/*
 * Unit tests for how CExternalDepth keeps up to eight named depth sources. A "Replay " prefix is
 * dropped from names. Out-of-range slots and unknown names are refused without touching the
 * outputs. A source named Geo keeps the depth it was given, while other sources ask the linked
 * channel. The fourth SetSource value gates both the depth answer and the published window.
 * Channel samples are packed two to a 32-bit word into a fixed block. Each test builds its own
 * CExternalDepth, so no test depends on another's state.
 */
#include "sensors/ExternalDepth.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ExternalDepth, ReplayPrefixIsNotPartOfTheName)
{
    CExternalDepth d;
    // SetSourceName answers 1 on success and stores only what follows the prefix, yet
    // SetDepthByName still finds the source by its prefixed name.
    EXPECT_EQ(d.SetSourceName(0, "Replay T38"), 1);
    std::string name;
    d.GetSource(0, name);
    EXPECT_EQ(name, "T38");
    EXPECT_EQ(d.SetDepthByName("Replay T38", 41.5), 1);
    EXPECT_DOUBLE_EQ(d.GetSource(0, name), 41.5);
}

TEST(ExternalDepth, OnlyEightNamesAndOnlyValidNumbers)
{
    CExternalDepth d;
    // All eight slots, 0 to 7, are filled, so the refusals below come from the index or the
    // unknown name.
    for (int i = 0; i < 8; ++i)
        d.SetSourceName(i, "S" + std::to_string(i));
    EXPECT_EQ(d.SetSourceName(8, "S8"), 0);
    EXPECT_EQ(d.SetSourceName(-1, "S8"), 0);
    EXPECT_EQ(d.SetDepthByName("S8", 1.0), 0);
    EXPECT_EQ(d.SetSource("S8", 1.0, 1, 1, 1, 1), 0);
    double depth = -1;
    EXPECT_FALSE(d.GetSourceDepth("S8", depth));
    EXPECT_EQ(depth, -1);
    std::string name = "kept";
    // Out-of-range indexes answer 0.0 and leave the name argument as it was.
    EXPECT_EQ(d.GetSource(8, name), 0.0);
    EXPECT_EQ(d.GetSourceDepth(-3, name), 0.0);
    EXPECT_EQ(name, "kept");
    // A free slot is no source named "".
    CExternalDepth empty;
    EXPECT_EQ(empty.SetDepthByName("", 3.0), 0);
}

TEST(ExternalDepth, GeoIsNeverRefreshedFromAChannel)
{
    struct CAnswer final : IChannelDepths
    {
        mutable int asked = 0;
        bool GetChannelDepth(int, double& v) const override
        {
            // Counts calls so the test can prove that the Geo source never consults the channel.
            ++asked;
            v = 99.0;
            return true;
        }
        double GetDeepestChannelDepth() const override { return 99.0; }
    } channels;
    const TFixedLink<IChannelDepths> link(channels);
    CExternalDepth d(link);
    int& asked = channels.asked;
    d.SetSourceName(0, "Geo");
    d.SetSourceName(1, "T200");
    d.SetDepthByName("Geo", 12.0);
    std::string name;
    EXPECT_DOUBLE_EQ(d.GetSourceDepth(0, name), 12.0);
    EXPECT_EQ(asked, 0);
    // A source with any other name takes the channel's depth, 99 here, and reports its own name.
    EXPECT_DOUBLE_EQ(d.GetSourceDepth(1, name), 99.0);
    EXPECT_EQ(name, "T200");
}

TEST(ExternalDepth, InvalidSourceCopiesOutButAnswersFalse)
{
    CExternalDepth d;
    d.SetSourceName(2, "T70");
    // A fourth value of 0 marks the source not valid, yet SetSource still stores the values and
    // answers 1.
    EXPECT_EQ(d.SetSource("T70", 8.5, 1, 0, 2, 3), 1);
    double depth = 0;
    std::int32_t a = 0, v = 9, b = 0, c = 0;
    // Every output is filled even for a source that is not valid; only the return value says so,
    // hence 1 + 2 + 3 = 6 below.
    EXPECT_FALSE(d.GetSource("T70", depth, a, v, b, c));
    EXPECT_DOUBLE_EQ(depth, 8.5);
    EXPECT_EQ(a + b + c, 6);
    d.SetSource("T70", 8.5, 1, 1, 2, 3);
    EXPECT_TRUE(d.GetSourceDepth("T70", depth));
    std::uint32_t block[CExternalDepth::kBlockWords] = {};
    // Word 999 lies inside the block, and after SetSourceBlock it reads back through FindSource.
    block[999] = 7;
    EXPECT_EQ(d.SetSourceBlock("T70", block), 1);
    CExternalDepth::SourceEntry e;
    ASSERT_TRUE(d.FindSource("T70", e));
    EXPECT_EQ(e.block[999], 7u);
}

TEST(ExternalDepth, ChannelSamplesArePackedTwoAWord)
{
    // A channel hands back its 16-bit samples of the window: two a word,
    // the first in the low half; every half it did not fill is "no echo".
    CExternalDepth d;
    d.SetSourceName(0, "T38");
    const std::int16_t samples[] = {-1, 2, -300, 4, 5};
    d.TakeSourceSamples("T38", samples, 5);
    CExternalDepth::SourceEntry e;
    ASSERT_TRUE(d.FindSource("T38", e));
    constexpr std::uint32_t kNoEcho = 0xB1E0;  // -20000
    // Worked packing: -1 is 0xFFFF in the low half and 2 goes in the high half; -300 as 16 bits is
    // 0xFED4; the fifth sample shares its word with a no-echo half.
    EXPECT_EQ(e.block[0], 0x0002FFFFu);
    EXPECT_EQ(e.block[1], 0x0004FED4u);
    EXPECT_EQ(e.block[2], kNoEcho << 16 | 0x0005u);
    EXPECT_EQ(e.block[3], kNoEcho << 16 | kNoEcho);
    EXPECT_EQ(e.block[CExternalDepth::kBlockWords - 1], kNoEcho << 16 | kNoEcho);

    // More than the block holds: the rest is cut off; a count below zero
    // fills nothing.
    std::vector<std::int16_t> many(2 * CExternalDepth::kBlockWords + 10, 7);
    d.TakeSourceSamples("T38", many.data(), static_cast<int>(many.size()));
    ASSERT_TRUE(d.FindSource("T38", e));
    // With 2 * kBlockWords + 10 samples, the last word holds two 7s and the extra ten are dropped.
    EXPECT_EQ(e.block[CExternalDepth::kBlockWords - 1], 0x00070007u);
    d.TakeSourceSamples("T38", many.data(), -4);
    ASSERT_TRUE(d.FindSource("T38", e));
    // A negative count writes no samples, so even the first word reads as two no-echo halves.
    EXPECT_EQ(e.block[0], kNoEcho << 16 | kNoEcho);
}

TEST(ExternalDepth, ChannelWindowIsWhatThePartnerPublished)
{
    CExternalDepth d;
    ExternalDepthWindow w;
    EXPECT_FALSE(d.FindDepthWindow("T38", w)) << "no source of that name";
    d.SetSourceName(0, "T38");
    // Not yet published (valid 0): the window wants no samples.
    d.SetSource("T38", 120.0, 640, 0, 2, 1);
    ASSERT_TRUE(d.FindDepthWindow("T38", w));
    // Until the source is valid, the window asks for no samples.
    EXPECT_EQ(w.SampleCount, 0);
    d.SetSource("T38", 120.0, 640, 1, 2, 1);
    ASSERT_TRUE(d.FindDepthWindow("T38", w));
    // Once valid, the window starts at 0 with the source depth as its length, the sample count
    // from the second value and the echogram type from the fifth.
    EXPECT_EQ(w.Start, 0.0);
    EXPECT_EQ(w.Length, 120.0);
    EXPECT_EQ(w.SampleCount, 640);
    EXPECT_EQ(w.EchogramType, 2);
}

}  // namespace
