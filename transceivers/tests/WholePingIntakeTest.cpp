#include "transceivers/WholePingIntake.h"

#include "engine/Channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Any address serves where the intake only tells which slots have a
// channel: it calls a channel only to drop what it took of a ping.
CChannel* Installed()
{
    static int channel;
    return reinterpret_cast<CChannel*>(&channel);
}

TEST(WholePingIntake, PingIsWholeOnlyWhenEveryInstalledSlotHasAllItExpected)
{
    CWholePingIntake intake(3);
    intake.Install(0, Installed());
    intake.Install(2, Installed());
    intake.Arm(0, 5);
    intake.Arm(1, 5);  // no channel: stays out of the ping
    intake.Arm(2, 0);  // counts as one sample
    EXPECT_TRUE(intake.Busy());
    EXPECT_FALSE(intake[1].waiting);
    EXPECT_EQ(intake[2].expected, 1u);
    EXPECT_FALSE(intake.Whole());

    intake.Begin(0, 1000);
    intake.Begin(2, 2000);  // the first start is the ping's
    EXPECT_EQ(intake.Room(0, 3), 3u);
    intake.Took(0, 3);
    EXPECT_EQ(intake.Room(0, 3), 2u) << "only what still belongs to the ping";
    intake.Took(0, 2);
    EXPECT_EQ(intake[0].blocks, 2);
    EXPECT_FALSE(intake.Whole()) << "slot 2 has nothing yet";
    intake.Took(2, intake.Room(2, 10));
    EXPECT_TRUE(intake.Whole());
    EXPECT_EQ(intake.Finish(), 1000u);
    EXPECT_FALSE(intake.Busy());
    EXPECT_EQ(intake.Finish(), 0u) << "the start is forgotten with the ping";
}

TEST(WholePingIntake, ClearGivesTheArmedPingUpAndSaysWhetherAnySlotWasBusy)
{
    CWholePingIntake intake(2);
    intake.Install(1, Installed());
    EXPECT_FALSE(intake.Clear()) << "nothing armed";
    intake.Arm(1, 10);
    EXPECT_TRUE(intake.Clear());
    EXPECT_FALSE(intake.Busy());
    intake.Arm(1, 10);
    intake.Begin(1, 5);
    EXPECT_TRUE(intake.Clear());
    EXPECT_FALSE(intake.Whole()) << "a ping given up is never whole";
    EXPECT_EQ(intake.Finish(), 0u);
}

// A ping of two slots, the first taking all it expects (3 samples) and the
// second part of it (2 of 5) or, whole, all of it too; then what becomes of
// it: the next ping each channel closes holds its own samples only, or the
// ping handed on stays whole.
TEST(WholePingIntake, APingNotClosedLeavesNothingOfItInItsChannels)
{
    struct Case
    {
        const char* name;
        bool whole;
        std::function<void(CWholePingIntake&)> then;
        bool kept;  // the ping stays in the channels for their next close
    };
    const Case cases[] = {
        {"given up half way", false, [](CWholePingIntake& in) { in.Clear(); }, false},
        {"armed again half way", false,
         [](CWholePingIntake& in) {
             in.Arm(0, 3);
             in.Arm(1, 5);
         },
         false},
        {"whole, and no one takes it", true, [](CWholePingIntake& in) { in.Drop(); }, false},
        {"whole and handed on, then given up and armed before it is closed", true,
         [](CWholePingIntake& in) {
             in.Clear();
             in.Arm(0, 3);
         },
         true},
    };
    const std::vector<std::int16_t> ping{10, 11, 12, 13, 14};
    const std::vector<std::int16_t> next{-1, -2};
    for (const Case& c : cases) {
        std::unique_ptr<CChannel> channels[2] = {std::make_unique<CChannel>(CChannel::Construction{}),
                                                 std::make_unique<CChannel>(CChannel::Construction{})};
        CWholePingIntake intake(2);
        const std::uint32_t taken[2] = {3, c.whole ? 5u : 2u};
        for (int slot : {0, 1}) {
            intake.Install(slot, channels[slot].get());
            intake.Arm(slot, slot == 0 ? 3 : 5);
            intake.Begin(slot, 1000);
            channels[slot]->AddPowerSamples(ping.data(), static_cast<int>(taken[slot]), 0);
            intake.Took(slot, taken[slot]);
        }
        if (c.whole) {
            ASSERT_TRUE(intake.Whole()) << c.name;
            intake.Finish();
        }
        c.then(intake);
        for (int slot : {0, 1}) {
            CChannel& channel = *channels[slot];
            std::vector<std::int16_t> expected;
            if (c.kept)
                expected.assign(ping.begin(), ping.begin() + taken[slot]);
            expected.insert(expected.end(), next.begin(), next.end());
            channel.AddPowerSamples(next.data(), 2, 0);
            channel.AddPing(1);
            CChannel::ParameterCopy copy;
            channel.GetChannelParameters(copy);
            EXPECT_EQ(copy.Power, expected) << c.name << ", slot " << slot;
        }
    }
}

}  // namespace
