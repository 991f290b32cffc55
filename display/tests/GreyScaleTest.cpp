/*
 * Tests GreyScale::FromBackground, which turns a background grey and a text grey into a list of
 * grey levels, or into no list at all for backgrounds between 1 and 200. One test takes every
 * palette's own background and text and checks that the levels run one way. Another compares whole
 * lists for chosen inputs. The last checks the edges of the range that has no ramp.
 */
#include "display/GreyScale.h"
#include "display/PaletteControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The levels become a vector of int so EXPECT_EQ can compare them with the expected list and print
// both on failure.
std::vector<int> AsInts(const GreyScale::Levels& levels)
{
    return {levels.begin(), levels.end()};
}

// Weak and strong echoes must stay apart: with every palette's own
// background and text the greys run one way only, from the background on.
TEST(GreyScaleTest, GreyRampOfEveryPaletteRunsInOrder)
{
    CPaletteControl palettes;
    for (int p = 0; p < CPaletteControl::kPaletteCount; ++p) {
        SCOPED_TRACE(p);
        COLORREF background = 0;
        COLORREF text = 0;
        ASSERT_TRUE(palettes.GetEntryColour(p, PALETTEINDEX(CPaletteControl::kBackgroundIndex), &background));
        ASSERT_TRUE(palettes.GetEntryColour(p, PALETTEINDEX(CPaletteControl::kTextIndex), &text));
        // Only the red component of each palette colour is passed in.
        const auto levels = GreyScale::FromBackground(GetRValue(background), GetRValue(text));
        ASSERT_TRUE(levels);
        // A background whose red is above 200 must give falling levels; any other must give rising
        // ones.
        const bool light = GetRValue(background) > 200;
        for (std::size_t k = 1; k < levels->size(); ++k) {
            if (light)
                EXPECT_LE((*levels)[k], (*levels)[k - 1]) << k;
            else
                EXPECT_GE((*levels)[k], (*levels)[k - 1]) << k;
        }
    }
}

TEST(GreyScaleTest, GreyRampStepsFromTheBaseAndStopsAtBlackOrWhite)
{
    struct Case
    {
        int background;
        int text;
        std::vector<int> levels;
    };
    // Each case lists all twelve levels. From 0 towards 255 the step is 36, so the seventh level
    // reaches 255 and the rest stay there. From 255 towards 3 the sixth level is 39, the seventh
    // is 3 and the rest are 0.
    const Case cases[] = {
        {0, 70, {13, 23, 33, 43, 53, 63, 73, 83, 93, 103, 113, 123}},
        {0, 255, {39, 75, 111, 147, 183, 219, 255, 255, 255, 255, 255, 255}},
        {255, 3, {219, 183, 147, 111, 75, 39, 3, 0, 0, 0, 0, 0}},  // the start-up palette
        {255, 255, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {201, 0, {227, 199, 171, 143, 115, 87, 59, 31, 3, 0, 0, 0}},  // step -28 truncated towards zero
        {0, 6, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.background << " " << c.text);
        const auto levels =
            GreyScale::FromBackground(static_cast<std::uint8_t>(c.background), static_cast<std::uint8_t>(c.text));
        ASSERT_TRUE(levels);
        EXPECT_EQ(AsInts(*levels), c.levels);
    }
}

// 1 and 200 are the two ends of the backgrounds with no ramp; 0 and 201, just outside them, still
// give one.
TEST(GreyScaleTest, GreyBackgroundHasNoRamp)
{
    EXPECT_FALSE(GreyScale::FromBackground(1, 0));
    EXPECT_FALSE(GreyScale::FromBackground(200, 255));
    EXPECT_TRUE(GreyScale::FromBackground(0, 0));
    EXPECT_TRUE(GreyScale::FromBackground(201, 0));
}

}  // namespace
