// The simulated card's blocks as its clock runs: counters, pings, the scene
// and faults that wait for their ping. Time is stepped by the tests.
#include "sim/dru/DruCard.h"
#include "sim/dru/DruBlockEncoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using Clock = CDruCard::Clock;
using Block = std::vector<BYTE>;

WORD Word(const Block& block, std::size_t i)
{
    return static_cast<WORD>(block[2 * i] | block[2 * i + 1] << 8);
}

WORD Counter(const Block& block)
{
    return Word(block, 301) & 0x3FFF;
}

// A card started at t0, whose clock the test moves on in block periods.
class SteppedCard
{
public:
    explicit SteppedCard(CDruCard::Settings settings = {}) : m_card(settings), m_period(settings.blockPeriodUs)
    {
        Command({CDruCard::kStart});
    }
    CDruCard& Card() { return m_card; }
    // Moves the clock to t0 + periods block periods.
    void At(double periods) { m_now = m_t0 + std::chrono::duration_cast<Clock::duration>(m_period * periods); }
    DWORD Command(CDruCard::CommandBytes command) { return m_card.Execute(command, m_now); }
    std::vector<Block> Take(std::size_t n)
    {
        std::vector<BYTE> bytes;
        if (!m_card.TakeBlocks(n, m_now, bytes))
            return {};
        std::vector<Block> blocks;
        for (std::size_t i = 0; i < n; ++i)
            blocks.emplace_back(bytes.begin() + 604 * i, bytes.begin() + 604 * (i + 1));
        return blocks;
    }

private:
    CDruCard m_card;
    std::chrono::duration<double, std::micro> m_period;
    Clock::time_point m_t0 = Clock::now();
    Clock::time_point m_now = m_t0;
};

TEST(DruCard, CountersRunOnAndAnOverrunLosesTheOldestBlocks)
{
    SteppedCard card;
    card.At(3.5);
    const std::vector<Block> first = card.Take(3);
    ASSERT_EQ(first.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Word(first[i], 301), 0x4001 + i);
    EXPECT_TRUE(card.Take(1).empty());

    // Nobody reads for 16400 blocks: the queue keeps the last 64, numbered
    // 16340 to 16403 since the start, whose counters go round past 16383.
    card.At(3.5 + 16400);
    EXPECT_TRUE(card.Take(65).empty());
    const std::vector<Block> kept = card.Take(64);
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(Counter(kept.front()), 16340);
    EXPECT_EQ(Counter(kept[43]), 16383);
    EXPECT_EQ(Counter(kept[44]), 1);
    EXPECT_EQ(Counter(kept.back()), 20);
    EXPECT_EQ(card.Card().GetBlocksDropped(), 16400u - 64);
    EXPECT_EQ(card.Card().GetBlocksOverrun(), 16400u - 64);
    EXPECT_EQ(card.Card().GetBlocksSent(), 67u);

    // A stop takes what was queued; a start counts from 1 again.
    card.At(3.5 + 16402);
    EXPECT_EQ(card.Command({CDruCard::kStop}), 0u);
    EXPECT_EQ(card.Card().GetQueued(), 0u);
    EXPECT_EQ(card.Card().GetBlocksOverrun(), 16400u - 64) << "a stop's blocks leave no gap in the counters";
    card.At(3.5 + 16410);
    EXPECT_TRUE(card.Take(1).empty());
    EXPECT_EQ(card.Command({CDruCard::kStart}), 0u);
    card.At(3.5 + 16411);
    const std::vector<Block> restarted = card.Take(1);
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_EQ(Counter(restarted[0]), 1);
}

TEST(DruCard, ATriggerStartsAPingInTheNextBlockWithTheBottomWhereTheSceneHasIt)
{
    CDruCard::Settings settings;
    settings.startSample = 7;
    settings.bottomSampleHigh = 300;
    settings.bottomSampleLow = 70;
    SteppedCard card(settings);
    card.Card().SetStatus1(0x02);
    card.At(1.5);
    EXPECT_EQ(card.Command({CDruCard::kTriggerFlagged}), 0u);
    card.At(5);
    const std::vector<Block> blocks = card.Take(5);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(card.Card().GetLastTrigger(), 3);
    EXPECT_EQ(card.Card().GetPings(), 1u);

    // Block 1 was complete before the trigger; the ping's first is block 2,
    // its start on high-frequency sample 7 (word 8) and nowhere else.
    const WORD counters[] = {1, 0, 1, 2, 3};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_EQ(Word(blocks[b], 301), 0x4000 | counters[b]) << b;
        for (std::size_t i = 0; i < 300; ++i) {
            if (i != 150) {
                EXPECT_EQ((Word(blocks[b], i) & 0x8000) != 0, b == 1 && i == 8) << b << " " << i;
            }
        }
        EXPECT_EQ(Word(blocks[b], 150), 0x02);
        const WORD aux[6] = {0, 0, 1024, 2048, 3072, 2048};
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(Word(blocks[b], 25 * k + 24), aux[k]) << k;
            EXPECT_EQ(Word(blocks[b], 151 + 25 * k + 24), aux[k]) << k;
        }
    }

    // The ping's samples: high from sample 7 of block 2, low from the first
    // low-frequency word after it (word 9: low sample 1).
    std::vector<WORD> high;
    std::vector<WORD> low;
    for (std::size_t b = 1; b < blocks.size(); ++b) {
        for (std::size_t i = b == 1 ? 7 : 0; i < CDruBlockEncoder::kHighSamples; ++i)
            high.push_back(Word(blocks[b], CDruBlockEncoder::HighWord(i)) & 0x0FFF);
        for (std::size_t j = b == 1 ? 1 : 0; j < CDruBlockEncoder::kLowSamples; ++j)
            low.push_back(Word(blocks[b], CDruBlockEncoder::LowWord(j)) & 0x0FFF);
    }
    struct Channel
    {
        const char* name;
        const std::vector<WORD>& samples;
        unsigned bottom;
        std::size_t held;  // samples the echo holds: twice the pulse of 0.256 ms before any configure
        std::size_t fade;  // samples after which the echo is below half
    };
    const Channel channels[] = {{"high", high, card.Card().BottomSample(true), 102, 25},
                                {"low", low, card.Card().BottomSample(false), 20, 5}};
    EXPECT_EQ(channels[0].bottom, 300u);
    EXPECT_EQ(channels[1].bottom, 70u);
    for (const Channel& c : channels) {
        const std::size_t end = c.bottom + c.held;
        ASSERT_GT(c.samples.size(), end + 8 * c.fade) << c.name;
        for (std::size_t i = 0; i < c.bottom; ++i)
            ASSERT_NEAR(c.samples[i], 300, 16) << c.name << " " << i;
        EXPECT_GT(c.samples[c.bottom], 3900) << c.name;
        EXPECT_GT(c.samples[end - 1], 3900) << c.name;
        EXPECT_GT(c.samples[end + 1], c.samples[end + c.fade]) << c.name;
        EXPECT_LT(c.samples[end + c.fade], 2000) << c.name;
        EXPECT_GT(c.samples[end + c.fade], 1000) << c.name;
        EXPECT_NEAR(c.samples[end + 8 * c.fade], 300, 20) << c.name;
    }
}

TEST(DruCard, TheConfigurationShapesTheEcho)
{
    struct Case
    {
        const char* legend;
        std::optional<CDruCard::CommandBytes> configure;
        double high;  // the echo's height above the noise, of its full height
        double low;
    };
    const Case cases[] = {
        {"before any configure", std::nullopt, 1.0, 1.0},
        {"high counts at their top", CDruCard::CommandBytes{8, 36, 35, 3, 188, 187, 12}, 1.0, 1.0},
        {"half and a quarter", CDruCard::CommandBytes{8, 37, 18, 3, 189, 47, 12}, 0.5, 0.25},
        {"high frequency passive", CDruCard::CommandBytes{8, 36, 35, 0, 188, 187, 12}, 0.0, 1.0},
        {"low frequency passive", CDruCard::CommandBytes{8, 36, 35, 3, 188, 187, 0}, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        CDruCard::Settings settings;
        settings.bottomSampleHigh = 10;
        settings.bottomSampleLow = 2;
        SteppedCard card(settings);
        if (c.configure) {
            EXPECT_EQ(card.Command(*c.configure), 0u);
        }
        EXPECT_EQ(card.Command({CDruCard::kTrigger}), 0u);
        card.At(1);
        const std::vector<Block> blocks = card.Take(1);
        ASSERT_EQ(blocks.size(), 1u) << c.legend;
        EXPECT_EQ(Counter(blocks[0]), 0) << c.legend;
        // The first low-frequency word follows high sample 3: low sample 0
        // is the ping's first.
        const int high = Word(blocks[0], CDruBlockEncoder::HighWord(10)) & 0x0FFF;
        const int low = Word(blocks[0], CDruBlockEncoder::LowWord(2));
        EXPECT_NEAR(high, 300 + 3700 * c.high, 20) << c.legend;
        EXPECT_NEAR(low, 300 + 3700 * c.low, 20) << c.legend;
        if (c.configure) {
            const std::array<BYTE, 6> bytes{(*c.configure)[1], (*c.configure)[2], (*c.configure)[3],
                                            (*c.configure)[4], (*c.configure)[5], (*c.configure)[6]};
            EXPECT_EQ(card.Card().GetConfiguration(), bytes) << c.legend;
        }
    }
}

TEST(DruCard, AFaultForALaterPingWaitsForIt)
{
    SteppedCard card;
    card.Card().SetFault(CDruCard::Fault::CounterJump, 2);
    card.Card().SetFault(CDruCard::Fault::HardwareError, 2);
    std::vector<WORD> counters;
    for (int ping = 0; ping < 2; ++ping) {
        EXPECT_EQ(card.Card().Status8(), 0x03) << ping;
        EXPECT_EQ(card.Command({CDruCard::kTrigger}), 0u);
        card.At(3 * ping + 3);
        for (const Block& b : card.Take(3))
            counters.push_back(Counter(b));
    }
    EXPECT_EQ(counters, (std::vector<WORD>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(card.Card().Status8() & 0x03, 0x01);
}

}  // namespace
