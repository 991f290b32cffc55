#include "transceivers/WholePingIntake.h"

#include <gtest/gtest.h>

namespace {

// Any address serves: the intake never calls a channel, it only tells which
// slots have one.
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

}  // namespace
