/*
 * Checks the channel access that a view reads through. With no document, or with a document that
 * has no channel, every getter answers false or zero and every setter does nothing. Each call
 * looks up the document's current channel, so a channel swapped in is read from the next call on.
 * The second side of a side-looking echogram comes from an external depth table, found by its
 * source name.
 */
#include "display/ui/EchogramViewChannelAccess.h"

#include "display/EchogramDoc.h"
#include "display/tests/TestDisplayContext.h"
#include "engine/Channel.h"
#include "sensors/ExternalDepth.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

// Without a document, or a document without a channel, every reading is
// "none" and nothing set goes anywhere.
TEST(EchogramViewChannelAccess, WithoutAChannelEveryReadingIsNone)
{
    // The same checks run for a null document and for a document that was never given a channel.
    CTestDisplayContext program;
    CEchogramDoc doc(program.Context());
    const CEchogramDoc* const documents[] = {nullptr, &doc};
    for (const CEchogramDoc* document : documents) {
        // The second argument is the external depth table; here it is null, so GetSecondSide has
        // nothing to search.
        CEchogramViewChannelAccess access(document, nullptr);
        // The outputs are preset to -1, but the checks below test only the returned flags, not
        // whether these values were written.
        double depth = -1.0, angle = -1.0, value = -1.0;
        EXPECT_FALSE(access.GetDepth(depth));
        EXPECT_FALSE(access.IsSkipping());
        EXPECT_EQ(access.GetSlopeHalfPointCount(), 0);
        EXPECT_FALSE(access.GetSlopeAngle(angle));
        EXPECT_EQ(access.GetPingTime(), 0u);
        EXPECT_EQ(access.GetSoundVelocity(), 0.0);
        EXPECT_EQ(access.GetThreshold(2), 0.0);
        EXPECT_EQ(access.GetBeamAngle(), 0.0);
        EXPECT_FALSE(access.IsSlopeEnabled());
        EXPECT_FALSE(access.GetSlopeHistoryValue(0, value));
        EXPECT_EQ(access.GetSlopeDistance(0, 1), 0.0);
        // The flags start true, so the test proves that GetTrawl clears them rather than leaving
        // them as they were.
        bool depthValid = true, openingValid = true;
        double trawl = -1.0, opening = -1.0;
        access.GetTrawl(depthValid, trawl, openingValid, opening);
        EXPECT_FALSE(depthValid);
        EXPECT_FALSE(openingValid);
        // These setters have no channel to reach; the test only requires that each one returns.
        access.SetThreshold(2, -40.0);
        access.SetSlopeHistorySize(100);
        access.UpdateSlopeValidity(true);
        std::vector<std::int16_t> samples;
        EXPECT_FALSE(access.GetSecondSide("Starboard", samples)) << "no table";
    }
}

// Each call takes the document's channel as it is then: a frame that hands
// its document another channel is read from the next call on.
TEST(EchogramViewChannelAccess, FollowsTheChannelTheDocumentHasNow)
{
    CTestDisplayContext program;
    CEchogramDoc doc(program.Context());
    CChannel::Construction cc;
    cc.SourceName = "T38";
    auto first = std::make_unique<CChannel>(cc);
    auto second = std::make_unique<CChannel>(cc);
    CEchogramViewChannelAccess access(&doc, nullptr);

    // Only the first channel is attached while the thresholds are set; the second is given a skip
    // of 1 beforehand, so the switch shows through IsSkipping.
    doc.SetChannel(first.get());
    second->SetSkip(1);
    struct Level
    {
        int selector;
        double level;
    };
    // Selectors 0 to 4 each get a different level, so a write that landed on the wrong selector
    // would fail when it is read back from the channel itself.
    for (const Level& l : {Level{1, -30.0}, Level{2, -61.0}, Level{3, -45.0}, Level{4, -50.0}, Level{0, -70.0}}) {
        access.SetThreshold(l.selector, l.level);
        EXPECT_EQ(first->GetValueBySelector(l.selector), l.level) << "selector " << l.selector;
        EXPECT_EQ(access.GetThreshold(l.selector), l.level) << "selector " << l.selector;
    }
    EXPECT_FALSE(access.IsSkipping());

    doc.SetChannel(second.get());
    EXPECT_TRUE(access.IsSkipping()) << "the second channel skips";
    // The second channel never received -61, so a different reading shows that access no longer
    // reaches the first channel.
    EXPECT_NE(access.GetThreshold(2), -61.0) << "its own colour scale";
    doc.SetChannel(nullptr);
    EXPECT_FALSE(access.IsSkipping());
}

// The other side of a side-looking echogram, as the external depth table
// holds it: two samples a word, the low half first.
TEST(EchogramViewChannelAccess, SecondSideComesFromTheTableUnderItsName)
{
    CExternalDepth table;
    // The name set here is the key that GetSecondSide searches for later.
    ASSERT_EQ(table.SetSourceName(0, "Starboard"), 1);
    std::array<std::uint32_t, CExternalDepth::kBlockWords> block{};
    block[0] = 0xDCD8FCAEu;  // -850, then -9000
    ASSERT_EQ(table.SetSourceBlock("Starboard", block.data()), 1);
    // There is no document, so only the table path is exercised.
    CEchogramViewChannelAccess access(nullptr, &table);

    std::vector<std::int16_t> samples;
    ASSERT_TRUE(access.GetSecondSide("Starboard", samples));
    ASSERT_GE(samples.size(), 2u);
    EXPECT_EQ(samples[0], -850);
    EXPECT_EQ(samples[1], -9000);
    samples.clear();
    // An unknown name reports failure and leaves the cleared vector empty.
    EXPECT_FALSE(access.GetSecondSide("Port", samples)) << "no entry of that name";
    EXPECT_TRUE(samples.empty());
}
