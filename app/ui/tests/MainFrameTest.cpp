// The Qt main frame of each model: menus, status panes, private messages,
// alarms, title, async display commands, and the close sequence.
#include "app/ui/MainFrame.h"
#include "QtTestSupport.h"
#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/QtDispatcherAdapter.h"
#include "app/ui/StatusBarWidget.h"
#include "base/FramePayloads.h"
#include "base/StringTable.h"
#include "display/AbstractESDoc.h"
#include "platform/FileTime.h"

#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace app;
using namespace shelltest;

namespace {

// What the frame reaches beyond the shell, as each case sets it.
class TestPalettes final : public IFramePalettes
{
public:
    // Returns the palette it is asked for, so whatever palette the frame selects is taken as it
    // is.
    int SelectPalette(int palette) override { return palette; }
    // With no block function set, every palette block reads as 0; a case sets block to see which
    // palette the frame asks for and to return a value it can recognise in the broadcast.
    LPARAM GetPaletteBlock(int palette) const override { return block ? block(palette) : 0; }
    void ApplyEchogramColours(EchogramColourSet, int) override {}
    std::function<LPARAM(int palette)> block;
};

// Forwards NotifyDocuments to notify once a case has set it; the ping-rate text is empty and there
// is no sound velocity.
class TestSounderValues final : public IRunningSounderValues
{
public:
    void NotifyDocuments(int flag) override
    {
        // Notifications that arrive before a case sets notify are dropped, so a case counts only
        // what comes after its assignment.
        if (notify)
            notify(flag);
    }
    std::string GetPingRateText() const override { return {}; }
    std::optional<double> GetSoundVelocity() const override { return std::nullopt; }
    std::function<void(int flag)> notify;
};

// Forwards each telegram to decode once a case has set it; lobe commands are dropped.
class TestTelegrams final : public ITelegramRoads
{
public:
    void DecodeTelegram(const std::string& text, std::uint64_t received) override
    {
        // Telegrams that arrive while decode is unset are dropped rather than recorded.
        if (decode)
            decode(text, received);
    }
    void SendLobeCommand(const std::string&, std::uint64_t) override {}
    std::function<void(const std::string&, std::uint64_t)> decode;
};

// Each case builds the application through Start. The frame gets the three doubles through
// TFixedLink members, each referring to the double declared just above it. pelmaris is declared
// after all of them, so it is destroyed before the doubles and links it was given.
class MainFrameTest : public ::testing::Test
{
protected:
    MainFrameTest() { QtApp(); }

    // frame is set only when InitInstance calls the factory, so the resize comes after the
    // assertion on InitInstance.
    void Start(const char* model)
    {
        // The factory is replaced on each Start, so a case that resets pelmaris and starts another
        // model finds the new model's frame in frame.
        frames.make = [this](CPelmaris& a, unsigned menuId) {
            auto f = std::make_unique<CMainFrame>(
                a, menuId,
                CMainFrame::Links{.palettes = palettesLink, .sounderValues = sounderLink, .telegrams = telegramsLink});
            // frame keeps a raw pointer, while the unique_ptr is returned to whoever called the
            // factory.
            frame = f.get();
            return f;
        };
        pelmaris = std::make_unique<CPelmaris>(framesLink);
        ASSERT_TRUE(pelmaris->InitInstance({model}));
        // A fixed size of 1024 x 700 keeps pane layout and screenshots the same in every run;
        // processEvents then lets the resize and pending layout settle before a case inspects the
        // panes.
        frame->resize(1024, 700);
        QCoreApplication::processEvents();
    }

    // Lists pane ids as decimal text, in the order the status reports its panes; cases compare
    // whole lists, so that order matters.
    QStringList VisiblePanes() const
    {
        QStringList panes;
        for (const auto& pane : frame->GetStatus()->Panes()) {
            QLabel* label = frame->StatusBarWidget()->PaneLabel(pane.id);
            // isHidden tests the label's own hidden flag, so a pane counts as visible even while
            // the frame is not shown.
            if (label && !label->isHidden())
                panes << QString::number(pane.id);
        }
        return panes;
    }

    ShellEnvironment env;
    CQtDispatcherAdapter dispatcher;
    TestPalettes palettes;
    TFixedLink<IFramePalettes> palettesLink{palettes};
    TestSounderValues sounderValues;
    TFixedLink<IRunningSounderValues> sounderLink{sounderValues};
    TestTelegrams telegrams;
    TFixedLink<ITelegramRoads> telegramsLink{telegrams};
    TestFrameFactory frames;
    TFixedLink<IMainFrameFactory> framesLink{frames};
    std::unique_ptr<CPelmaris> pelmaris;
    // Null until Start has run the factory.
    CMainFrame* frame = nullptr;
};

// Three models run in one case, each started afresh and ended by resetting pelmaris before the
// next Start.
TEST_F(MainFrameTest, EachModelShowsItsMenusAndPanes)
{
    // trawl, lobe and serial tell whether the model has an action for that command; panes is the
    // expected visible-pane list in status order.
    struct Case
    {
        const char* model;
        const char* title;
        bool trawl, lobe, serial;
        QStringList panes;
    };
    // QY310 differs from the others: its title has no prefix, it has the serial interface action
    // and no trawl action, and it shows three more panes (nine against six).
    const Case cases[] = {
        {"QY310",
         "QY310",
         false,
         false,
         true,
         {"0", "45065", "45156", "45084", "45155", "45085", "57668", "45062", "45064"}},
        {"RM30", "ZELVAR RM30", true, false, false, {"0", "45065", "45084", "45085", "45062", "45064"}},
        {"TQ30", "ZELVAR TQ30", true, true, false, {"0", "45065", "45084", "45085", "45062", "45064"}},
    };
    for (const Case& c : cases) {
        Start(c.model);
        EXPECT_EQ(frame->windowTitle().toStdString(), c.title);
        EXPECT_EQ(frame->MenuTitles(), (QStringList{"&File", "&Operation", "&Install", "&View", "O&ptions", "&Help"}));
        // Comparing the lookup with a bool fails both on an action that is missing and on one that
        // should not be there.
        EXPECT_EQ(frame->FindAction(cmd::TRAWL) != nullptr, c.trawl) << c.model;
        EXPECT_EQ(frame->FindAction(cmd::LOBE) != nullptr, c.lobe) << c.model;
        EXPECT_EQ(frame->FindAction(cmd::SERIAL_INTERFACE) != nullptr, c.serial) << c.model;
        EXPECT_EQ(VisiblePanes(), c.panes) << c.model;  // the activity pane is off until active
        // Without an echo sounder there is nothing to stop.
        EXPECT_FALSE(frame->QueryCommand(cmd::STOP_SOUNDER).enabled);
        EXPECT_TRUE(frame->QueryCommand(cmd::PALETTE_DAY_WHITE).checked);
        EXPECT_TRUE(Screenshot(*frame, std::string("frame-") + c.model));
        // Ends this model's application before the next Start builds another.
        pelmaris.reset();
    }
}

// The panes that act on a click say so in their tool tips; the others have
// none.
TEST_F(MainFrameTest, PanesThatActOnAClickSaySoInTheirToolTips)
{
    Start("QY310");
    // Only these three panes expect a tool tip, matched as a substring; every other pane's tool
    // tip must be empty.
    const std::map<unsigned, QString> said = {
        {ids::LINE_COUNTER, "start or stop recording"},
        {ids::EVENT_COUNTER, "event annotation"},
        {ids::H_COUNTER, "history printing"},
    };
    for (const auto& pane : frame->GetStatus()->Panes()) {
        QLabel* label = frame->StatusBarWidget()->PaneLabel(pane.id);
        // ASSERT rather than EXPECT, because the tool tip checks below would dereference a null
        // label.
        ASSERT_NE(label, nullptr);
        const auto it = said.find(pane.id);
        if (it == said.end())
            EXPECT_TRUE(label->toolTip().isEmpty()) << pane.id;
        else
            EXPECT_TRUE(label->toolTip().contains(it->second)) << pane.id << " " << label->toolTip().toStdString();
    }
}

TEST_F(MainFrameTest, NarrowFrameMovesPanesToTheSecondRowAndBack)
{
    Start("QY310");
    // Shown so that the resizes below reach the status bar's layout.
    frame->show();
    frame->resize(600, 500);
    // WaitFor is needed because the move to the second row follows the resize through the event
    // loop rather than at once.
    ASSERT_TRUE(WaitFor([&] { return frame->StatusBarWidget()->SecondRowVisible(); }));
    // At 600 wide the line and event counters share the second row, whose parent differs from the
    // clock's.
    EXPECT_EQ(frame->StatusBarWidget()->PaneLabel(ids::LINE_COUNTER)->parentWidget(),
              frame->StatusBarWidget()->PaneLabel(ids::EVENT_COUNTER)->parentWidget());
    EXPECT_NE(frame->StatusBarWidget()->PaneLabel(ids::LINE_COUNTER)->parentWidget(),
              frame->StatusBarWidget()->PaneLabel(ids::CLOCK_PANE)->parentWidget());
    Screenshot(*frame, "frame-QY310-narrow");
    frame->resize(1000, 500);
    ASSERT_TRUE(WaitFor([&] { return !frame->StatusBarWidget()->SecondRowVisible(); }));
    EXPECT_EQ(frame->StatusBarWidget()->PaneLabel(ids::LINE_COUNTER)->parentWidget(),
              frame->StatusBarWidget()->PaneLabel(ids::CLOCK_PANE)->parentWidget());
}

// A pane whose text changes (the clock, each second) is repainted alone:
// the panes beside it keep their pixels.
TEST_F(MainFrameTest, ANewPaneTextRepaintsThatPaneOnly)
{
    Start("QY310");
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // Counts paint events per watched label; returning false lets every paint through to the
    // label.
    struct Paints : QObject
    {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count[watched];
            return false;
        }
        std::map<QObject*, int> count;
    } paints;
    for (const auto& pane : frame->GetStatus()->Panes())
        if (QLabel* label = frame->StatusBarWidget()->PaneLabel(pane.id))
            label->installEventFilter(&paints);
    // Paints left over from the first show are delivered and then forgotten, so only paints caused
    // by the new clock text are counted.
    QCoreApplication::processEvents();
    paints.count.clear();

    QLabel* clock = frame->StatusBarWidget()->PaneLabel(ids::CLOCK_PANE);
    ASSERT_NE(clock, nullptr);
    frame->GetStatus()->SetPaneText(ids::CLOCK_PANE, "12:34:56");
    // The extra processEvents after the clock's paint lets any neighbour repaint queued with it be
    // counted before the check.
    ASSERT_TRUE(WaitFor([&] { return paints.count[clock] > 0; }));
    QCoreApplication::processEvents();
    // Only labels painted at least once have an entry, plus the clock, which count[clock] inside
    // WaitFor inserted.
    for (const auto& [label, count] : paints.count)
        EXPECT_TRUE(label == clock || count == 0) << label->objectName().toStdString() << " painted " << count;
}

TEST_F(MainFrameTest, AlarmFromAWorkerShowsAndIsRecorded)
{
    Start("QY310");
    // The alarm is posted from another thread and joined at once, so it can only reach the label
    // through the frame's event loop, which WaitFor keeps running.
    std::thread worker([] { CStatus::PostAlarm(45066); });
    worker.join();
    QLabel* alarm = frame->StatusBarWidget()->findChild<QLabel*>("AlarmText");
    ASSERT_NE(alarm, nullptr);
    ASSERT_TRUE(WaitFor([&] { return alarm->text() == "Bottom lost"; }));
    EXPECT_TRUE(alarm->isVisibleTo(frame));
    // The event log entry is looked for by its exact text.
    EXPECT_NE(env.EventLog().find("@Line:269 @Text:Bottom lost"), std::string::npos);
    Screenshot(*frame, "frame-QY310-alarm");
    // A status message raised meanwhile shows in the message pane at once.
    CStatus::PostStatusMessage(57685);
    // Pane 0 is the message pane.
    ASSERT_TRUE(WaitFor([&] { return frame->StatusBarWidget()->PaneLabel(0)->text() == "No valid positions"; }));
}

TEST_F(MainFrameTest, TitleCarriesTheUserOnlyForQYModels)
{
    Start("QY310");
    // A fourth argument of 1 with a string payload adds the user to the QY310 title; 0 with no
    // payload returns the title to the model name.
    PostMessage(frame->GetSafeHwnd(), WM_ES_UPDATETITLE, 0, 1, MakePayload<std::string>("Survey A"));
    ASSERT_TRUE(WaitFor([&] { return frame->windowTitle() == "QY310      User: Survey A"; }));
    PostMessage(frame->GetSafeHwnd(), WM_ES_UPDATETITLE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return frame->windowTitle() == "QY310"; }));
    pelmaris.reset();
    Start("RM30");
    PostMessage(frame->GetSafeHwnd(), WM_ES_UPDATETITLE, 0, 1, MakePayload<std::string>("Survey A"));
    // NEWDATA is posted behind the title message; once the line counter shows 7 as L0007, the
    // title message has been handled, so the unchanged title shows that RM30 ignores the user.
    PostMessage(frame->GetSafeHwnd(), WM_ES_NEWDATA, 1, 7);
    ASSERT_TRUE(WaitFor([&] { return frame->StatusBarWidget()->PaneLabel(ids::LINE_COUNTER)->text() == "L0007"; }));
    EXPECT_EQ(frame->windowTitle(), "ZELVAR RM30");
}

TEST_F(MainFrameTest, AsyncDisplayCommandsChangeOnlyFromManual)
{
    Start("QY310");
    // Fast and one-second modes are taken only from manual (state 0): fast gives 1, one second
    // asked for while fast stays at 1, manual gives 0 again, then one second gives 2. Fast is
    // disabled while it is on.
    frame->RunCommand(cmd::ASYNC_FAST);
    EXPECT_EQ(frame->AsyncState(), 1);
    EXPECT_FALSE(frame->QueryCommand(cmd::ASYNC_FAST).enabled);
    frame->RunCommand(cmd::ASYNC_1SEC);
    EXPECT_EQ(frame->AsyncState(), 1);
    frame->RunCommand(cmd::ASYNC_MANUAL);
    EXPECT_EQ(frame->AsyncState(), 0);
    frame->RunCommand(cmd::ASYNC_1SEC);
    EXPECT_EQ(frame->AsyncState(), 2);
    EXPECT_TRUE(frame->QueryCommand(cmd::ASYNC_1SEC).checked);
    // Each tick wakes the document list's worker: the flag is 0, whatever
    // the mode.
    int notified = 0;
    // notify is set only now, so ticks from before this line were dropped by TestSounderValues and
    // are not counted.
    sounderValues.notify = [&](int flag) { notified += flag == 0 ? 1 : 0; };
    ASSERT_TRUE(WaitFor([&] { return notified > 0; }));
}

TEST_F(MainFrameTest, PaletteCommandsCheckTheirPaletteAndBroadcast)
{
    Start("QY310");
    int broadcasts = 0;
    // Starts at 99 so that a broadcast carrying wParam 0 can be told from no broadcast.
    WPARAM lastPalette = 99;
    LPARAM lastBlock = 0;
    HWND view = CreateMessageWindow([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ES_BACKGROUNDCOLOR) {
            ++broadcasts;
            lastPalette = w;
            lastBlock = l;
        }
        return 0;
    });
    // Views read the palette block itself, so the broadcast carries what the
    // palette control hands out for the selected palette.
    int blockAskedFor = -1;
    // Returns 0x5000 plus the palette, so the broadcast's lParam shows which palette was asked
    // for: palette 3, for example, gives 0x5003.
    palettes.block = [&](int palette) {
        blockAskedFor = palette;
        return static_cast<LPARAM>(0x5000 + palette);
    };
    // The window is added as a descendant so it gets the broadcast, and is removed before it is
    // destroyed.
    frame->AddDescendant(view);
    frame->RunCommand(cmd::PALETTE_NIGHT_FILTERED);
    EXPECT_TRUE(frame->QueryCommand(cmd::PALETTE_NIGHT_FILTERED).checked);
    EXPECT_FALSE(frame->QueryCommand(cmd::PALETTE_DAY_WHITE).checked);
    // When the palette is limited the broadcast checks are skipped and only the checked states are
    // tested.
    if (!frame->PaletteLimited()) {
        EXPECT_GT(broadcasts, 0);
        EXPECT_EQ(lastPalette, 0u);
        EXPECT_EQ(blockAskedFor, frame->GetCurrentPalette());
        EXPECT_EQ(lastBlock, 0x5000 + frame->GetCurrentPalette());
    }
    frame->RemoveDescendant(view);
    DestroyWindow(view);
}

TEST_F(MainFrameTest, ExitMessageClosesWithoutPoweringOff)
{
    // The variable is set for this case only, before Start, which then reports power-off as
    // requested.
    ScopedEnv armed("zelvarqy310shutdown", "1");
    Start("QY310");
    frame->show();
    ASSERT_TRUE(pelmaris->IsPowerOffRequested());
    // The registered exit message closes the frame and clears both the request and the pending
    // power-off.
    PostMessage(frame->GetSafeHwnd(), RegisterWindowMessage(kExitMessageName), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
    EXPECT_FALSE(pelmaris->PowerOffPending());
    EXPECT_FALSE(pelmaris->IsPowerOffRequested());
}

TEST_F(MainFrameTest, CloseWithPowerOffArmedPowersOffAtTheEnd)
{
    ScopedEnv armed("zelvarqy310shutdown", "1");
    Start("QY310");
    frame->show();
    // With the same variable set, a plain close hides the frame and leaves power-off pending.
    frame->close();  // the first close: stop and exit
    ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
    EXPECT_TRUE(pelmaris->PowerOffPending());
}

TEST_F(MainFrameTest, SecondCloseWhileStopAndExitIsPendingKeepsTheFrame)
{
    Start("QY310");
    frame->show();
    // A running sounder, and an engine that takes its time to stop.
    alignas(8) static char sounder[8];
    FakeOperation operation(*pelmaris);
    // Any non-null address makes the operation report a sounder; holdStopAndExit keeps the stop
    // from finishing.
    operation.sounder = reinterpret_cast<CEchoSounder*>(sounder);
    operation.holdStopAndExit = true;
    pelmaris->SetOperation(&operation);
    frame->close();
    frame->close();
    // Three close requests in all, two direct and one posted, yet only one stop-and-exit may be
    // posted.
    PostMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    // Delivered after the close: once it shows, the close has been handled.
    PostMessage(frame->GetSafeHwnd(), WM_ES_NEWDATA, 0, 42);
    ASSERT_TRUE(WaitFor([&] { return frame->StatusBarWidget()->PaneLabel(ids::LINE_COUNTER)->text() == "L0042"; }));
    EXPECT_EQ(operation.stopAndExitPosted, 1);
    EXPECT_TRUE(frame->isVisible());
    // The stop-and-exit step deletes the sounder, then closes the frame.
    operation.sounder = nullptr;
    PostMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
    // Detached before operation goes out of scope at the end of the case.
    pelmaris->SetOperation(nullptr);
}

TEST_F(MainFrameTest, TelegramsAreDecodedOnlyWhenNotReplaying)
{
    Start("QY310");
    std::vector<std::string> decoded;
    telegrams.decode = [&](const std::string& text, std::uint64_t) { decoded.push_back(text); };
    // The first telegram is decoded because no operation is set yet.
    PostMessage(frame->GetSafeHwnd(), WM_ES_TELEGRAM, 0, 0, MakePayload<TimedText>(TimedText{"$GPGGA,1", 5}));
    ASSERT_TRUE(WaitFor([&] { return decoded.size() == 1; }));
    alignas(8) static char sounder[8];
    FakeOperation operation(*pelmaris);
    operation.sounder = reinterpret_cast<CEchoSounder*>(sounder);
    operation.replaying = true;
    pelmaris->SetOperation(&operation);
    PostMessage(frame->GetSafeHwnd(), WM_ES_TELEGRAM, 0, 0, MakePayload<TimedText>(TimedText{"$GPGGA,2", 6}));
    // Handled after the second telegram, so L0003 on the line counter shows that telegram has been
    // dropped during replay.
    PostMessage(frame->GetSafeHwnd(), WM_ES_NEWDATA, 0, 3);
    ASSERT_TRUE(WaitFor([&] { return frame->StatusBarWidget()->PaneLabel(ids::LINE_COUNTER)->text() == "L0003"; }));
    EXPECT_EQ(decoded.size(), 1u);
    pelmaris->SetOperation(nullptr);
}

// A serial annotation is stamped with the running sounder's latest ping (in
// replay the replayed time), and without a sounder with the current time.
TEST_F(MainFrameTest, SerialAnnotationIsStampedWithTheSoundersPing)
{
    Start("QY310");
    // Keeps each stamp next to the annotations RecordingHost records, so text and time can be
    // checked by index.
    struct TimedHost : RecordingHost
    {
        void AnnotationToOutputs(const std::string& text, std::uint64_t time) override
        {
            RecordingHost::AnnotationToOutputs(text, time);
            times.push_back(time);
        }
        std::vector<std::uint64_t> times;
    } host;
    pelmaris->SetHost(&host);
    struct PingingOperation : FakeOperation
    {
        using FakeOperation::FakeOperation;
        std::uint64_t GetLatestPingTime() override { return pingTime; }
        std::uint64_t pingTime = 0;
    } operation(*pelmaris);
    constexpr std::uint64_t kReplayed = 130'000'000'000'000'000ULL;  // years back
    operation.pingTime = kReplayed;
    pelmaris->SetOperation(&operation);
    PostMessage(frame->GetSafeHwnd(), WM_ES_SERIALANNOTATION, 0, 0, MakePayload<std::string>("Buoy 7"));
    ASSERT_TRUE(WaitFor([&] { return host.times.size() == 1; }));
    EXPECT_EQ(host.annotations[0], "Buoy 7");
    EXPECT_EQ(host.times[0], kReplayed);

    operation.pingTime = 0;  // no sounder
    // The stamp must fall between two readings of the current time taken around the request.
    const std::uint64_t before = CFileTime::Now();
    PostMessage(frame->GetSafeHwnd(), WM_ES_SERIALANNOTATION, 0, 0, MakePayload<std::string>("Buoy 8"));
    ASSERT_TRUE(WaitFor([&] { return host.times.size() == 2; }));
    EXPECT_GE(host.times[1], before);
    EXPECT_LE(host.times[1], CFileTime::Now());
    pelmaris->SetOperation(nullptr);
    // Both are detached before host and operation go out of scope.
    pelmaris->SetHost(nullptr);
}

// A ping thread sends each document's result and waits; only that
// document's views are updated.
TEST_F(MainFrameTest, UpdateAllViewsReachesTheViewsOfTheDocumentItCarries)
{
    Start("QY310");
    struct View : IDocumentView
    {
        std::atomic<int> updates{0};
        void OnUpdate() override { ++updates; }
        int RealizeViewPalette() override { return 0; }
    };
    CAbstractESDoc document, other;
    View view, otherView;
    document.AddView(&view);
    other.AddView(&otherView);
    std::atomic<LRESULT> withDocument{0}, withNone{0};
    // The thread waits on each send, so the main thread must keep delivering events through
    // WaitFor; joining before withNone is 1 would leave the second send waiting on a thread that
    // is itself waiting.
    std::thread ping([&] {
        // Both sends return 1; the send with 0 carries no document and updates neither view, so
        // view ends with one update and otherView with none.
        withDocument = SendMessage(frame->GetSafeHwnd(), WM_ES_UPDATEALLVIEWS, 0, document.AsMessageParameter());
        withNone = SendMessage(frame->GetSafeHwnd(), WM_ES_UPDATEALLVIEWS, 0, 0);
    });
    ASSERT_TRUE(WaitFor([&] { return withNone == 1; }));
    ping.join();
    EXPECT_EQ(withDocument, 1);
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(otherView.updates, 0);
}

TEST_F(MainFrameTest, DroppedFilesReplayInTheOrderOfTheirTimes)
{
    Start("QY310");
    namespace fs = std::filesystem;
    const fs::path newer = env.Root() / "b.raw";
    const fs::path older = env.Root() / "a-much-later-name.raw";
    std::ofstream(newer.string()) << "x";
    std::ofstream(older.string()) << "x";
    // Set relative to newer, so older is one hour earlier however fast the two files were written.
    fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
    FakeOperation operation(*pelmaris);
    pelmaris->SetOperation(&operation);
    // Dropped newest first; replay must start once with older first, and the empty drop starts no
    // replay.
    frame->DropFiles({QString::fromStdString(newer.string()), QString::fromStdString(older.string())});
    frame->DropFiles({});
    EXPECT_EQ(operation.replayStarts, (std::vector<std::vector<std::string>>{{older.string(), newer.string()}}));
    pelmaris->SetOperation(nullptr);
}

TEST_F(MainFrameTest, UnitSubMenusCarryEveryUnitWithTheCurrentChecked)
{
    Start("QY310");
    // Running the second depth unit checks it and unchecks the first; its entry carries a text.
    frame->RunCommand(cmd::DEPTH_UNIT_FIRST + 1);
    const CCmdUI feet = frame->QueryCommand(cmd::DEPTH_UNIT_FIRST + 1);
    EXPECT_TRUE(feet.checked);
    ASSERT_TRUE(feet.text.has_value());
    EXPECT_FALSE(frame->QueryCommand(cmd::DEPTH_UNIT_FIRST).checked);
    ASSERT_NE(frame->FindAction(cmd::DEPTH_UNIT_LAST), nullptr);
    ASSERT_NE(frame->FindAction(cmd::TEMP_UNIT_LAST), nullptr);
    frame->RunCommand(cmd::DEPTH_UNIT_FIRST);
}

}  // namespace
