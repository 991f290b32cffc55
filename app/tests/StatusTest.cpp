// Status messages and alarms: queues without duplicates, display times,
// event-log records, counters and the second bar.
#include "base/Status.h"
#include "ShellTestSupport.h"
#include "base/tests/ManualStatusTimers.h"

#include <gtest/gtest.h>

#include <map>

using namespace app;
using namespace shelltest;

namespace {

// Keeps every text the status object hands its owner, in order, and counts the pane-change calls.
class RecordingOwner : public IStatusOwner
{
public:
    void ShowStatusText(const std::string& text) override { status.push_back(text); }
    void ShowAlarmText(const std::string& text) override { alarms.push_back(text); }
    void PanesChanged() override { ++changes; }
    std::vector<std::string> status, alarms;
    int changes = 0;
};

// The texts the bar hands on beside itself.
class ForwardedTexts : public IStatusTextSink
{
public:
    void ForwardText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// The status object is declared last because it takes &timers and forwardedLink, which members
// initialise before it in declaration order. env comes first, so the throwing fatal handler and
// the event log file exist before anything is built. The owner is set in the constructor; without
// one nothing is shown (see NoOwnerShowsNothingYet).
class StatusBar : public ::testing::Test
{
protected:
    StatusBar() : status(SounderModel::QY310, &timers, forwardedLink) { status.SetOwner(&owner); }
    // Counts how often text occurs in the event log file. Each search resumes one past the last
    // hit, so overlapping hits count too: "aa" in "aaa" gives 2.
    int Records(const std::string& text) const
    {
        const std::string log = env.EventLog();
        int n = 0;
        for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
            ++n;
        return n;
    }
    ShellEnvironment env;
    ManualStatusTimers timers;
    RecordingOwner owner;
    ForwardedTexts forwardedTexts;
    TFixedLink<IStatusTextSink> forwardedLink{forwardedTexts};
    CStatus status;
};

// Alarms queue in the order they are raised. Only the head is shown and logged at once; the others
// are logged when they reach the head.
TEST_F(StatusBar, AlarmsShowInTurnForTenSecondsEachAndAreRecordedOncePerRaise)
{
    const std::vector<std::string>& forwarded = forwardedTexts.texts;
    status.AddMessage(45066, MESSAGE_TYPE_ALARM);  // Bottom lost
    status.AddMessage(45066, MESSAGE_TYPE_ALARM);  // already queued: no second entry
    status.AddMessage(45067, MESSAGE_TYPE_ALARM);
    status.AddMessage(45068, MESSAGE_TYPE_ALARM);
    EXPECT_EQ(status.AlarmQueue().size(), 3u);
    EXPECT_EQ(owner.alarms, std::vector<std::string>{"Bottom lost"});
    // The second and third alarms have not reached the head yet, so the log holds no record of
    // them.
    EXPECT_EQ(Records("@File:Status @Line:269 @Text:Bottom lost"), 1);
    EXPECT_EQ(Records("Bottom minimum Depth"), 0);

    // A status message meanwhile shows at once, whatever the alarms do.
    status.AddMessage(57685, MESSAGE_TYPE_STATUS);
    EXPECT_EQ(owner.status, std::vector<std::string>{"No valid positions"});

    // Each firing of the alarm-length timer moves to the next queued alarm. After the third firing
    // the queue is empty and the alarm text is blank.
    ASSERT_TRUE(timers.Fire(kAlarmShowMs));
    EXPECT_EQ(status.CurrentAlarmText(), "Bottom minimum Depth");
    ASSERT_TRUE(timers.Fire(kAlarmShowMs));
    EXPECT_EQ(status.CurrentAlarmText(), "Bottom maximum Depth");
    ASSERT_TRUE(timers.Fire(kAlarmShowMs));
    EXPECT_EQ(status.CurrentAlarmText(), "");
    EXPECT_TRUE(status.AlarmQueue().empty());
    EXPECT_EQ(Records("@Text:Bottom minimum Depth"), 1);
    EXPECT_EQ(Records("@Text:Bottom maximum Depth"), 1);
    // A second raise after it left the queue is a new announcement.
    status.AddMessage(45066, MESSAGE_TYPE_ALARM);
    EXPECT_EQ(Records("@Text:Bottom lost"), 2);
    // The forwarded sink gets the alarm text at each raise that is announced, twice here,
    // alongside the log record.
    EXPECT_EQ(std::count(forwarded.begin(), forwarded.end(), "Bottom lost"), 2);
}

// A status message shows for kStatusShowMs, then the pane stays blank for kStatusGapMs before the
// next message.
TEST_F(StatusBar, StatusMessageShowsFiveSecondsThenHalfASecondEmpty)
{
    status.AddMessage(57685, MESSAGE_TYPE_STATUS);
    status.AddMessage(99999, MESSAGE_TYPE_STATUS);  // no text for it
    EXPECT_EQ(status.CurrentStatusText(), "No valid positions");
    // While a message shows, no gap-length timer is running, so firing one finds nothing.
    EXPECT_FALSE(timers.Fire(kStatusGapMs));
    ASSERT_TRUE(timers.Fire(kStatusShowMs));
    EXPECT_EQ(owner.status.back(), "");
    // Both messages stay queued while the blank shows; the head is removed only when the gap ends.
    EXPECT_EQ(status.StatusQueue().size(), 2u);  // the head leaves after the gap
    ASSERT_TRUE(timers.Fire(kStatusGapMs));
    // An id with no text of its own shows as this generic text instead of being dropped.
    EXPECT_EQ(status.CurrentStatusText(), "Unknown Status Message");
    ASSERT_TRUE(timers.Fire(kStatusShowMs));
    ASSERT_TRUE(timers.Fire(kStatusGapMs));
    EXPECT_TRUE(status.StatusQueue().empty());
    // After the last gap no timer is left running, so an empty queue costs nothing.
    EXPECT_TRUE(timers.running.empty());
}

// Replacing beep records the calls instead of sounding. With these flags one alarm raise gives
// exactly one 500 Hz, 1000 ms beep.
TEST_F(StatusBar, AlarmBeepDoesNotWaitAndUnknownTypeIsFatal)
{
    std::vector<std::pair<unsigned, unsigned>> beeps;
    status.beep = [&](unsigned hz, unsigned ms) { beeps.emplace_back(hz, ms); };
    status.SetBeepFlags(false, true);
    status.AddMessage(45066, MESSAGE_TYPE_ALARM);
    EXPECT_EQ(beeps, (std::vector<std::pair<unsigned, unsigned>>{{500, 1000}}));
    // A type that is neither status nor alarm goes to the fatal handler, which ShellEnvironment
    // makes throw FatalReported. Reaching FAIL() therefore means no report was made.
    try {
        status.AddMessage(45066, 2);
        FAIL();
    } catch (const FatalReported& f) {
        EXPECT_NE(f.text.find("File: 'Status'  Line: 214"), std::string::npos);
        EXPECT_NE(f.text.find("Invalid MESSAGE_TYPE (2)"), std::string::npos);
    }
}

// With no owner the alarm is still queued, but no display timer starts and nothing is logged.
TEST_F(StatusBar, NoOwnerShowsNothingYet)
{
    CStatus bare(SounderModel::QY310, &timers);
    bare.AddMessage(45066, MESSAGE_TYPE_ALARM);
    EXPECT_EQ(bare.AlarmQueue().size(), 1u);
    EXPECT_TRUE(timers.running.empty());
    EXPECT_EQ(Records("Bottom lost"), 0);
}

// Counters are padded to four digits (7 gives "L0007"), while longer numbers keep every digit
// (12345 gives "L12345"). The bool sets or clears the owner-draw style.
TEST_F(StatusBar, CountersAndPaneTexts)
{
    status.SetLineCounter(7, true);
    EXPECT_EQ(status.FindPane(ids::LINE_COUNTER)->text, "L0007");
    EXPECT_TRUE(status.FindPane(ids::LINE_COUNTER)->style & SBPS_OWNERDRAW);
    status.SetLineCounter(12345, false);
    EXPECT_EQ(status.FindPane(ids::LINE_COUNTER)->text, "L12345");
    EXPECT_FALSE(status.FindPane(ids::LINE_COUNTER)->style & SBPS_OWNERDRAW);
    status.SetHCounter(3, true);
    EXPECT_EQ(status.FindPane(ids::H_COUNTER)->text, "H0003");

    const std::string ping = "17";
    status.SetPaneString(ids::PING_COUNTER, &ping);  // no such pane: skipped
    status.SetPaneString(ids::ES_STATUS_TEXT_PANE, &ping);
    EXPECT_EQ(status.FindPane(ids::ES_STATUS_TEXT_PANE)->text, " 17");  // its own string first
    // nullptr clears the pane text entirely.
    status.SetPaneString(ids::ES_STATUS_TEXT_PANE, nullptr);
    EXPECT_EQ(status.FindPane(ids::ES_STATUS_TEXT_PANE)->text, "");
}

// Construction needs no timers here. QY310 has ten panes; TOTAL's list is RM30's with 45155
// inserted after 45141.
TEST_F(StatusBar, PaneSetsByModel)
{
    auto idsOf = [](SounderModel model) {
        CStatus s(model, nullptr);
        std::vector<unsigned> out;
        for (const auto& p : s.Panes())
            out.push_back(p.id);
        return out;
    };
    EXPECT_EQ(idsOf(SounderModel::QY310).size(), 10u);
    EXPECT_EQ(idsOf(SounderModel::RM30), (std::vector<unsigned>{0, 45065, 45141, 45084, 45085, 45062, 45064}));
    EXPECT_EQ(idsOf(SounderModel::TOTAL), (std::vector<unsigned>{0, 45065, 45141, 45155, 45084, 45085, 45062, 45064}));
}

// Traced widths: 800 gives 0 moved panes, 700 gives 6, 720 keeps 6 and 721 gives 0. So 720 is the
// widest width at which, once moved, the six panes stay in the second bar.
TEST_F(StatusBar, NarrowFrameMovesSixPanesToTheSecondBar)
{
    auto moved = [&] {
        int n = 0;
        for (const auto& p : status.Panes())
            n += p.inSecondBar ? 1 : 0;
        return n;
    };
    status.OnBarWidth(800);
    EXPECT_EQ(moved(), 0);
    status.OnBarWidth(700);
    EXPECT_EQ(moved(), 6);
    EXPECT_TRUE(status.SecondBarInUse());
    status.OnBarWidth(720);
    EXPECT_EQ(moved(), 6);
    status.OnBarWidth(721);
    EXPECT_EQ(moved(), 0);
    EXPECT_FALSE(status.SecondBarInUse());
}

}  // namespace
