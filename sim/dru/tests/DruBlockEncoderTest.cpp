// The card's sample blocks, word by word, against positions worked out by
// hand from the block's layout.
#include "sim/dru/DruBlockEncoder.h"

#include <gtest/gtest.h>

namespace {

using Block = CDruBlockEncoder::Block;

// Reads word i of the block as two bytes, low byte first, so bytes 0x07 and 0x81 give 0x8107.
WORD Word(const Block& block, std::size_t i)
{
    return static_cast<WORD>(block[2 * i] | block[2 * i + 1] << 8);
}

// What a reader of the blocks checks before it takes anything from one.
bool WellFormed(const Block& block)
{
    // Each half is 150 sample words and then one special word: words 0–149 are followed by word
    // 150, and words 151–300 by word 301. A sample word may go past 12 bits only through bit 15,
    // so 0x8107 passes and 0x1107 fails.
    for (std::size_t half = 0; half < 2; ++half) {
        for (std::size_t i = 0; i < 150; ++i) {
            const WORD w = Word(block, half * 151 + i);
            if (w > 4095 && (w & 0x7000) != 0)
                return false;
        }
    }
    // Word 150 must fit in its low byte, and word 301 must carry 01 in its top two bits, as 0x5234
    // does.
    return (Word(block, 150) & 0xFF00) == 0 && Word(block, 301) >> 14 == 1;
}

TEST(DruBlockEncoder, EveryWordSitsWhereTheLayoutPutsIt)
{
    // Every source gets values of its own, so a word's value names where it came from. The table
    // below implies groups of 25 words: 20 high samples with a low sample after each four, then
    // one auxiliary word. There are six groups to a half.
    CDruBlockEncoder::Content content;
    for (std::size_t i = 0; i < content.high.size(); ++i)
        content.high[i] = static_cast<WORD>(0x100 + i);
    for (std::size_t j = 0; j < content.low.size(); ++j)
        content.low[j] = static_cast<WORD>(0x800 + j);
    for (std::size_t k = 0; k < 6; ++k)
        content.aux[k] = {static_cast<WORD>(0xA00 + 0x10 * k), static_cast<WORD>(0xA01 + 0x10 * k)};
    content.status1 = 0xA5;
    content.counter = 0x1234;
    // Start sample 7 puts bit 15 on high 7, which lands at word 8 because low 0 took word 4.
    content.startSample = 7;
    const Block block = CDruBlockEncoder::Encode(content);

    struct Expected
    {
        std::size_t word;
        WORD value;
        const char* what;
    };
    const Expected expected[] = {
        {0, 0x100, "high 0"},
        {3, 0x103, "high 3"},
        {4, 0x800, "low 0"},
        {5, 0x104, "high 4"},
        {8, 0x8107, "high 7, the ping's first"},
        {9, 0x801, "low 1"},
        {19, 0x803, "low 3"},
        {23, 0x113, "high 19"},
        {24, 0xA00, "stream 0, first half"},
        {25, 0x114, "high 20: group 1"},
        {29, 0x804, "low 4"},
        {148, 0x177, "high 119"},
        {149, 0xA50, "stream 5, first half"},
        {150, 0x00A5, "status word 1"},
        {151, 0x178, "high 120: second half"},
        {155, 0x818, "low 24"},
        {175, 0xA01, "stream 0, second half"},
        {295, 0x82F, "low 47"},
        {299, 0x1EF, "high 239"},
        {300, 0xA51, "stream 5, second half"},
        {301, 0x5234, "ping counter under its mark"},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(Word(block, e.word), e.value) << e.what;
    // Little-endian, and the start bit on one word only.
    EXPECT_EQ(block[16], 0x07);
    // Word 8 is 0x8107, stored as 0x07 then 0x81, with the start bit in the upper byte.
    EXPECT_EQ(block[17], 0x81);
    int starts = 0;
    for (std::size_t i = 0; i < CDruBlockEncoder::kWords; ++i)
        starts += i != 150 && i != 301 && (Word(block, i) & 0x8000) != 0;
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(WellFormed(block));
}

TEST(DruBlockEncoder, WordsTooWideForTheFormatAreCutToIt)
{
    CDruBlockEncoder::Content content;
    content.high.fill(0xFFFF);
    content.low.fill(0xFFFF);
    for (auto& stream : content.aux)
        stream.fill(0xFFFF);
    content.status1 = 0xFF;
    content.counter = 0xFFFF;
    content.startSample = 239;
    const Block block = CDruBlockEncoder::Encode(content);
    EXPECT_TRUE(WellFormed(block));
    // 0xFFFF is cut to the 12-bit sample range, 0x0FFF.
    EXPECT_EQ(Word(block, 0), 0x0FFF);
    EXPECT_EQ(Word(block, 299), 0x8FFF);
    // The counter keeps only 14 bits, 0x3FFF, under the 0x4000 mark.
    EXPECT_EQ(Word(block, 301), 0x7FFF);
}

TEST(DruBlockEncoder, ASpoiledBlockFailsTheReadersCheck)
{
    const CDruBlockEncoder::Flaw flaws[] = {CDruBlockEncoder::Flaw::NoCounterMark,
                                            CDruBlockEncoder::Flaw::StatusHighByte, CDruBlockEncoder::Flaw::SampleBits};
    CDruBlockEncoder::Content content;
    content.counter = 5;
    for (const auto flaw : flaws) {
        Block block = CDruBlockEncoder::Encode(content);
        CDruBlockEncoder::Spoil(block, flaw);
        // Each flaw on its own must be enough to fail the check.
        EXPECT_FALSE(WellFormed(block)) << static_cast<int>(flaw);
    }
    Block block = CDruBlockEncoder::Encode(content);
    CDruBlockEncoder::Spoil(block, CDruBlockEncoder::Flaw::NoCounterMark);
    // Without its mark, word 301 holds the bare counter.
    EXPECT_EQ(Word(block, 301), 5);
}

}  // namespace
