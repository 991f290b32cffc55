// The echogram view under the mouse: the wheel, tool tips, clicks, the right
// button's dialogs and the annotation message, on real views with Qt's
// events.
#include "display/ui/EchogramView.h"

#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "base/DepthUnit.h"
#include "display/EchogramDoc.h"
#include "display/tests/StubEchogramChannel.h"
#include "display/tests/TempFolder.h"
#include "display/tests/TestDisplayContext.h"
#include "display/tests/TestPingRound.h"
#include "display/ui/tests/EchogramDocOfChannel.h"
#include "display/ui/tests/LevelChannel.h"
#include "engine/Channel.h"
#include "engine/Slope.h"
#include "platform/MessageBox.h"
#include "sensors/GeographicInfo.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {
// The sample value WeakChannel returns wherever there is no echo, so a picture of these pings is
// uniform except at the echo band.
constexpr std::int16_t kWeak = -9000;
// Base timestamp that every ping time is offset from: Ping gives ping n the time kT0 + n *
// kSecond, and the history telegrams and AddPing calls use the same base.
constexpr std::uint64_t kT0 = 133000000000000000ULL;
// Timestamp units in one second, so kSecond / 4 below is a quarter of a second and kSecond / 10 a
// tenth.
constexpr std::uint64_t kSecond = 10000000ULL;
// Passed to the slope tracker with every point. At one ping a second, each column of the picture
// is 2 m along track, so 21 columns measure 42 m.
constexpr double kSpeed = 2.0;  // m/s

// Weak samples, with a bottom echo at echoDepth (m) when it is positive.
class WeakChannel : public CStubEchogramChannel
{
public:
    double echoDepth = 0.0;
    // Sample i lies at depth start + range * i / n. For n 100, range 100 and start 0 with
    // echoDepth 40, samples 40 to 43 fall in the half-open band [40, 44) and get -1200; all others
    // get kWeak. It always reports success.
    bool GetPingSamples(std::int16_t* out, int n, double range, double start, int, int) override
    {
        for (int i = 0; i < n; ++i) {
            const double depth = start + range * i / std::max(1, n);
            out[i] = echoDepth > 0.0 && depth >= echoDepth && depth < echoDepth + 4.0 ? -1200 : kWeak;
        }
        return true;
    }
};

// What the view reads of its channel, and what the wheel sets there. The
// slope history is a real tracker's, fed a depth each ping as the channel
// feeds it before its views update.
struct MouseChannel : LevelChannel
{
    // GetDepth reports a bottom only while this is positive; the automatic start case sets it to
    // 28, 20000 and 90.
    double bottom = 0.0;  // none while not positive
    // operator[] inserts 0.0 for a selector never set, which is why an untouched selector reads
    // 0.0 in the wheel checks.
    std::map<int, double> thresholds;
    // A real tracker, so the slope history, distances and measuring text come from the points Ping
    // feeds it, not from fixed numbers.
    CSlope slope;

    bool GetDepth(double& d) override
    {
        d = bottom;
        return bottom > 0.0;
    }
    void SetSlopeHistorySize(int columns) override { slope.SetHistorySize(columns); }
    double GetThreshold(int selector) override { return thresholds[selector]; }
    void SetThreshold(int selector, double level) override { thresholds[selector] = level; }
    // With a constant angle, the tool tip's footprint depends only on depth: 3.06 m at 25 m agrees
    // with 2 × 25 × tan(3.5°).
    double GetBeamAngle() override { return 7.0; }
    bool IsSlopeEnabled() override { return slope.IsEnabled(); }
    bool GetSlopeHistoryValue(int back, double& value) override { return slope.GetHistoryValue(back, value); }
    double GetSlopeDistance(int a, int b) override { return slope.GetDistance(a, b); }
};

// Stands in for the program around the view. It records what the view asks of it, and its flags
// choose whether fixed-interval mode and a simple pinger are present.
struct FakeEnvironment : IEchogramViewEnvironment
{
    bool fixed = false;
    double interval = 1.0;
    bool simplePinger = false;
    std::vector<int> corrections;
    // Always writes the interval but returns whether fixed mode is on, so the view has to check
    // the result before it uses seconds.
    bool GetFixedInterval(double& seconds) const override
    {
        seconds = interval;
        return fixed;
    }
    void SetFixedInterval(double seconds) override { interval = seconds; }
    // Returns false without recording while no simple pinger runs. In that case the Ctrl-wheel
    // cases see the view fall back to moving the range window.
    bool AddTimingCorrection(int delta) override
    {
        if (!simplePinger)
            return false;
        corrections.push_back(delta);
        return true;
    }
    std::vector<int> pingCounts;
    // Each call appends its raw wheel delta, so the expected vectors list the deltas in the order
    // the wheel events were sent.
    void AddPingCount(int delta) override { pingCounts.push_back(delta); }
};

// The view as the window system paints it: each paint's region recorded.
class ProbeView : public CEchogramView
{
public:
    using CEchogramView::CEchogramView;
    // Union of the regions of every OnDraw since it was last cleared; the repaint cases reset it
    // before each ping.
    QRegion painted;

protected:
    void OnDraw(QPainter& painter) override
    {
        // Recorded before the base draw, so the region is the one the view meant to paint,
        // whatever the drawing does to the painter.
        painted += PaintRegion();
        CEchogramView::OnDraw(painter);
    }
};

// The fixture owns one document and view on a stub channel. Members are built in declaration
// order: program before doc, because doc uses program.Context(), and the object information before
// its link, the history and the history link. View is destroyed before doc.
class EchogramMouseTest : public ::testing::Test
{
public:
    // Sets a surface-referenced window from 0 to 100 m before the view exists, so OnInitialUpdate
    // sees it. On a 100-pixel-high view that is one metre per row: the tool tip at y 25 reads
    // 25.00 m.
    void SetUp() override
    {
        channel = EchogramDocOfChannel(doc, samples, program);
        doc.m_rangeReference = CEchogramDoc::SURFACE;
        doc.m_range = doc.m_surfaceRange = 100.0;
        doc.m_start = doc.m_surfaceStart = 0.0;
        doc.m_scale = false;
        // The view is built with context, so both links must be in place before MakeView.
        context.geographicHistory = &historyLink;
        context.echogramEnvironment = &environment;
        MakeView();
    }
    // The view stays owned by the unique_ptr while probe keeps a typed pointer for the paint
    // record; reset() on view leaves probe dangling.
    void MakeView()
    {
        auto made = std::make_unique<ProbeView>(&doc, context);
        probe = made.get();
        view = std::move(made);
        view->SetChannelAccess(&access);
        view->resize(200, 100);
        // A hidden widget's resize() does not deliver a resize event, so one is sent by hand so
        // the view knows its 200 × 100 size before OnInitialUpdate.
        QResizeEvent event(QSize(200, 100), QSize());
        QApplication::sendEvent(view.get(), &event);
        view->OnInitialUpdate();
    }
    // One ping a second at kSpeed; the slope tracker takes its depth first.
    void Ping(double slopeDepth = 0.0)
    {
        // Gives the ping a time one second after the previous one, kT0 + pings * kSecond, which
        // the slope tracker uses to turn columns into distance.
        ++pings;
        access.slope.AddPoint(slopeDepth, kSpeed, kT0 + pings * kSecond);
        // The document update comes after the slope point, so the views it updates read the newest
        // point.
        doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
    }
    void Wheel(QPoint at, int delta, Qt::KeyboardModifiers keys = {}, Qt::MouseButtons buttons = {})
    {
        // The vertical angle delta carries the notches (120 is one notch), the position is local
        // with its global counterpart from mapToGlobal, and sendEvent handles it before returning.
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), buttons, keys, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view.get(), &event);
    }
    // The picture's pixels of index 255 (the position mark's) in a box.
    int MarkPixels(QRect box) const
    {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += view->Picture().At(x, y) == 0xFF;
        return n;
    }

    CTestDisplayContext program;
    WeakChannel samples;
    MouseChannel access;
    FakeEnvironment environment;
    // The object information sent, as "prefix text".
    struct CSent final : IObjectInformation
    {
        void SendAnnotation(const std::string& prefix, const std::string& text) override
        {
            // Joined with one space, so the first word of each line is the prefix, such as VGR or
            // SSG in the click cases.
            lines.push_back(prefix + " " + text);
        }
        void PostStatus(const std::string&) override {}
        std::vector<std::string> lines;
    } objectInformation;
    // Declared after objectInformation and before history, which is built from it, so the link
    // refers to an object that already exists.
    const TFixedLink<IObjectInformation> objectInformationLink{objectInformation};
    CGeographicInfo history{objectInformationLink};
    TFixedLink<IGeographicHistory> historyLink{history};
    std::vector<std::string>& sent = objectInformation.lines;
    SViewContext context;
    std::unique_ptr<CChannel> channel;
    CEchogramDoc doc{program.Context()};
    std::unique_ptr<CEchogramView> view;
    ProbeView* probe = nullptr;
    // Counts every Ping call and sets the ping times; it never resets within a case.
    std::uint64_t pings = 0;
    CPaletteControl palettes;

    // The colours the program starts with, for a screenshot that shows what
    // an operator sees (the test's own table is index i as red i).
    void ShowProgramColours()
    {
        // Palette 2 is selected and its logical palette handed to the view with the
        // background-colour message, so screenshots taken after this use those colours rather than
        // the fixture's table.
        palettes.SelectPalette(2);
        SendMessage(view->GetSafeHwnd(), app::WM_ES_BACKGROUNDCOLOR, 2,
                    reinterpret_cast<LPARAM>(palettes.GetLogPalette(2)));
    }
};
}  // namespace

// The picture area is 200 minus the scale margin, 146 columns, so x 145 is its last column and x
// 146 the strip's first. With rows, the top margin is 20, so y 20 is in the margin and y 21 is the
// picture. Ctrl+Shift gives the filter dialog in both places.
TEST_F(EchogramMouseTest, RightButtonOpensTheSettingsLeftOfTheStripTheRangeOnItAndTheFilterWithCtrlShift)
{
    std::string ran;
    // Each hook records its name and returns IDCANCEL, so no dialog changes the document between
    // cases.
    program.settingsDialog = [&](auto&, const CEchogramDoc::DialogOpened&) {
        ran = "settings";
        return IDCANCEL;
    };
    program.rangeDialog = [&](auto&, const CEchogramDoc::DialogOpened&) {
        ran = "range";
        return IDCANCEL;
    };
    program.filterDialog = [&](auto&, const CEchogramDoc::DialogOpened&) {
        ran = "filter";
        return IDCANCEL;
    };
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case
    {
        bool rows;
        QPoint at;
        Qt::KeyboardModifiers keys;
        const char* dialog;
    } cases[] = {
        {false, {145, 50}, {}, "settings"}, {false, {146, 50}, {}, "range"},    {false, {180, 50}, {}, "range"},
        {false, {20, 50}, both, "filter"},  {false, {180, 50}, both, "filter"}, {true, {20, 21}, {}, "settings"},
        {true, {20, 20}, {}, "range"},      {true, {20, 21}, both, "filter"},
    };
    for (const Case& c : cases) {
        doc.m_sidescan = c.rows;
        doc.m_rangeReference = c.rows ? CEchogramDoc::SIDESCAN : CEchogramDoc::SURFACE;
        Ping();  // turns the picture
        // Cleared after the ping, so only the right-click can set ran.
        ran.clear();
        QTest::mouseClick(view.get(), Qt::RightButton, c.keys, c.at);
        EXPECT_EQ(ran, c.dialog) << c.rows << " " << c.at.x() << "," << c.at.y();
    }
}

TEST_F(EchogramMouseTest, AViewDestroyedWhileItsDialogRunsIsNotTouched)
{
    program.settingsDialog = [&](auto&, const CEchogramDoc::DialogOpened&) {
        view.reset();  // the frame torn down by a stop meanwhile
        return IDCANCEL;
    };
    // Only a press: once the press has run the dialog, the widget no longer exists and a release
    // could not be sent to it.
    QTest::mousePress(view.get(), Qt::RightButton, {}, QPoint(20, 50));
    EXPECT_EQ(view, nullptr);
    Ping();  // the document goes on without it
}

// Each wheel notch over the picture moves the threshold of the document's selector by 1 dB
// whatever the delta's size: -99 does not go lower, then +120 and +240 give -98 and -97.
TEST_F(EchogramMouseTest, WheelOverThePictureMovesTheThresholdOfTheDocumentsSelector)
{
    doc.m_echogramType = CEchogramDoc::SV_20;
    access.thresholds[CEchogramDoc::SV_20] = -99.0;
    Wheel({20, 50}, -120);
    EXPECT_EQ(access.thresholds[CEchogramDoc::SV_20], -99.0);
    Wheel({20, 50}, 120);
    Wheel({20, 50}, 240);  // only the sign counts
    EXPECT_EQ(access.thresholds[CEchogramDoc::SV_20], -97.0);
    EXPECT_EQ(access.thresholds[CEchogramDoc::SS_20], 0.0) << "the other selectors stay";
    EXPECT_EQ(doc.m_range, 100.0);
}

// Each selector's level stays within -99 and 0 dB, and only the document's
// selector moves, in either orientation.
TEST_F(EchogramMouseTest, WheelStopsEachSelectorsThresholdAtMinus99And0)
{
    const int selectors[] = {CEchogramDoc::NOTVG, CEchogramDoc::SV_20, CEchogramDoc::TS_40, CEchogramDoc::SS_20,
                             CEchogramDoc::LOG30};
    // Each row gives a starting level, a wheel delta and the level expected after it. A full step
    // can land on a bound, as -98 down gives -99 and -1 up gives 0.
    struct Step
    {
        double level;
        int delta;
        double expected;
    } steps[] = {
        {-99.0, -120, -99.0}, {-98.0, -120, -99.0}, {-98.5, -120, -99.5}, {-99.5, -120, -99.5},
        {0.0, 120, 0.0},      {-1.0, 120, 0.0},     {-0.5, 120, -0.5},    {-60.0, 120, -59.0},
    };
    for (const bool rows : {false, true}) {
        doc.m_sidescan = rows;
        doc.m_rangeReference = rows ? CEchogramDoc::SIDESCAN : CEchogramDoc::SURFACE;
        Ping();  // turns the picture
        const QPoint at(20, 50);
        for (const int selector : selectors)
            for (const Step& step : steps) {
                // All selectors are reset to -30 before each step, so a step that moved any other
                // selector shows as a value other than -30.
                for (const int other : selectors)
                    access.thresholds[other] = -30.0;
                doc.m_echogramType = selector;
                access.thresholds[selector] = step.level;
                Wheel(at, step.delta);
                EXPECT_EQ(access.thresholds[selector], step.expected)
                    << rows << " selector " << selector << " from " << step.level << " by " << step.delta;
                for (const int other : selectors)
                    if (other != selector) {
                        EXPECT_EQ(access.thresholds[other], -30.0) << selector << " moved " << other;
                    }
            }
    }
    // The wheel over the picture never changed the window.
    EXPECT_EQ(doc.m_range, 100.0);
}

// Over the strip a notch moves the range of the window under the document's reference. Surface
// range 100 becomes 150 and is mirrored into m_surfaceRange. With automatic range the start moves
// from 0 to 2 instead. Under the bottom reference, Shift takes range 25 and start 15 to 15 and 5,
// mirrored into m_bottomRange.
TEST_F(EchogramMouseTest, WheelOverTheStripMovesTheWindowUnderTheDocumentsLock)
{
    const QPoint strip(180, 50);
    Wheel(strip, -120);
    EXPECT_EQ(doc.m_range, 150.0);
    EXPECT_EQ(doc.m_surfaceRange, 150.0);
    doc.m_surfaceAutoRange = true;
    Wheel(strip, -120);
    EXPECT_EQ(doc.m_range, 150.0) << "with automatic range the start moves";
    EXPECT_EQ(doc.m_start, 2.0);
    EXPECT_EQ(doc.m_surfaceStart, 2.0);

    doc.m_rangeReference = CEchogramDoc::BOTTOM;
    doc.m_range = 25.0;
    doc.m_start = 15.0;
    Wheel(strip, -120, Qt::ShiftModifier);
    EXPECT_EQ(doc.m_range, 15.0);
    EXPECT_EQ(doc.m_bottomRange, 15.0);
    EXPECT_EQ(doc.m_start, 5.0);
}

TEST_F(EchogramMouseTest, CtrlWheelOverTheStripShiftsASimplePingersPingsAndNothingElse)
{
    const QPoint strip(180, 50);
    // With a simple pinger, each Ctrl-wheel delta goes unchanged to AddTimingCorrection and the
    // range stays at 100. Once AddTimingCorrection refuses, the same gesture steps the range from
    // 100 to 150 as a plain notch does.
    environment.simplePinger = true;
    Wheel(strip, 120, Qt::ControlModifier);
    Wheel(strip, -240, Qt::ControlModifier);
    EXPECT_EQ(environment.corrections, (std::vector<int>{120, -240}));
    EXPECT_EQ(doc.m_range, 100.0);
    environment.simplePinger = false;
    Wheel(strip, -120, Qt::ControlModifier);
    EXPECT_EQ(doc.m_range, 150.0) << "without one the wheel moves the window";
}

// In fixed-interval mode Ctrl and the wheel over the strip move the ping
// counter, with the left button held too; a simple pinger takes them first.
TEST_F(EchogramMouseTest, CtrlWheelOverTheStripInFixedIntervalModeCountsPingsUnlessASimplePingerRuns)
{
    const QPoint strip(180, 50);
    // In fixed mode Ctrl-wheel deltas go to AddPingCount unchanged, with or without the left
    // button. Once a simple pinger runs, the next delta, 360, goes to the corrections instead, and
    // interval, range and start are untouched.
    environment.fixed = true;
    Wheel(strip, 120, Qt::ControlModifier);
    Wheel(strip, -240, Qt::ControlModifier, Qt::LeftButton);
    environment.simplePinger = true;
    Wheel(strip, 360, Qt::ControlModifier);
    EXPECT_EQ(environment.pingCounts, (std::vector<int>{120, -240}));
    EXPECT_EQ(environment.corrections, (std::vector<int>{360}));
    EXPECT_EQ(environment.interval, 1.0);
    EXPECT_EQ(doc.m_range, 100.0);
    EXPECT_EQ(doc.m_start, 0.0);
}

TEST_F(EchogramMouseTest, LeftButtonWheelStepsTheFixedIntervalButNeverToNothing)
{
    const QPoint strip(180, 50);
    environment.fixed = true;
    // The left button with the wheel steps the interval by 0.00012 per notch here: 0.0002 up gives
    // 0.00032, and two notches down give 0.00008. A third notch down would reach -0.00004 and is
    // refused.
    environment.interval = 0.0002;
    Wheel(strip, 120, {}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(environment.interval, 0.00032);
    Wheel(strip, -120, {}, Qt::LeftButton);
    Wheel(strip, -120, {}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(environment.interval, 0.00008);
    Wheel(strip, -120, {}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(environment.interval, 0.00008) << "a step to no interval is refused";
    EXPECT_EQ(doc.m_range, 100.0);
    EXPECT_EQ(doc.m_start, 0.0);
}

TEST_F(EchogramMouseTest, ToolTipShowsDepthFootprintAndThreshold)
{
    // Shown and exposed first, because the tool tip is only displayed for a visible widget.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    access.thresholds[doc.m_echogramType] = -70.0;
    Ping();
    // The counter is shared: start this case right after a tenth call.
    while (CEchogramView::ToolHitCounter() % 10 != 0)
        ++CEchogramView::ToolHitCounter();
    const QPoint at(10, 25);
    QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
    QApplication::sendEvent(view.get(), &help);
    // Depth of row 25, footprint at that depth and the selector's threshold set above, with fixed
    // spacing between the fields.
    EXPECT_EQ(QToolTip::text(), "25.00 m   3.06 m  -70.0 dB");
    // Tool tips are drawn in a separate top-level widget of Qt's internal class QTipLabel, so it
    // is found among the top-level widgets to be photographed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            shelltest::Screenshot(*w, "echogram-tooltip");
    QToolTip::hideText();
    CEchogramInteraction::SToolHit tool;
    // x 160 is in the strip, right of the 146 picture columns.
    EXPECT_EQ(view->OnToolHitTest(QPoint(160, 25), &tool), -1) << "no tool on the strip";
}

TEST_F(EchogramMouseTest, CtrlClickSetsTheMarkerAndTheDragMovesIt)
{
    doc.m_variableDepth = true;
    // Requests a picture of plain background, so the marker's colour at index 193 can be told
    // apart from echoes in the grab.
    doc.m_resetRequest = true;  // a picture of background
    Ping();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Ctrl with the left button sets the variable depth to the row under the mouse: y 25 gives 25
    // m.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 25));
    EXPECT_EQ(doc.m_variableDepthValue, 25.0);
    // button NoButton with buttons LeftButton is a move with the left button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), view->mapToGlobal(QPointF(30, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view.get(), &move);
    EXPECT_EQ(doc.m_variableDepthValue, 40.0);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(30, 40));
    // A move with the button still reported held but without Ctrl, after the release, must not
    // drag the marker.
    QMouseEvent after(QEvent::MouseMove, QPointF(30, 60), view->mapToGlobal(QPointF(30, 60)), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &after);
    EXPECT_EQ(doc.m_variableDepthValue, 40.0) << "the release ended the drag";

    const QImage shot = view->grab().toImage();
    const QRgb marker = view->GetColourTable()[193];
    // The marker line lies on row 40 only, one pixel thick, so row 39 keeps the background.
    EXPECT_EQ(shot.pixel(100, 40), marker) << "the marker line";
    EXPECT_NE(shot.pixel(100, 39), marker);
}

TEST_F(EchogramMouseTest, ShiftClickDrawsTheMeasuringLineFromTheStoredDepthUntilTheRelease)
{
    // The assert pins the area width the text placement numbers below depend on.
    const int area = 200 - view->GetScaleMargin();
    ASSERT_EQ(area, 146);
    samples.echoDepth = 40.0;
    doc.m_resetRequest = true;
    access.slope.SetHistoryOn(true);
    // The bottom at 40 m, except the ping 45 back from the newest (x = 100)
    // at 50 m.
    for (int k = 0; k < 150; ++k) {
        samples.echoDepth = k == 104 ? 50.0 : 40.0;
        Ping(samples.echoDepth);
    }
    samples.echoDepth = 40.0;
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Shift with the left button starts the line at the depth stored for the column under the
    // mouse, not at the pressed row: column 100 has 50 m, so row 50.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 30));
    ASSERT_TRUE(view->IsMeasuring());
    EXPECT_EQ(view->MeasuringStart(), QPoint(100, 50)) << "the row of the stored depth";
    const auto moveTo = [&](QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::ShiftModifier);
        QApplication::sendEvent(view.get(), &move);
    };
    moveTo({120, 60});
    EXPECT_EQ(view->MeasuringEnd(), QPoint(120, 60));
    Ping(40.0);
    // After one more ping the 50 m column has moved to x 99, and the start has moved with it.
    EXPECT_EQ(view->MeasuringStart(), QPoint(99, 50)) << "the start moves on with the picture";

    // From the 50 m ping, now 46 back, to 60 m under the end, 25 back: 21
    // pings at 2 m/s, 10 m up.
    const QFontMetrics metrics(view->font());
    // Counts text-colour pixels inside the measuring text box within the picture area; a count
    // above the threshold shows the text was drawn, not only computed.
    const auto drawn = [&] {
        QImage shot = view->grab().toImage();
        const QRgb line = view->GetColourTable()[CPaletteControl::kTextIndex];
        int pixels = 0;
        const QRect box = view->MeasuringTextBox();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < area; ++x)
                pixels += box.contains(x, y) && shot.pixel(x, y) == line;
        return pixels;
    };
    const int line = drawn();
    // From x 99 to x 120 is 21 columns, 42 m at 2 m per ping. From 50 m to 60 m is 10 m down,
    // shown as -10.0 m. atan(10 / 42) is about 13.4 degrees, shown negative.
    EXPECT_EQ(view->MeasuringText(), "42m -10.0m -13.4deg");
    const int width = metrics.horizontalAdvance(view->MeasuringText());
    // The text would run past the strip if drawn right of x 120, so it is placed left of the end.
    ASSERT_GT(width + 120, area);
    EXPECT_EQ(view->MeasuringTextBox(), QRect(std::max(0, 120 - width), 60 - metrics.height(), width, metrics.height()))
        << "left of the end point, which is near the strip, its foot on the end's row";
    EXPECT_GT(line, 30) << "the text is drawn there";
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixel(99, 50), view->GetColourTable()[CPaletteControl::kTextIndex]) << "the line's start";
    ShowProgramColours();
    shelltest::Screenshot(*view, "echogram-measuring-line");

    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(120, 60));
    EXPECT_FALSE(view->IsMeasuring());

    // Wherever the line ends, its text stays inside the echogram area.
    struct Case
    {
        QPoint press, end;
        const char* text;
        QPoint topLeft;  // x -1: as far left of the end point as it is wide
    } cases[] = {
        {{2, 30}, {10, 60}, "16m -20.0m -51.4deg", {10, 60 - metrics.height()}},
        {{99, 30}, {140, 3}, "82m 47.0m 29.8deg", {-1, 0}},
        {{40, 30}, {50, 60}, "20m -20.0m -45.0deg", {0, 60 - metrics.height()}},
    };
    // The first fits right of its end, the second left of it, the last would
    // start left of x 0.
    ASSERT_LE(10 + metrics.horizontalAdvance(cases[0].text), area);
    ASSERT_GE(140, metrics.horizontalAdvance(cases[1].text));
    ASSERT_GT(metrics.horizontalAdvance(cases[2].text), 50);
    ASSERT_GT(50 + metrics.horizontalAdvance(cases[2].text), area);
    for (const Case& c : cases) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, c.press);
        moveTo(c.end);
        EXPECT_GT(drawn(), 15) << c.text;
        EXPECT_EQ(view->MeasuringText(), c.text);
        const QRect box = view->MeasuringTextBox();
        // Resolves the x -1 marker to the end's x minus the drawn box width.
        const QPoint topLeft(c.topLeft.x() >= 0 ? c.topLeft.x() : c.end.x() - box.width(), c.topLeft.y());
        EXPECT_EQ(box.topLeft(), topLeft) << c.text;
        // Whatever the placement, the box's right edge stays inside the picture, left of the
        // strip.
        EXPECT_LE(box.right(), area - 1) << c.text;
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, c.end);
    }

    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(0, 30));
    EXPECT_FALSE(view->IsMeasuring()) << "no stored depth, no line";
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(0, 30));
}

TEST_F(EchogramMouseTest, APingRepaintsTheMarkerLinesBandsAndTheWholeAreaWhileAMeasuringLineShows)
{
    // A marker line at 25 m, with slope history on so a measuring line can start.
    doc.m_variableDepth = true;
    doc.m_variableDepthValue = 25.0;
    access.slope.SetHistoryOn(true);
    // Pings all across the area, under the label too.
    for (int k = 0; k < 150; ++k)
        Ping(50.0);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    Ping();
    // Waits until the first paint and any pending updates are done, so what painted records later
    // comes from the pings alone.
    ASSERT_TRUE(shelltest::WaitFor([&] { return !view->HasPendingUpdates() && !probe->painted.isEmpty(); }));
    QCoreApplication::processEvents();
    const int area = 200 - view->GetScaleMargin();
    // The marker's band: its line plus a label of one font height, with two pixels to spare.
    const int band = QFontMetrics(view->font()).height() + 2;
    // True when every pixel of r was repainted since painted was last cleared.
    const auto covered = [&](const QRect& r) { return (QRegion(r) - probe->painted).isEmpty(); };
    const auto pingAndPaint = [&] {
        probe->painted = QRegion();
        Ping();
        // Flushes the view's pending updates so the ping's repaint is issued now instead of
        // waiting for a timer.
        view->FlushUpdates();
        return shelltest::WaitFor([&] { return !probe->painted.isEmpty(); });
    };

    // What the window shows, scrolled and repainted in part, against a
    // paint of the whole view.
    const auto showsAsPainted = [&] {
        const auto picture = [&](const QImage& image) {
            return image.convertToFormat(QImage::Format_RGB32).copy(0, 0, area, 100);
        };
        // grabWindow reads what the window system shows, including the scrolled parts, while
        // grab() renders the widget afresh. Both are cut to the picture area, leaving out the
        // strip.
        const QImage shown = view->screen()->grabWindow(view->winId()).toImage();
        return shown.size() == QSize(200, 100) && picture(shown) == picture(view->grab().toImage());
    };

    // The picture moves along the line: only the label, which moved with
    // it, is repainted.
    const int label = QFontMetrics(view->font()).horizontalAdvance(QStringLiteral(" 25.00m"));
    ASSERT_TRUE(pingAndPaint());
    // The label's own rectangle at row 25 is repainted each ping; the rest of its band is
    // scrolled, not repainted.
    EXPECT_TRUE(covered(QRect(0, 25, label, band))) << "the label stays where it is";
    EXPECT_FALSE(covered(QRect(0, 25, area - 1, band))) << "the line moved along itself";
    EXPECT_FALSE(covered(QRect(0, 60, area - 1, 1))) << "not the whole area";
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(pingAndPaint());
    EXPECT_TRUE(showsAsPainted()) << "line and label where they were, the picture moved on under them";

    // A value set elsewhere (its dialog): the next ping repaints the old
    // band and the new one.
    doc.m_variableDepthValue = 60.0;
    ASSERT_TRUE(pingAndPaint());
    EXPECT_TRUE(covered(QRect(0, 25, area, band)));
    EXPECT_TRUE(covered(QRect(0, 60, area, band)));
    EXPECT_FALSE(covered(QRect(0, 90, area - 1, 1)));
    EXPECT_TRUE(showsAsPainted()) << "nothing left of the old line";

    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 30));
    ASSERT_TRUE(view->IsMeasuring());
    QCoreApplication::processEvents();
    ASSERT_TRUE(pingAndPaint());
    // While a measuring line shows, every ping repaints the whole picture area.
    EXPECT_TRUE(covered(QRect(0, 0, area, 100))) << "the line's start moved with the picture";
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(100, 30));
}

TEST_F(EchogramMouseTest, ClickSendsThePingsPositionAndMarksItWithAnXButNotNearTheTop)
{
    samples.echoDepth = 40.0;
    // Pings across the area, of which the history has the last 60.
    for (int i = 0; i < 90; ++i)
        Ping();
    history.EnsureHistoryLength(200);
    // Two fixes 100 s apart, 2 minutes apart in latitude and longitude, so a ping at i seconds
    // lies 2 × i / 100 minutes from the first fix.
    history.ParseNavigationTelegram("$GPGGA,1,5900.0000,N,01000.0000,E", kT0);
    history.ParseNavigationTelegram("$GPGGA,1,5902.0000,N,01002.0000,E", kT0 + 100 * kSecond);
    for (int i = 1; i <= 60; ++i) {
        history.AddPing(kT0 + i * kSecond);
        Ping();
    }
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(100, 29));  // T + 10 is 30
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(MarkPixels(QRect(90, 15, 20, 30)), 0);

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(100, 60));  // 46 pings back
    ASSERT_EQ(sent.size(), 1u);
    // The 14th history ping at 14 s gives 2 × 14 / 100 = 0.28 minutes on each axis. 60.00 is the
    // depth of row 60.
    EXPECT_EQ(sent[0], "VGR 5900.2800000,1000.2800000,60.00,0") << "the 14th ping's position";
    EXPECT_GT(MarkPixels(QRect(92, 52, 17, 17)), 5) << "the X at the point";
    // The picture has 0xFF pixels only inside the X's box.
    EXPECT_EQ(MarkPixels(QRect(0, 0, 200, 100)), MarkPixels(QRect(92, 52, 17, 17))) << "and nowhere else";
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ShowProgramColours();
    shelltest::Screenshot(*view, "echogram-position-mark");
    // A new history ping and picture ping move the X one column left, to a box starting at x 91.
    history.AddPing(kT0 + 61 * kSecond);
    Ping();
    EXPECT_GT(MarkPixels(QRect(91, 52, 17, 17)), 5) << "and it moves on with the picture";

    // x 10 lies further back than the 61 history pings reach.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(10, 60));
    EXPECT_EQ(sent.size(), 1u) << "a ping the history no longer has";

    // A double click marks the point as well; one of the right button does
    // nothing.
    const auto doubleClick = [&](Qt::MouseButton button, QPoint at) {
        // button and buttons are both set to the clicked button, as the window system reports a
        // double click.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(at), view->mapToGlobal(QPointF(at)), button, button, {});
        QApplication::sendEvent(view.get(), &click);
    };
    doubleClick(Qt::RightButton, {120, 80});
    EXPECT_EQ(sent.size(), 1u);
    doubleClick(Qt::LeftButton, {120, 80});  // 26 back: the 35th of 61 pings
    ASSERT_EQ(sent.size(), 2u);
    // The 35th ping at 35 s: 2 × 35 / 100 = 0.70 minutes. Row 80 gives 80.00.
    EXPECT_EQ(sent[1], "VGR 5900.7000000,1000.7000000,80.00,0");
    EXPECT_GT(MarkPixels(QRect(112, 72, 17, 17)), 5);
    doubleClick(Qt::LeftButton, {120, 20});
    EXPECT_EQ(sent.size(), 2u) << "nor near the top";
}

TEST_F(EchogramMouseTest, ClickOnARowSendsItsPositionWithHeadingAcrossTrackAndTheRowsOwnExternalDepth)
{
    doc.m_sidescan = true;
    doc.m_rangeReference = CEchogramDoc::SIDESCAN;
    doc.m_externalDepth = true;
    doc.m_depthSourceName = "T38";
    // Slant ranges across track: 100 m to starboard at x 150 and 160 m to port at x 20. The sent
    // across-track value is the horizontal distance, such as 80 = sqrt(100² - 60²).
    doc.m_sidescanRange[0] = doc.m_sidescanRange[1] = 200.0;  // x = 150 is 100 m to starboard, x = 20 160 m to port
    history.EnsureHistoryLength(300);
    history.ParseNavigationTelegram("$GPGGA,1,5900.0000,N,01000.0000,E", kT0);
    history.ParseNavigationTelegram("$GPGGA,1,5902.0000,N,01002.0000,E", kT0 + 4 * kSecond);
    // Heading moves from 90 to 100 degrees over the same 4 s as the fixes, so at t seconds it is
    // 90 + 2.5 × t and the position is t / 2 minutes on each axis.
    history.ParseHeadingTelegram("$HEHDT,90.0,T", kT0);
    history.ParseHeadingTelegram("$HEHDT,100.0,T", kT0 + 4 * kSecond);
    // Two pings the history has and the view never drew.
    history.AddPing(kT0 + kSecond / 10);
    history.AddPing(kT0 + kSecond / 10);
    for (int i = 1; i <= 14; ++i) {
        // Each ping gets the T38 source's depth: 60 m for the second ping, 28 m for all others,
        // stored per row by the view.
        program.sources = {{"Geo", 5.0}, {"T38 38 kHz", i == 2 ? 60.0 : 28.0}};
        history.AddPing(kT0 + i * kSecond / 4);
        Ping();
    }
    ASSERT_TRUE(view->Picture().IsRowOrientation());
    ASSERT_EQ(view->GetTopMargin(), 20);
    ASSERT_EQ(view->ExternalDepthHistory().size(), 14u);

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 29));  // T + 10 is 30
    EXPECT_TRUE(sent.empty());

    // Rows count back from the newest, T; twelve back is the second ping,
    // at kT0 + 0.5 s, which had the external depth of 60 m.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 32));
    ASSERT_EQ(sent.size(), 1u);
    // The second ping at 0.5 s: 0.25 minutes and heading 91.25. Across track sqrt(100² - 60²) =
    // 80, with that row's own depth of 60.
    EXPECT_EQ(sent[0], "SSG 5900.2500000,1000.2500000,HDT 91.25,80.00,60.00");
    // The box is centred on the click at (150, 32).
    EXPECT_GT(MarkPixels(QRect(142, 24, 17, 17)), 5) << "the X at the point";
    history.AddPing(kT0 + 15 * kSecond / 4);
    Ping();
    EXPECT_GT(MarkPixels(QRect(142, 25, 17, 17)), 5) << "and it moves down with the picture";

    // Eleven back (now twelve) is the third ping, 28 m below, to port.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, 32));
    ASSERT_EQ(sent.size(), 2u);
    // The third ping at 0.75 s: 0.375 minutes, heading 91.875. 160 m slant over 28 m depth gives
    // sqrt(160² - 28²) ≈ 157.53, negative to port.
    EXPECT_EQ(sent[1], "SSG 5900.3750000,1000.3750000,HDT 91.88,-157.53,28.00");

    // Fifteen back the history still has a ping, but the view has no row.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 36));
    EXPECT_EQ(sent.size(), 2u);

    for (int i = 0; i < 250; ++i)
        Ping();
    // After 265 pings the per-row depths keep 200, the larger of the view's 200 width and 100
    // height, dropping the oldest first.
    EXPECT_EQ(view->ExternalDepthHistory().size(), 200u) << "at most max(W, H) rows";
    // The oldest kept row is one of the 28 m pings; the 60 m one has been dropped.
    EXPECT_EQ(view->ExternalDepthHistory().front(), 28.0);
}

TEST_F(EchogramMouseTest, AnnotationMessageMarksTheNextColumnAndWritesAnyText)
{
    doc.m_eventMarker = true;
    const int newest = view->Picture().NewestColumn();
    // A plain text, a 100 KiB text and bytes that are not valid UTF-8. Each must still mark the
    // column.
    const std::string texts[] = {"Trawl out", std::string(100 * 1024, 'W'), "bad \xC3\x28 \xFF\xFE utf-8"};
    for (const std::string& text : texts) {
        SendMessage(view->GetSafeHwnd(), app::WM_ES_ANNOTATION, 0, reinterpret_cast<LPARAM>(text.c_str()));
        Ping();
        // Rows 0 to 3 of the newest column carry index 193, the annotation mark, above where the
        // text begins.
        for (int row = 0; row < 4; ++row)  // the text begins below
            EXPECT_EQ(view->Picture().At(newest, row), 193) << text.size();
    }
    // A null text pointer still marks the column, and only for the ping that follows; the next
    // ping shows background index 78 again.
    SendMessage(view->GetSafeHwnd(), app::WM_ES_ANNOTATION, 0, 0);
    Ping();
    EXPECT_EQ(view->Picture().At(newest, 50), 193) << "without a text the column is marked";
    Ping();
    EXPECT_EQ(view->Picture().At(newest, 50), 78) << "once";

    // The message arrives while frozen and is dropped, not held for the ping after unfreezing.
    doc.m_frozen = true;
    SendMessage(view->GetSafeHwnd(), app::WM_ES_ANNOTATION, 0, 0);
    doc.m_frozen = false;
    Ping();
    EXPECT_EQ(view->Picture().At(newest, 50), 78) << "a frozen document takes none";
}

TEST_F(EchogramMouseTest, AutomaticStartFollowsTheBottomAndKeepsItForADamagedDepth)
{
    const TempFolder folder;
    const std::string log = folder.File("events.log");
    // The event log is pointed at a temporary file so the records of this case can be counted. It
    // is unset again before reading, so later cases do not write there.
    setenv("ZELVAR_EVENTLOG_FILE", log.c_str(), 1);
    doc.m_range = 30.0;
    doc.m_surfaceAutoStart = true;
    access.bottom = 28.0;
    Ping();
    EXPECT_EQ(doc.m_start, 12.0);
    // A bottom of 20000 m lies far outside the 30 m window. The start is kept at 12 for both
    // pings, and only one log record is written for the run.
    access.bottom = 20000.0;
    Ping();
    Ping();
    EXPECT_EQ(doc.m_start, 12.0) << "kept";
    doc.m_surfaceAutoRange = true;
    access.bottom = 90.0;
    Ping();
    // With automatic range on, a 90 m bottom raises the range to 200.
    EXPECT_EQ(doc.m_range, 200.0) << "the range follows too: two presets above 100 m";
    unsetenv("ZELVAR_EVENTLOG_FILE");
    std::ifstream in(log);
    std::string line;
    int records = 0;
    while (std::getline(in, line))
        records += line.find("Automatic start kept") != std::string::npos;
    EXPECT_EQ(records, 1) << "one record for the run of damaged pings";
}

TEST_F(EchogramMouseTest, ResizeTellsTheDocumentItsSizeAndFreezesItWhenTooLow)
{
    // The view is hidden, so the resize event is sent by hand as in MakeView. At 14 pixels the
    // document freezes and takes 14 as its column length and the 200-pixel width as its total
    // rows.
    view->resize(200, 14);
    QResizeEvent event(QSize(200, 14), QSize(200, 100));
    QApplication::sendEvent(view.get(), &event);
    EXPECT_TRUE(doc.m_frozen);
    EXPECT_EQ(doc.GetColumnLength(), 14);
    EXPECT_EQ(doc.GetTotalRows(), 200);
}

// Moving the mouse over an echogram makes its channel's frame the active
// one, with the echogram in focus, however deep in the frame it sits.
TEST(EchogramMouseFocus, TheFrameUnderTheMouseBecomesActive)
{
    shelltest::QtApp();
    // The documents outlive the area, whose frames delete the views.
    CTestDisplayContext program;
    // Both documents share one test context and are declared before the area, so they are
    // destroyed after it.
    CEchogramDoc docs[2] = {CEchogramDoc(program.Context()), CEchogramDoc(program.Context())};
    QMdiArea area;
    area.resize(800, 400);
    CEchogramView* views[2] = {};
    QMdiSubWindow* frames[2] = {};
    for (int i = 0; i < 2; ++i) {
        // A pane inside the frame, as the channel frames' splitters hold it.
        auto* pane = new QWidget;
        auto* layout = new QVBoxLayout(pane);
        views[i] = new CEchogramView(&docs[i]);
        layout->addWidget(views[i]);
        frames[i] = area.addSubWindow(pane);
        frames[i]->setGeometry(0, i * 180, 700, 160);
        frames[i]->show();
    }
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    // Frame 0 is made active and view 1 is checked unfocused first, so a later change can only
    // come from the mouse moves.
    area.setActiveSubWindow(frames[0]);
    ASSERT_EQ(area.activeSubWindow(), frames[0]);
    ASSERT_FALSE(views[1]->hasFocus());

    // Only a mouse move, no click: the hover alone has to activate frame 1 and focus its view.
    QTest::mouseMove(views[1], QPoint(50, 40));
    EXPECT_TRUE(shelltest::WaitFor([&] { return area.activeSubWindow() == frames[1]; }));
    EXPECT_TRUE(views[1]->hasFocus());
    QTest::mouseMove(views[0], QPoint(60, 30));
    EXPECT_TRUE(shelltest::WaitFor([&] { return area.activeSubWindow() == frames[0] && views[0]->hasFocus(); }));
}

namespace {
// The widget around an echogram, as a splitter's pane: each paint's region
// recorded.
class PaintedParent : public QWidget
{
public:
    // Union of the paint regions the parent receives after it was last cleared.
    QRegion painted;

protected:
    // The parent only records regions and paints nothing.
    void paintEvent(QPaintEvent* event) override { painted += event->region(); }
};
}  // namespace

// A moved or resized echogram has the widget around it repainted whole, not
// only the strip the move uncovers.
TEST(EchogramMouseParent, AMoveOrAResizeRepaintsTheParent)
{
    shelltest::QtApp();
    CTestDisplayContext program;
    CEchogramDoc doc(program.Context());
    PaintedParent parent;
    parent.resize(400, 200);
    // Created with new as a Qt child of parent, which deletes it; the empty context uses defaults.
    auto* view = new CEchogramView(&doc, {}, &parent);
    view->setGeometry(10, 10, 200, 100);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Waits for the first paint and drains events so the first exposure is not counted as a
    // repaint.
    ASSERT_TRUE(shelltest::WaitFor([&] { return !parent.painted.isEmpty(); }));
    QCoreApplication::processEvents();
    // True once every pixel of the parent outside the view's current geometry has been repainted,
    // not just the strip the move or resize uncovered.
    const auto repaintedAround = [&] {
        return shelltest::WaitFor(
            [&] { return (QRegion(parent.rect()) - view->geometry() - parent.painted).isEmpty(); });
    };

    parent.painted = QRegion();
    view->move(20, 30);
    EXPECT_TRUE(repaintedAround()) << "moved";
    parent.painted = QRegion();
    view->resize(150, 60);
    EXPECT_TRUE(repaintedAround()) << "resized";
}
