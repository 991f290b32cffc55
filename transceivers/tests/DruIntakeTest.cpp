// The ISA card's blocks through the card thread's intake, made by the card
// simulator's own encoder: the decoder against it, and the ping found by
// its counter, handed to the two channels, given up when late, and the
// counters, status word and auxiliary streams read on the way.
#include "transceivers/DruIntake.h"

#include "engine/Channel.h"
#include "engine/ChannelInput.h"
#include "sim/dru/DruBlockEncoder.h"
#include "transceivers/DruBlock.h"
#include "transceivers/DruPowerTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Content = CDruBlockEncoder::Content;

// The word of a ping's sample i, different for every channel and sample.
WORD HighWord(std::size_t i)
{
    // Kept within 12 bits by the modulus, so every value is a word the card can carry; sample 3,
    // for example, gives 3 × 7 + 1 = 22.
    return static_cast<WORD>((i * 7 + 1) % 4096);
}
WORD LowWord(std::size_t i)
{
    // Sample 3 gives 3 × 13 + 5 = 44; the low-frequency words step differently from the high ones,
    // so a mix-up between the two shows.
    return static_cast<WORD>((i * 13 + 5) % 4096);
}

std::int16_t DefaultPower(WORD w)
{
    // The power the default translation table gives for a word; the tests compare decoded and
    // delivered powers against it.
    return CDruPowerTable::Default()[w];
}

// Blocks as the card streams them: counted on from a counter, a ping
// starting in the first block when asked, its samples numbered from the
// start word on.
class CStream
{
public:
    // The counter the next non-start block carries; tests may set it before Add to force a
    // particular count.
    WORD counter = 100;
    // Only its low byte reaches a block, through the cast in Add.
    WORD status1 = 0;
    std::size_t high = 0;  // the ping's next high-frequency sample
    // The ping's next low-frequency sample, numbered like high.
    std::size_t low = 0;
    // Set by a start block and never cleared, so every later block carries ping samples from its
    // first one on.
    bool inPing = false;

    // Appends one block; startSample: the ping starts at that high-frequency
    // sample of the block.
    void Add(std::vector<BYTE>& out, std::size_t startSample = CDruBlockEncoder::kNoStart)
    {
        Content c;
        c.status1 = static_cast<BYTE>(status1);
        // The thermistor and motion expectations in the counters test rest on these fixed
        // auxiliary words; changing them changes those numbers.
        c.aux[5] = {2048, 2048};
        c.aux[2] = {1024, 1024};
        c.aux[3] = {2048, 2048};
        c.aux[4] = {3072, 3072};
        // A start block carries counter 0, the card's ping-start mark, and numbers the ping's
        // samples from 0 again.
        if (startSample != CDruBlockEncoder::kNoStart) {
            c.startSample = startSample;
            c.counter = 0;
            inPing = true;
            high = low = 0;
        } else {
            c.counter = counter;
        }
        // The start sample's word position within the block; low-frequency samples are compared
        // against it too, so only those lying at or after the start belong to the ping. Without a
        // start, 0 makes every sample count once a ping is on.
        const std::size_t startWord =
            startSample != CDruBlockEncoder::kNoStart ? CDruBlockEncoder::HighWord(startSample) : 0;
        for (std::size_t i = 0; i < CDruBlockEncoder::kHighSamples; ++i) {
            const bool ours = inPing && CDruBlockEncoder::HighWord(i) >= startWord;
            // 300 fills the samples that are not the ping's, so they cannot pass for ping words.
            c.high[i] = ours ? HighWord(high++) : 300;
        }
        for (std::size_t j = 0; j < CDruBlockEncoder::kLowSamples; ++j) {
            const bool ours = inPing && CDruBlockEncoder::LowWord(j) >= startWord;
            c.low[j] = ours ? LowWord(low++) : 300;
        }
        // After kMaxCounter the count goes on at 1, skipping 0, which only marks a start; after a
        // start block (counter 0) the next block carries 1.
        counter = c.counter >= CDruBlockEncoder::kMaxCounter ? 1 : static_cast<WORD>(c.counter + 1);
        const auto block = CDruBlockEncoder::Encode(c);
        out.insert(out.end(), block.begin(), block.end());
    }
};

// Whole blocks only: integer division drops any trailing partial block.
int Blocks(const std::vector<BYTE>& data)
{
    return static_cast<int>(data.size() / CDruBlock::kBytes);
}

std::unique_ptr<CChannel> MakeChannel(double frequency)
{
    CChannel::Construction c;
    c.Frequency = frequency;
    c.Parameters.SampleDistance = 0.01;
    c.Parameters.SampleInterval = 0.00001;
    return std::make_unique<CChannel>(c);
}

struct Card
{
    // The intake's two slots take different channels, so a sample sent to the wrong one shows in
    // the other's power.
    std::unique_ptr<CChannel> low = MakeChannel(38000.0);
    std::unique_ptr<CChannel> high = MakeChannel(200000.0);
    CDruIntake intake;
    CStream stream;
    // Installation hands the intake the channels it delivers completed pings to; both tests that
    // check power need it.
    Card()
    {
        intake.Install(CDruIntake::kLow, low.get());
        intake.Install(CDruIntake::kHigh, high.get());
    }
    // Defaults: read time 1000 and not overdue, so a block is never given up unless a test asks.
    CDruIntake::Report Take(const std::vector<BYTE>& data, std::uint64_t now = 1000, bool overdue = false)
    {
        return intake.TakeBlocks(data.data(), Blocks(data), now, overdue);
    }
    std::vector<std::int16_t> Power(CChannel& channel)
    {
        // Adds a ping before copying the parameters; the Power copied afterwards is what the tests
        // compare with the words sent.
        channel.AddPing(1);
        CChannel::ParameterCopy copy;
        channel.GetChannelParameters(copy);
        return copy.Power;
    }
};

}  // namespace

TEST(DruBlock, DecodesTheSimulatorsBlocks)
{
    Content c;
    for (std::size_t i = 0; i < c.high.size(); ++i)
        c.high[i] = HighWord(i);
    for (std::size_t j = 0; j < c.low.size(); ++j)
        c.low[j] = LowWord(j);
    for (std::size_t k = 0; k < c.aux.size(); ++k)
        c.aux[k] = {static_cast<WORD>(100 + k), static_cast<WORD>(200 + k)};
    c.status1 = 0xA5;
    // The top count; the last check below shows the count goes on at 1 after it.
    c.counter = 16383;
    // An identity table for the low channel, so each low power equals its raw word and proves the
    // low channel uses its own table, not the default.
    CDruBlock::Table lowTable{};
    for (std::size_t w = 0; w < lowTable.size(); ++w)
        lowTable[w] = static_cast<std::int16_t>(w);
    CDruBlock b;
    ASSERT_TRUE(CDruBlock::Decode(CDruBlockEncoder::Encode(c).data(), CDruPowerTable::Default(), lowTable, b));
    ASSERT_EQ(b.highCount, 240);
    ASSERT_EQ(b.lowCount, 48);
    for (std::size_t i = 0; i < 240; ++i) {
        ASSERT_EQ(b.highPower[i], DefaultPower(HighWord(i))) << i;
        // Raw words are centred on 2048 and scaled by 16: word 1 gives (1 − 2048) × 16 = −32752.
        ASSERT_EQ(b.highRaw[i], (HighWord(i) - 2048) * 16) << i;
    }
    for (std::size_t j = 0; j < 48; ++j)
        ASSERT_EQ(b.lowPower[j], LowWord(j)) << "the low channel's own table, sample " << j;
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(b.auxCount[k], 2);
        EXPECT_EQ(b.aux[k][0], 100 + k);
        EXPECT_EQ(b.aux[k][1], 200 + k);
    }
    EXPECT_EQ(b.status1, 0xA5);
    EXPECT_EQ(b.pingCounter, 16383);
    EXPECT_FALSE(b.pingStart);
    EXPECT_EQ(CDruBlock::NextCounter(16383), 1) << "0 marks a ping's start, never a count";

    // A ping starting in the middle of the block: what came before is dropped.
    c.startSample = 101;
    c.counter = 0;
    ASSERT_TRUE(
        CDruBlock::Decode(CDruBlockEncoder::Encode(c).data(), CDruPowerTable::Default(), CDruPowerTable::Default(), b));
    EXPECT_TRUE(b.pingStart);
    EXPECT_EQ(b.pingCounter, 0);
    EXPECT_EQ(b.highCount, 240 - 101);
    EXPECT_EQ(b.highPower[0], DefaultPower(HighWord(101)));
    EXPECT_GT(b.lowCount, 0);
    EXPECT_LT(b.lowCount, 48);
    // Whatever the low count, the block's last low sample (index 47) is the last kept.
    EXPECT_EQ(b.lowPower[static_cast<std::size_t>(b.lowCount - 1)], DefaultPower(LowWord(47)));

    // Each flaw alone must make Decode fail.
    for (const auto flaw : {CDruBlockEncoder::Flaw::NoCounterMark, CDruBlockEncoder::Flaw::StatusHighByte,
                            CDruBlockEncoder::Flaw::SampleBits}) {
        auto block = CDruBlockEncoder::Encode(c);
        CDruBlockEncoder::Spoil(block, flaw);
        EXPECT_FALSE(CDruBlock::Decode(block.data(), CDruPowerTable::Default(), CDruPowerTable::Default(), b))
            << static_cast<int>(flaw);
    }
}

TEST(DruIntake, APingOfTwoChannelsIsWholeOnce)
{
    Card card;
    // 100 low-frequency and 500 high-frequency samples are asked for; the intake reads two blocks
    // at a time.
    card.intake.Arm({100, 500});
    EXPECT_EQ(card.intake.BlocksToRead(), 2);
    std::vector<BYTE> before;
    card.stream.Add(before);
    card.stream.Add(before);
    CDruIntake::Report r = card.Take(before);
    EXPECT_FALSE(r.complete || r.started) << "blocks before the ping are not the ping";
    EXPECT_EQ(r.unexpectedCounters, 0);

    // The ping starts half way into a block; 500 high-frequency samples
    // take three blocks, 100 low-frequency ones three as well.
    std::vector<BYTE> ping;
    // Starting at sample 120 leaves 120 high samples in the first block; with 240 in each later
    // block, 120 + 240 + 240 = 600 ≥ 500 after the third. About 24 low samples in the first and 48
    // in each later one give 120 ≥ 100 by the third as well.
    card.stream.Add(ping, 120);
    card.stream.Add(ping);
    r = card.Take(ping, 2000);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.complete);
    std::vector<BYTE> rest;
    card.stream.Add(rest);
    card.stream.Add(rest);
    r = card.Take(rest, 3000);
    EXPECT_TRUE(r.complete);
    EXPECT_FALSE(r.started) << "told once, in the read it started in";
    // Reported with the read that completes the ping, though the ping started in an earlier read.
    EXPECT_EQ(r.pingTime, 2000u) << "the time of the read the ping started in";
    EXPECT_FALSE(card.intake.Busy());

    const std::vector<std::int16_t> high = card.Power(*card.high);
    ASSERT_EQ(high.size(), 500u);
    for (std::size_t i = 0; i < high.size(); ++i)
        ASSERT_EQ(high[i], DefaultPower(HighWord(i))) << i;
    const std::vector<std::int16_t> low = card.Power(*card.low);
    ASSERT_EQ(low.size(), 100u);
    for (std::size_t j = 0; j < low.size(); ++j)
        ASSERT_EQ(low[j], DefaultPower(LowWord(j))) << j;

    // More blocks of the same ping after it was whole: nothing more.
    std::vector<BYTE> after;
    // A further block without a start mark after completion.
    card.stream.Add(after);
    EXPECT_FALSE(card.Take(after).complete);
}

TEST(DruIntake, ALatePingIsGivenUpAndItsStartIgnored)
{
    Card card;
    card.intake.Arm({10, 10});
    std::vector<BYTE> noise;
    card.stream.Add(noise);
    // Not overdue: a block with no ping start only passes.
    EXPECT_FALSE(card.Take(noise, 1000, false).lost) << "within its time a block before the ping only passes";
    noise.clear();
    card.stream.Add(noise);
    card.stream.Add(noise);
    // Overdue: the first of the two blocks gives the ping up, and the second is not taken.
    const CDruIntake::Report r = card.Take(noise, 2000, true);
    EXPECT_TRUE(r.lost);
    EXPECT_FALSE(card.intake.Busy());
    EXPECT_EQ(card.intake.GetBlocksTaken(), 2u) << "the read ends at the block that gave the ping up";

    std::vector<BYTE> late;
    // A ping start after the ping was given up.
    card.stream.Add(late, 0);
    const CDruIntake::Report again = card.Take(late);
    EXPECT_FALSE(again.started || again.complete) << "a ping given up does not come back";
    EXPECT_FALSE(card.intake.Clear()) << "nothing was waiting";
}

TEST(DruIntake, CountersStatusWordAndAuxiliaryStreams)
{
    Card card;
    struct Step
    {
        WORD counter;
        int unexpected;
    };
    // Counted on from whatever comes first; 0 starts again from 1; after
    // 16383 comes 1.
    const Step steps[] = {{500, 0}, {501, 0}, {503, 1}, {504, 0}, {16383, 1}, {1, 0}, {0, 0}, {1, 0}, {7, 1}};
    for (const Step& s : steps) {
        std::vector<BYTE> data;
        card.stream.counter = s.counter;
        // Counter 0 can only be sent as a start block.
        if (s.counter == 0)
            card.stream.Add(data, 0);
        else
            card.stream.Add(data);
        EXPECT_EQ(card.Take(data).unexpectedCounters, s.unexpected) << "counter " << s.counter;
    }
    // Forgets the last counter, so the next block is taken as the new base.
    card.intake.ResetCounter();
    std::vector<BYTE> data;
    card.stream.counter = 9000;
    card.stream.Add(data);
    EXPECT_EQ(card.Take(data).unexpectedCounters, 0) << "after a restart the counter is taken as it comes";

    // Bit 1 of status word 1 going from clear to set, once.
    struct Raise
    {
        WORD status1;
        bool raised;
    };
    // An intake with no channels installed, used only for the status word.
    CDruIntake fresh;
    CStream stream;
    for (const Raise& s :
         {Raise{2, false}, Raise{0, false}, Raise{2, true}, Raise{3, false}, Raise{1, false}, Raise{2, true}}) {
        std::vector<BYTE> one;
        stream.status1 = s.status1;
        stream.Add(one);
        EXPECT_EQ(fresh.TakeBlocks(one.data(), 1, 1, false).recordRaised, s.raised) << s.status1;
    }

    // The thermistor and motion words of every tenth block.
    std::vector<BYTE> twenty;
    // Twenty blocks give exactly two readings of the streams that come every tenth block.
    for (int i = 0; i < 20; ++i)
        stream.Add(twenty);
    CDruIntake streams;
    const CDruIntake::Report r = streams.TakeBlocks(twenty.data(), 20, 77, false);
    ASSERT_EQ(r.thermistorOhms.size(), 2u);
    EXPECT_DOUBLE_EQ(r.thermistorOhms[0], 12100.0);
    ASSERT_EQ(r.motion.size(), 2u);
    // Each motion reading takes the time of the read that carried it.
    EXPECT_EQ(r.motion[0].time, 77u);
    EXPECT_EQ(r.motion[0].heave, -500);
    EXPECT_EQ(r.motion[0].roll, 0);
    EXPECT_EQ(r.motion[0].pitch, 500);
    // A zero word gives 0 ohms rather than a division result.
    EXPECT_EQ(CDruIntake::ThermistorOhms(0), 0.0);
    EXPECT_EQ(CDruIntake::MotionHundredths(4095), 1000);
}

TEST(DruIntake, ABadBlockEndsTheReadAndTablesAndRawCapture)
{
    Card card;
    // A table that negates each word, so its values cannot be confused with the default table's.
    CDruBlock::Table table{};
    for (std::size_t w = 0; w < table.size(); ++w)
        table[w] = static_cast<std::int16_t>(-static_cast<int>(w));
    card.intake.SetLoadedTable(CDruIntake::kHigh, table);
    EXPECT_TRUE(card.intake.IsCalibrated(CDruIntake::kHigh));
    EXPECT_FALSE(card.intake.IsCalibrated(CDruIntake::kLow));
    // Capture raw high-frequency samples from sample 10 on: 300 − 10 = 290 of them.
    card.intake.SetRawCapture(CDruIntake::kHigh, true, 10);

    card.intake.Arm({20, 300});
    std::vector<BYTE> ping;
    card.stream.Add(ping, 0);
    card.stream.Add(ping);
    // A start at 0 gives 240 + 240 = 480 ≥ 300 high samples and 48 + 48 = 96 ≥ 20 low samples in
    // two blocks.
    ASSERT_TRUE(card.Take(ping).complete);
    const std::vector<std::int16_t> high = card.Power(*card.high);
    ASSERT_EQ(high.size(), 300u);
    EXPECT_EQ(high[5], -HighWord(5)) << "the loaded table";
    ChannelPingRecord record;
    card.high->GetPingRecord(record, 0.0, CChannel::FromTransducer);
    EXPECT_EQ(record.Count, 290) << "the raw samples from sample 10 on";
    EXPECT_EQ(record.Words[0], (HighWord(10) - 2048) * 16);

    card.intake.UseDefaultTable(CDruIntake::kHigh, true);
    EXPECT_FALSE(card.intake.IsCalibrated(CDruIntake::kHigh));
    card.intake.Arm({20, 10});
    std::vector<BYTE> next;
    card.stream.Add(next, 0);
    // A default block spoiled to lack its counter mark, read before a good start block.
    auto bad = CDruBlockEncoder::Encode({});
    CDruBlockEncoder::Spoil(bad, CDruBlockEncoder::Flaw::NoCounterMark);
    std::vector<BYTE> read;
    read.insert(read.end(), bad.begin(), bad.end());
    read.insert(read.end(), next.begin(), next.end());
    const CDruIntake::Report r = card.Take(read);
    EXPECT_TRUE(r.badBlock);
    EXPECT_FALSE(r.complete) << "the blocks after a bad one are dropped";
    // The ping is still waiting, because the good block after the bad one was dropped unread.
    EXPECT_TRUE(card.intake.Busy());
    // The same start block again, now in a read of its own, completes the ping.
    ASSERT_TRUE(card.Take(next).complete);
    EXPECT_EQ(card.Power(*card.high)[5], DefaultPower(HighWord(5))) << "the default table again";
}
