/*
 * Drives a real CEchogramView through document pings and checks the palette-indexed picture it
 * keeps. Each ping writes the newest column, or the top row for a side-looking document, with echo
 * 164, background 78, lines and text 79, and marks 193 to 195. The fixture sets up a document on a
 * T38 channel and a 200 by 100 view with a 54-column scale strip, which gives 146 picture columns
 * and 100 rows over 100 m, one metre a row. The sample source, the view's channel access and the
 * mark sources return whatever each case sets. Further tests cover resizing, the ring once it
 * wraps, printer copies and the region each ping repaints.
 */
#include "display/ui/EchogramView.h"

#include "app/ui/tests/QtTestSupport.h"
#include "base/DepthUnit.h"
#include "display/ESDocList.h"
#include "display/EchogramDoc.h"
#include "display/tests/StubEchogramChannel.h"
#include "display/tests/TestDisplayContext.h"
#include "display/tests/TestPingRound.h"
#include "engine/Channel.h"
#include "platform/FileTime.h"
#include "sensors/ExternalDepth.h"
#include "testsupport/ui/QtWait.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {
// The sample levels that OneEchoChannel writes; the tests expect kWeak to show as background 78
// and kEcho as echo 164.
constexpr std::int16_t kWeak = -9000;
constexpr std::int16_t kEcho = -850;  // about -10 dB

// A channel whose column has one echo at a chosen sample index.
class OneEchoChannel : public CStubEchogramChannel
{
public:
    // Sample index of the echo; -1 leaves every sample weak, which the mark tests use so that only
    // the marks differ from background.
    int echoIndex = 10;
    // Fills all n samples and ignores the other arguments, so every ping returns the same column
    // until echoIndex changes.
    bool GetPingSamples(std::int16_t* out, int n, double, double, int, int) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = i == echoIndex ? kEcho : kWeak;
        return true;
    }
};

// The channel as the views under test read it: the echo (-10 dB) at level
// 5 and nothing below -20 dB, the bottom the case sets, a slope tracker that records what it is
// told, and the second side from the case's external depth table.
struct FakeViewChannel : IEchogramViewChannel
{
    // A depth in metres that counts as valid only while it is positive, so 0 means no bottom.
    double bottom = 0.0;  // none while not positive
    int halfPoints = 0;
    bool haveAngle = false;
    double angle = 0.0;
    const CExternalDepth* table = nullptr;
    // Each SetSlopeHistorySize and UpdateSlopeValidity call is appended, so a test can assert the
    // exact sequence of calls the view made.
    std::vector<int> historySizes;
    std::vector<bool> validity;

    void GetColorScale(CColorScaleSettings& scale) override
    {
        // All five selectors get -20 dB with a 2.5 dB interval; the palette indices the tests
        // expect depend on this scale.
        for (int selector = 0; selector <= 4; ++selector)
            scale.SetValueBySelector(selector, -20.0);
        scale.SetInterval(2.5);
    }
    bool GetDepth(double& d) override
    {
        d = bottom;
        return bottom > 0.0;
    }
    bool IsSkipping() override { return false; }
    void SetSlopeHistorySize(int columns) override { historySizes.push_back(columns); }
    int GetSlopeHalfPointCount() override { return halfPoints; }
    void UpdateSlopeValidity(bool valid) override { validity.push_back(valid); }
    bool GetSlopeAngle(double& degrees) override
    {
        degrees = angle;
        return haveAngle;
    }
    bool GetSecondSide(const std::string& name, std::vector<std::int16_t>& samples) override
    {
        // Goes through the view's own static reader, so the table lookup is the real one; a null
        // table gives no second side.
        return CEchogramView::ReadSecondSide(table, name, samples);
    }
    std::uint64_t GetPingTime() override { return pingTime; }
    double GetSoundVelocity() override { return soundVelocity; }
    std::uint64_t pingTime = 0;
    double soundVelocity = 1500.0;
};

// What the marks read besides the channel, as each case sets it.
struct FakeMarkSources : IEchogramMarkSources
{
    // The per-sensor state and depth that GetNetSensors copies out; the marks test expects only
    // kFresh entries to be drawn.
    int states[INetSensors::kSensors] = {};
    double depths[INetSensors::kSensors] = {};
    double pingerDepth = 0.0;  // synchronising while positive
    bool multiPulse = false;
    double smoothed = 0.0, period = 0.0;

    void GetNetSensors(int s[INetSensors::kSensors], double d[INetSensors::kSensors]) const override
    {
        for (int i = 0; i < INetSensors::kSensors; ++i) {
            s[i] = states[i];
            d[i] = depths[i];
        }
    }
    bool GetPingerDepth(double& depth) const override
    {
        depth = pingerDepth;
        return pingerDepth > 0.0;
    }
    // Hands out the smoothed and period depths together, and reports them valid only while
    // multiPulse is set.
    bool GetMultiPulseDepths(double& a, double& b) const override
    {
        a = smoothed;
        b = period;
        return multiPulse;
    }
};

// The view as the window system paints it: each paint's region recorded.
class ProbeView : public CEchogramView
{
public:
    using CEchogramView::CEchogramView;
    // The paint regions in call order; tests clear the list before a ping and then inspect its
    // first or last entry.
    std::vector<QRegion> painted;

protected:
    void OnDraw(QPainter& painter) override
    {
        // The region is recorded before the base class draws, so the list gets one entry for each
        // OnDraw call.
        painted.push_back(PaintRegion());
        CEchogramView::OnDraw(painter);
    }
};

class EchogramViewTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The application object has to exist before any widget is built.
        shelltest::QtApp();
        CChannel::Construction cc;
        cc.SourceName = "T38";
        channel = std::make_unique<CChannel>(cc);
        // The engine channel is named T38, which the external-depth filter in the marks test
        // matches.
        doc.SetChannel(channel.get());
        doc.SetEchogramChannel(&fake);
        doc.m_range = 100.0;
        doc.m_start = 0.0;
        doc.m_rangeReference = CEchogramDoc::SURFACE;  // new documents alternate their defaults
        doc.m_scale = false;                           // the depth grid: only where a case asks for it
        // A document's request to update its views calls UpdateAllViews directly.
        program.updateViews = [](CAbstractESDoc& d) { d.UpdateAllViews(); };
        SViewContext context;
        context.markSources = &marks;
        view = std::make_unique<ProbeView>(&doc, context);
        // The view reads depth, slope, thresholds, ping time, sound speed and the second side
        // through viewChannel.
        view->SetChannelAccess(&viewChannel);
        // Subtracting the 54-column scale strip from the width of 200 leaves 146 picture columns,
        // and 100 rows over the 100 m range make one metre a row.
        Resize(200, 100);
        view->OnInitialUpdate();
    }
    void TearDown() override { view.reset(); }
    void Resize(int w, int h)
    {
        view->resize(w, h);
        QResizeEvent event(QSize(w, h), QSize());
        QApplication::sendEvent(view.get(), &event);
    }
    // Each call pushes one source update through the document to every attached view.
    void Ping() { doc.OnSourceUpdate(1, displaytest::FirstChannelRound()); }
    // The palette index at a given row of the column that the last ping wrote.
    int Newest(int row) const { return view->Picture().At(view->Picture().NewestColumn(), row); }

    CTestDisplayContext program;
    FakeMarkSources marks;
    OneEchoChannel fake;
    FakeViewChannel viewChannel;
    std::unique_ptr<CChannel> channel;
    CEchogramDoc doc{program.Context()};
    std::unique_ptr<ProbeView> view;
    // An alias, so that cases can set the bottom depth directly.
    double& bottom = viewChannel.bottom;
};
}  // namespace

TEST_F(EchogramViewTest, PingsScrollLeftAndEachWritesItsColumn)
{
    ASSERT_TRUE(view->IsEnabled());
    EXPECT_EQ(doc.GetColumnLength(), 100);
    // The newest column lies just left of the 54-column scale strip: 200 - 54 - 1 = 145.
    const int newest = 200 - 54 - 1;
    fake.echoIndex = 10;
    Ping();
    fake.echoIndex = 30;
    Ping();
    const CEchogramPicture& p = view->Picture();
    // A sample index lands one row lower in the picture: index 30 goes to row 31, just as index 10
    // goes to row 11.
    EXPECT_EQ(p.At(newest, 31), 164);
    EXPECT_EQ(p.At(newest, 11), 78);
    EXPECT_EQ(p.At(newest - 1, 11), 164) << "the first ping moved one column left";
    EXPECT_EQ(p.At(newest - 1, 31), 78);
    // Column 146 is the first column of the scale strip; pings do not scroll it.
    EXPECT_EQ(p.At(newest + 1, 31), 193) << "the scale strip keeps its first fill";
}

TEST_F(EchogramViewTest, EveryViewOfTheDocumentTakesItsPingsUntilItGoes)
{
    // A second view of the same document, sized and initialised like the fixture's view.
    auto second = std::make_unique<CEchogramView>(&doc);
    second->SetChannelAccess(&viewChannel);
    second->resize(200, 100);
    QResizeEvent event(QSize(200, 100), QSize());
    QApplication::sendEvent(second.get(), &event);
    second->OnInitialUpdate();
    fake.echoIndex = 10;
    Ping();
    // Both views have the same size, so the fixture view's newest column index serves for both.
    const int newest = view->Picture().NewestColumn();
    EXPECT_EQ(view->Picture().At(newest, 11), 164);
    EXPECT_EQ(second->Picture().At(newest, 11), 164);

    second.reset();
    // Destroying a view removes it from the document's list of views.
    EXPECT_EQ(doc.GetViews(), std::vector<IDocumentView*>{view.get()});
    view.reset();
    EXPECT_TRUE(doc.GetViews().empty());
    // With no view attached, the ping must reach nothing that has been destroyed.
    Ping();  // no view left to reach
}

TEST_F(EchogramViewTest, BottomOfTheChannelDrawsTheLineWhereTheDepthLies)
{
    doc.m_bottomShown = true;
    bottom = 60.5;  // 100 rows over 100 m
    Ping();

    // 60.5 m at one metre a row marks both rows 60 and 61 with index 79.
    EXPECT_EQ(view->Picture().At(view->Picture().NewestColumn(), 60), 79);
    EXPECT_EQ(view->Picture().At(view->Picture().NewestColumn(), 61), 79);
}

TEST_F(EchogramViewTest, LowPaneFreezesAndTinyPaneDisables)
{
    // A 14-row pane freezes the document; a 5-row pane disables the view, while the column length
    // still follows the height.
    Resize(200, 14);
    EXPECT_TRUE(doc.m_frozen);
    Resize(200, 5);
    EXPECT_FALSE(view->IsEnabled());
    EXPECT_EQ(doc.GetColumnLength(), 5);
    Ping();  // nothing to draw on: must not touch anything
    // 58 columns leave no room for the scale strip, so the margin is 0 and the newest column is
    // 57.
    Resize(58, 40);
    EXPECT_TRUE(view->IsEnabled());
    EXPECT_FALSE(doc.m_frozen);
    EXPECT_EQ(view->GetScaleMargin(), 0);
    Ping();
    EXPECT_EQ(view->Picture().At(57, 11), 164) << "without a scale strip the newest column is the last";
}

TEST_F(EchogramViewTest, PaintedWindowShowsTheEchoInItsPaletteColour)
{
    Ping();
    // grab() paints through the palette, so each pixel is compared with GetColourTable at the same
    // index the picture holds.
    const QImage shot = view->grab().toImage();
    const int newest = view->Picture().NewestColumn();
    EXPECT_EQ(shot.pixel(newest, 11), view->GetColourTable()[164]);
    EXPECT_EQ(shot.pixel(newest, 50), view->GetColourTable()[78]);
}

TEST(EchogramViewScale, TextsAndTicks)
{
    // Values carry a leading space; 25 keeps its unit and 1500 is shown without it.
    EXPECT_EQ(CEchogramView::FormatScaleValue(25.0, "m"), " 25m");
    EXPECT_EQ(CEchogramView::FormatScaleValue(1500.0, "m"), " 1500");
    EXPECT_EQ(CEchogramView::TickRow(1, 95), 10);  // 9.5 rounds away from zero
    // TickRow(k, h) gives k tenths of h, rounded: 1 x 95 / 10 = 9.5 becomes 10, and 9 x 100 / 10
    // gives 90.
    EXPECT_EQ(CEchogramView::TickRow(9, 100), 90);
}

TEST_F(EchogramViewTest, ResizeKeepsTheOldPictureAtTheRightStretchedToTheNewHeight)
{
    Resize(354, 100);  // echogram area 300 columns
    fake.echoIndex = 49;
    // Echo index 49 is written at row 50.
    Ping();            // row 50 of the newest column
    // The old 300 columns move to columns 100 to 399 and every row doubles: row 50 becomes rows
    // 100 and 101, while row 99 comes from the background row 49.
    Resize(454, 200);  // 100 more columns, twice the height
    const CEchogramPicture& p = view->Picture();
    EXPECT_EQ(p.At(399, 100), 164);
    EXPECT_EQ(p.At(399, 101), 164);
    EXPECT_EQ(p.At(399, 99), 78);
    // Columns 0 to 99 had no old picture behind them and are filled with background.
    for (int x : {0, 50, 99})
        EXPECT_EQ(p.At(x, 100), 78) << "new column " << x;
    // 254 - 54 = 200 columns, so the newest column is now 199.
    Resize(254, 200);  // shrinking keeps the newest columns
    EXPECT_EQ(p.At(199, 100), 164);
}

// ---- Slope echogram ---------------------------------------------------------

TEST_F(EchogramViewTest, SlopeReferenceDrawsTheAngleQColumnsBackAndTellsTheTracker)
{
    const std::vector<int>& historySizes = viewChannel.historySizes;
    const std::vector<bool>& validity = viewChannel.validity;
    bool& haveAngle = viewChannel.haveAngle;
    // Three half-points make the slope column lag three columns behind the newest.
    viewChannel.halfPoints = 3;
    viewChannel.angle = 2.5;
    haveAngle = true;
    doc.m_rangeReference = CEchogramDoc::SLOPE;
    doc.m_start = 5.0;  // +5 degrees at the top, -5 at the foot of 100 rows
    // 10 degrees over 100 rows is 10 rows a degree, with zero at row 50.
    doc.m_range = 10.0;

    Ping();
    const CEchogramPicture& p = view->Picture();
    // The slope column lies as many columns left of the newest as there are half-points.
    const int slopeColumn = p.NewestColumn() - 3;
    EXPECT_EQ(p.At(slopeColumn, 50), 79) << "zero line";
    // Counting down from +5 at row 0, 2.5 degrees falls at row 25, and the mark covers rows 25 and
    // 26.
    EXPECT_EQ(p.At(slopeColumn, 25), 193) << "2.5 degrees";
    EXPECT_EQ(p.At(slopeColumn, 26), 193);
    EXPECT_EQ(p.At(slopeColumn, 11), 78) << "no samples in a slope column";
    // The columns between the slope column and the newest are the lag strip and stay background.
    for (int x = slopeColumn + 1; x <= p.NewestColumn(); ++x)
        EXPECT_EQ(p.At(x, 25), 78) << "lag strip column " << x;
    // The tracker is told the history size once: 200 - 54 - 1 = 145 columns.
    EXPECT_EQ(historySizes, std::vector<int>{200 - 54 - 1});
    EXPECT_EQ(validity, std::vector<bool>{true});
    EXPECT_EQ(view->GetSlopeLag(), 3);

    haveAngle = false;  // no fit: the slope column only moves on
    Ping();
    // The earlier angle has scrolled one column left, and nothing new is drawn at the slope
    // column.
    EXPECT_EQ(p.At(slopeColumn - 1, 25), 193);
    EXPECT_EQ(p.At(slopeColumn, 25), 78);

    doc.m_rangeReference = CEchogramDoc::SURFACE;
    doc.m_range = 100.0;
    doc.m_start = 0.0;
    Ping();
    // Each of the two slope pings reported true; leaving the slope reference reports false once.
    EXPECT_EQ(validity, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(p.At(p.NewestColumn(), 11), 164) << "other references write samples again";
}

// ---- Row orientation --------------------------------------------------------

TEST_F(EchogramViewTest, SideLookingDocumentWritesRowsWithTheSecondSideFromTheExternalTable)
{
    CExternalDepth table;
    ASSERT_EQ(table.SetSourceName(0, "Starboard"), 1);
    std::array<std::uint32_t, CExternalDepth::kBlockWords> block{};
    for (std::uint32_t& word : block)
        word = 0xDCD8DCD8u;  // -9000 in both halves: weak
    block[2] = 0xDCD8FCAEu;  // sample 4 is an echo (-850), sample 5 weak
    ASSERT_EQ(table.SetSourceBlock("Starboard", block.data()), 1);
    // The view channel reads the second side from this table.
    viewChannel.table = &table;

    doc.m_sidescan = true;
    doc.m_rangeReference = CEchogramDoc::SIDESCAN;
    doc.m_sidescanRange[0] = 50.0;
    doc.m_sidescanRange[1] = 50.0;
    doc.m_publishPartner = true;
    // The partner name is the table entry that the second side is read from.
    doc.m_partnerName = "Starboard";
    fake.echoIndex = 10;
    Ping();
    const CEchogramPicture& p = view->Picture();
    ASSERT_TRUE(p.IsRowOrientation());
    // Rows begin below a 20-row header, and the newest row is row t.
    const int t = view->GetTopMargin();
    EXPECT_EQ(t, 20);
    // The split is at column 100: side 0 writes this side's samples leftward from 100 and the
    // second side rightward from it.
    EXPECT_EQ(p.At(100 - 10, t), 164) << "this side: sample 10 left of the split at 100";
    EXPECT_EQ(p.At(100 + 4, t), 164) << "second side: sample 4 right of the split";
    EXPECT_EQ(p.At(100 + 5, t), 78);
    EXPECT_EQ(p.At(100 - 11, t), 78);

    // Side 1 mirrors the row, so column x becomes 199 - x: 90 goes to 109 and 104 goes to 95.
    doc.m_sidescanSide = 1;
    Ping();
    EXPECT_EQ(p.At(199 - 90, t), 164) << "side 1 is the mirror";
    EXPECT_EQ(p.At(199 - 104, t), 164);
    // The previous row scrolled down one, so column 90 at t + 1 still holds the first ping's echo.
    EXPECT_EQ(p.At(90, t + 1), 164) << "the previous row moved down";

    // With no table, GetSecondSide fails and that half of the row is background.
    viewChannel.table = nullptr;
    Ping();
    EXPECT_EQ(p.At(199 - 104, t), 78) << "no table: no second side";
    EXPECT_EQ(p.At(199 - 90, t), 164);
}

// ---- Printer copy -----------------------------------------------------------

// The page colours of the copies: echo level 5 prints as 5, the background
// as 0, anything else as 14; 9 stands for a pixel left as it was.
CPrinterPage::ColourMap PrintMap()
{
    // Every index not named below maps to page colour 14.
    CPrinterPage::ColourMap map;
    map.fill(14);
    map[164] = 5;
    map[78] = 0;
    return map;
}

TEST_F(EchogramViewTest, PrinterCopyStretchesTheNewestColumnAndAdvancesY)
{
    fake.echoIndex = 10;  // picture row 11
    Ping();
    CPrinterPage page;
    ASSERT_TRUE(page.Create(40, 400));
    page.Clear(9);
    int y = 10;
    // Column 7 is printed from y = 10 at scale 1.5, so 100 rows become 150 page rows and y
    // advances by that much.
    view->CopyNewestLine(page, PrintMap(), 7, y, 1.5);
    EXPECT_EQ(y, 10 + 150);
    y = 200;
    view->CopyNewestLine(page, PrintMap(), 8, y, 0.0);
    EXPECT_EQ(y, 200) << "a scale of 0 prints nothing";
    int extent = 5;
    // AddLineExtent adds the height of a column, 100 rows, to the extent.
    view->AddLineExtent(extent);
    EXPECT_EQ(extent, 105);
    // Row 11 scales to 16.5; the echo appears at offset 17 and offset 15 is background.
    EXPECT_EQ(page.Pixel(7, 10 + 17), 5) << "row 11 x 1.5";
    EXPECT_EQ(page.Pixel(7, 10 + 15), 0);
    EXPECT_EQ(page.Pixel(7, 159), 0);
    EXPECT_EQ(page.Pixel(7, 160), 9) << "exactly 150 rows";
    // Only column 7 is written, so its neighbours keep the cleared value 9.
    EXPECT_EQ(page.Pixel(6, 27), 9);
    EXPECT_EQ(page.Pixel(8, 27), 9);
}

TEST_F(EchogramViewTest, PrinterCopyOfARowStandsItUpWithoutGapsAndKeepsY)
{
    doc.m_sidescan = true;
    doc.m_rangeReference = CEchogramDoc::SIDESCAN;
    doc.m_sidescanRange[0] = 50.0;
    doc.m_sidescanRange[1] = 50.0;
    fake.echoIndex = 10;  // column 90
    Ping();
    CPrinterPage page;
    ASSERT_TRUE(page.Create(10, 500));
    page.Clear(9);
    int y = 20;
    // A row is printed standing up along the page's y: 200 columns at scale 2 fill 400 page rows
    // from y = 20, and y itself stays unchanged.
    view->CopyNewestLine(page, PrintMap(), 3, y, 2.0);
    EXPECT_EQ(y, 20) << "a row does not advance y";
    int extent = 0;
    view->AddLineExtent(extent);
    // For a row, the extent grows by the row's 200 columns.
    EXPECT_EQ(extent, 200);
    // Column 90 at scale 2 is offset 180, so the echo covers offsets 180 and 181.
    EXPECT_EQ(page.Pixel(3, 20 + 180), 5);
    EXPECT_EQ(page.Pixel(3, 20 + 181), 5) << "a scale of 2 widens the pixel";
    EXPECT_EQ(page.Pixel(3, 20 + 182), 0);
    // No page row in the checked span may keep the cleared 9, so scaling leaves no gaps.
    for (int yy = 22; yy < 20 + 400; ++yy)
        ASSERT_NE(page.Pixel(3, yy), 9) << "gap at " << yy;
}

TEST_F(EchogramViewTest, SideLookingViewShowsItsScaleAsAHeaderAndKeepsItsPicturesWidthOnResize)
{
    doc.m_sidescan = true;
    doc.m_rangeReference = CEchogramDoc::SIDESCAN;
    doc.m_sidescanRange[0] = 50.0;
    doc.m_sidescanRange[1] = 50.0;
    fake.echoIndex = 10;  // column 90 of 200
    Ping();
    const QImage shot = view->grab().toImage();
    // Index 79 is drawn as text and lines, and 78 as background.
    const QRgb text = view->GetColourTable()[79];
    const QRgb background = view->GetColourTable()[78];
    const int t = view->GetTopMargin();
    EXPECT_EQ(shot.pixel(60, t - 3), text) << "the header's line";
    EXPECT_EQ(shot.pixel(101, t - 6), text) << "tick 5 at 5 x 199 / 10 rounded, plus one";
    EXPECT_EQ(shot.pixel(100, t - 6), background);
    // In row orientation the newest row lies directly under the header.
    EXPECT_EQ(shot.pixel(90, t), view->GetColourTable()[164]) << "the newest row under the header";

    // Starboard side, 10 m of 100: sample 10 lies at column 199 - 10, where
    // a column picture would have its scale strip.
    doc.m_sidescanSide = 1;
    doc.m_sidescanRange[0] = 90.0;
    doc.m_sidescanRange[1] = 10.0;
    Ping();
    ASSERT_EQ(view->Picture().At(189, t), 164);
    Resize(300, 100);  // a wider pane keeps the rows, all of their width, at its right edge
    EXPECT_EQ(view->Picture().At(289, t), 164);
    // The first ping's echo at column 90 has shifted right by the 100 new columns and down one
    // row, to column 190.
    EXPECT_EQ(view->Picture().At(190, t + 1), 164) << "the first ping";
    EXPECT_EQ(view->Picture().At(50, t), 78) << "new columns are background";
}

// ---- The picture as a ring --------------------------------------------------

TEST_F(EchogramViewTest, OnceTheRingHasWrappedTheWindowThePrinterAndTheResizeSeeTheNewestPingsInOrder)
{
    // Echo k rows down for ping k: the picture shows a slope of echoes.
    const int area = 200 - 54;
    // 40 pings more than the picture has columns, so the ring wraps.
    const int pings = area + 40;
    for (int k = 1; k <= pings; ++k) {
        fake.echoIndex = k % 90;
        Ping();
    }
    const CEchogramPicture& p = view->Picture();
    const QRgb echo = view->GetColourTable()[164];
    // Column x shows ping number pings - (area - 1 - x); its echo index, k % 90, appears one row
    // lower, hence the + 1.
    auto echoRow = [&](int x) { return (pings - (area - 1 - x)) % 90 + 1; };
    const QImage shot = view->grab().toImage();
    // ShowImage is indexed, so its pixels are checked as palette indices rather than colours.
    const QImage shown = view->ShowImage();
    for (int x : {0, 1, 39, 40, 100, area - 1}) {
        EXPECT_EQ(p.At(x, echoRow(x)), 164) << "column " << x;
        EXPECT_EQ(shot.pixel(x, echoRow(x)), echo) << "window column " << x;
        EXPECT_EQ(shown.pixelIndex(x, echoRow(x)), 164) << "shown image column " << x;
    }

    CPrinterPage page;
    ASSERT_TRUE(page.Create(4, 200));
    page.Clear(9);
    int y = 0;
    // Only the newest column is copied, into page column 1 at scale 1, so page rows equal picture
    // rows.
    view->CopyNewestLine(page, PrintMap(), 1, y, 1.0);
    EXPECT_EQ(page.Pixel(1, echoRow(area - 1)), 5) << "the printer copies the newest ping";
    EXPECT_EQ(page.Pixel(1, echoRow(area - 2)), 0);

    // The 30 new columns go on the left, so old column x moves to x + 30 with its rows unchanged.
    Resize(200 + 30, 100);  // 30 new columns on the left, the old ones in order
    for (int x : {0, 1, 39, 40, 100, area - 1})
        EXPECT_EQ(view->Picture().At(x + 30, echoRow(x)), 164) << "carried column " << x;
}

// ---- What a ping repaints ---------------------------------------------------

TEST_F(EchogramViewTest, APingRepaintsOnlyTheNewColumnOnceTheWindowShowsThePicture)
{
    using zv::test::QtWaitUntil;
    view->show();
    Ping();
    // The first frame after the window appears shows the whole area.
    ASSERT_TRUE(QtWaitUntil([&] { return !view->HasPendingUpdates() && !view->painted.empty(); }));
    // Draining the remaining events means the next paint is caused only by the next ping.
    QCoreApplication::processEvents();
    const int newest = view->Picture().NewestColumn();

    view->painted.clear();
    Ping();
    ASSERT_TRUE(QtWaitUntil([&] { return !view->painted.empty(); }));
    // A single ping repaints exactly the newest column, 1 wide and 100 high.
    EXPECT_EQ(view->painted.front(), QRegion(newest, 0, 1, 100));

    // Pings between two frames scroll in together.
    view->painted.clear();
    Ping();
    Ping();
    Ping();
    // FlushUpdates sends the pending scroll as one update, so three pings give a single
    // three-column region that ends at the newest column.
    view->FlushUpdates();
    ASSERT_TRUE(QtWaitUntil([&] { return !view->painted.empty(); }));
    EXPECT_EQ(view->painted.front(), QRegion(newest - 2, 0, 3, 100));
    EXPECT_EQ(view->painted.size(), 1u);

    // What the window shows, scrolled piecewise, is the picture.
    for (int k = 0; k < 30; ++k) {
        fake.echoIndex = k;
        Ping();
        // Flushing at irregular points makes the window scroll in uneven steps.
        if (k % 7 == 0)
            view->FlushUpdates();
    }
    view->FlushUpdates();
    QCoreApplication::processEvents();
    // This grabs what the screen shows rather than a fresh render, so the results of the scrolling
    // are what gets compared.
    const QImage shown = view->screen()->grabWindow(view->winId()).toImage();
    ASSERT_EQ(shown.size(), QSize(200, 100));
    for (int x = 0; x <= newest; ++x)
        for (int row = 0; row < 100; ++row)
            ASSERT_EQ(shown.pixel(x, row), view->GetColourTable()[view->Picture().At(x, row)]) << x << "," << row;

    // A range change: its labels are repainted besides the new column.
    doc.m_newRangeMarker = true;
    // A first ping with the range marker on sets the range, so only the ping after it counts as a
    // change.
    Ping();
    view->FlushUpdates();
    QCoreApplication::processEvents();
    view->painted.clear();
    doc.m_range = 50.0;
    Ping();
    view->FlushUpdates();
    ASSERT_TRUE(QtWaitUntil([&] { return !view->painted.empty(); }));
    // The scale strip too: its values changed.
    const QRect column(newest, 0, 1, 100), scale(newest + 1, 0, 54, 100);
    // What remains after the column and the strip are subtracted has to be exactly the two labels.
    const QRegion labels = view->painted.front() - column - scale;
    EXPECT_TRUE(view->painted.front().contains(column));
    EXPECT_TRUE(view->painted.front().contains(scale));
    ASSERT_EQ(labels.rectCount(), 2) << "a top and a bottom label";
    for (const QRect& label : labels) {
        EXPECT_EQ(label.right(), newest - 1) << "right-aligned at the area's edge, beside the new column";
        EXPECT_LT(label.width(), 30);
        EXPECT_TRUE(label.top() == 0 || label.bottom() == 99) << "at the top or the foot";
    }
    QCoreApplication::processEvents();

    // After a resize there is nothing to scroll: the whole area is repainted.
    Resize(220, 100);
    // The resize is processed before the region list is cleared, so the paint checked below
    // belongs to the ping.
    QCoreApplication::processEvents();
    view->painted.clear();
    Ping();
    ASSERT_TRUE(QtWaitUntil([&] { return !view->painted.empty(); }));
    // After the resize the next paint covers the whole area of 220 - 54 = 166 columns.
    EXPECT_TRUE(view->painted.back().contains(QRect(0, 0, 220 - 54, 100)));
}

TEST_F(EchogramViewTest, APingAFrameAfterTheLastUpdateIsShownWithItsUpdateWithoutATimerOfItsOwn)
{
    using zv::test::QtWaitUntil;
    view->show();
    Ping();
    ASSERT_TRUE(QtWaitUntil([&] { return !view->HasPendingUpdates() && !view->painted.empty(); }));
    QCoreApplication::processEvents();
    const int newest = view->Picture().NewestColumn();
    // Pings come slower than the screen's frames, as they mostly do.
    ASSERT_TRUE(QtWaitUntil([&] { return view->SinceFlush() > view->FrameInterval(); }));

    view->painted.clear();
    // With more than a frame interval since the last flush, the ping's update goes out at once.
    Ping();
    EXPECT_FALSE(view->HasPendingUpdates()) << "scrolled in by the ping's own update, nothing left for a timer";
    ASSERT_TRUE(QtWaitUntil([&] { return !view->painted.empty(); }));
    EXPECT_EQ(view->painted.front(), QRegion(newest, 0, 1, 100));
}

// ---- Marks in the picture ---------------------------------------------------

namespace {
// Pixels of a colour in a rectangle of the picture as it shows.
int Count(const CEchogramPicture& p, const QRect& r, int colour)
{
    // Counts the pixels of one colour inside r, clipped to the picture, so a rectangle may reach
    // past an edge.
    int n = 0;
    for (int row = std::max(0, r.top()); row <= std::min(p.GetHeight() - 1, r.bottom()); ++row)
        for (int x = std::max(0, r.left()); x <= std::min(p.GetWidth() - 1, r.right()); ++x)
            n += p.At(x, row) == colour;
    return n;
}
}  // namespace

TEST_F(EchogramViewTest, MarksOfTheNewColumnLandOnTheirDepthsInTheirColours)
{
    // Each case gives its setup, the rows of the newest column with their expected colours, and
    // the rows that must stay background.
    struct Case
    {
        const char* legend;
        std::function<void(EchogramViewTest&)> set;
        std::vector<std::pair<int, int>> marked;  // row, colour
        std::vector<int> unmarked;
    };
    // 100 rows over 100 m: a depth's row is its metre.
    const Case cases[] = {
        {"net sensors: only fresh readings",
         [](EchogramViewTest& t) {
             t.doc.m_purseSeineMarker = true;
             // Sensors 0 and 2 are fresh and drawn in different colours; sensor 1 is old, so its
             // 30 m row stays background.
             t.marks.states[0] = t.marks.states[2] = INetSensors::kFresh;
             t.marks.states[1] = INetSensors::kOld;
             t.marks.depths[0] = 20.0;
             t.marks.depths[1] = 30.0;
             t.marks.depths[2] = 40.0;
         },
         {{20, 193}, {40, 195}},
         {21, 30, 41}},
        {"external depths whose source name holds the filter",
         [](EchogramViewTest& t) {
             t.doc.m_externalDepth = true;
             t.doc.m_depthSourceName = "T38";
             // Only names containing T38 pass: Geo and the empty name are skipped, and 170 m lies
             // beyond the 100 m range.
             t.program.sources = {{"Geo", 35.0}, {"T38 port", 55.0}, {"", 60.0}, {"T38 aft", 170.0}};
         },
         {{55, 193}, {56, 193}},
         {35, 60, 99}},
        {"the pinger while it synchronises",
         [](EchogramViewTest& t) { t.marks.pingerDepth = 42.0; },
         {{42, 193}, {43, 193}},
         {41, 44}},
        {"multi-pulse depths",
         [](EchogramViewTest& t) {
             t.doc.m_multiPulseMarker = true;
             t.marks.multiPulse = true;
             t.marks.smoothed = 25.0;
             // Both depths are drawn two rows thick in index 194.
             t.marks.period = 70.0;
         },
         {{25, 194}, {26, 194}, {70, 194}, {71, 194}},
         {27, 72}},
        {"marker depth, rounded",
         [](EchogramViewTest& t) {
             t.doc.m_variableDepth = true;
             // 33.5 is drawn at row 34, one row thick.
             t.doc.m_variableDepthValue = 33.5;
         },
         {{34, 193}},
         {33, 35}},
        {"marker height above the bottom of a bottom echogram",
         [](EchogramViewTest& t) {
             t.doc.m_rangeReference = CEchogramDoc::BOTTOM;
             t.doc.m_start = 15.0;
             t.doc.m_range = 25.0;
             t.bottom = 60.0;
             t.doc.m_variableDepth = true;
             t.doc.m_variableDepthValue = 5.0;  // (5 + 15) / 25 of the picture
         },
         {{80, 193}},
         {79, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        TearDown();
        // Mark sources and depth sources are reset between cases, because SetUp does not touch
        // them.
        marks = FakeMarkSources();
        program.sources.clear();
        SetUp();
        // An echo index of -1 leaves the column without echoes, so only the marks differ from
        // background.
        fake.echoIndex = -1;
        c.set(*this);
        Ping();
        for (const auto& [row, colour] : c.marked)
            EXPECT_EQ(Newest(row), colour) << "row " << row;
        for (int row : c.unmarked)
            EXPECT_EQ(Newest(row), 78) << "row " << row;
    }
}

TEST_F(EchogramViewTest, LinkedEchogramsWindowIsDashed)
{
    CESDocList list;
    CEchogramDoc partner(program.Context());
    partner.SetChannel(channel.get());
    partner.SetEchogramChannel(&fake);
    partner.m_rangeReference = CEchogramDoc::SURFACE;
    partner.m_start = 20.0;
    partner.m_range = 30.0;
    // Both documents attach to one source list; with m_rangeOtherMarker set, the view marks the
    // partner's 20 to 50 m window.
    partner.SetSource(&list);
    partner.AttachToSource();
    doc.SetSource(&list);
    doc.AttachToSource();
    doc.m_rangeOtherMarker = true;
    fake.echoIndex = -1;
    const int newest = view->Picture().NewestColumn();
    for (int ping = 1; ping <= 6; ++ping)
        Ping();
    // Pings 1, 2, 5 and 6 mark the partner's window from 20 to 50 m.
    const std::vector<bool> drawn = {true, true, false, false, true, true};
    // Ping p now sits at column newest - (6 - p), and rows 20, 21, 50 and 51 carry the window's
    // lines.
    for (int ping = 1; ping <= 6; ++ping)
        for (int row : {20, 21, 50, 51})
            EXPECT_EQ(view->Picture().At(newest - (6 - ping), row), drawn[ping - 1] ? 195 : 78)
                << "ping " << ping << " row " << row;
    // Both documents detach before they go out of scope.
    doc.DetachFromSource();
    partner.DetachFromSource();
}

TEST_F(EchogramViewTest, DepthGridOfQuarterMetresIsDashedAndLabelledWhenItsCountdownRunsOut)
{
    // 200 rows over 10 m is 20 rows a metre, and 40 lines make a line every quarter metre, which
    // is 5 rows.
    Resize(200, 200);
    doc.m_range = 10.0;
    doc.m_scale = true;
    doc.m_depthLines = 40;
    doc.m_showAnnotation = true;
    fake.echoIndex = -1;
    const CEchogramPicture& p = view->Picture();
    const int newest = p.NewestColumn();
    // Rows between the lines at 5 and 10 cm: only the labels, right-aligned
    // at the area's edge with their foot 5 rows below their line, reach them.
    const QRect between(newest - 40, 6, 41, 4);
    for (int ping = 1; ping <= 28; ++ping) {
        Ping();
        // The grid draws on pings 1 and 2 of every four, which makes its dashes.
        const bool draws = ping % 4 == 1 || ping % 4 == 2;
        EXPECT_EQ(Newest(20), draws ? 79 : 78) << "whole metre, ping " << ping;
        EXPECT_EQ(Newest(21), draws ? 79 : 78) << "whole metres are two rows, ping " << ping;
        EXPECT_EQ(Newest(5), draws ? 79 : 78) << "quarter metre, ping " << ping;
        EXPECT_EQ(Newest(6), 78) << "a quarter metre is one row";
        EXPECT_EQ(Newest(0), 79) << "the top pixel every ping";
        ASSERT_EQ(Count(p, between, 79), 0) << "no label before ping 29";
    }
    Ping();  // the fifteenth ping that draws
    EXPECT_GT(Count(p, between, 79), 5) << "labels now";
    for (int ping = 30; ping <= 40; ++ping)
        Ping();
    // The 11 columns written after the labels hold no label pixels.
    EXPECT_EQ(Count(p, QRect(newest - 10, 6, 11, 4), 79), 0) << "and not again until the countdown runs out";
    // Pings 30 to 40 moved the labels 11 columns to the left.
    EXPECT_GT(Count(p, between.translated(-11, 0), 79), 5) << "the labels moved on with the picture";
}

TEST_F(EchogramViewTest, DepthGridOfSixMetresHasSingleRowLines)
{
    // 30 m over 100 rows with 5 lines gives a line every 6 m, which is 20 rows, each one row
    // thick.
    doc.m_range = 30.0;
    doc.m_scale = true;
    doc.m_depthLines = 5;
    fake.echoIndex = -1;
    Ping();
    for (int row : {20, 40, 60, 80})
        EXPECT_EQ(Newest(row), 79) << row;
    for (int row : {21, 41, 61, 81})
        EXPECT_EQ(Newest(row), 78) << row;
}

TEST_F(EchogramViewTest, DepthGridInFeetFallsOnWholeFeetAndReadsLikeTheScale)
{
    struct Feet
    {
        // Switches the unit for this test and restores metres when the scope ends, even after an
        // early return from a failed assertion.
        Feet() { CDepthUnit::SetUnit(CDepthUnit::kFeet); }
        ~Feet() { CDepthUnit::SetUnit(CDepthUnit::kMeter); }
    } feet;
    doc.m_range = 100.0;  // 328 ft on the scale
    doc.m_scale = true;
    doc.m_depthLines = 10;
    doc.m_showAnnotation = true;
    fake.echoIndex = -1;
    Ping();
    const EchogramMarks::SDepthGrid& grid = view->DepthGrid();
    EXPECT_EQ(grid.step, 32.0) << "a tenth of 328 ft, in whole feet";
    // 100 m in feet, about 328, is the bottom of the scale.
    const double scaleBottom = CDepthUnit::FromMeters(100.0);
    ASSERT_EQ(grid.lines, 10);
    for (int k = 1; k <= grid.lines; ++k) {
        const std::string label = grid.Label(grid.Depth(k));
        const double value = std::stod(label);
        // Every label is a whole multiple of the grid step.
        EXPECT_EQ(std::fmod(value, grid.step), 0.0) << label;
        // The label stands at the row where the scale, 0 to 328 ft over the
        // 100 rows, reads its value.
        const int row = static_cast<int>(value / scaleBottom * 100.0);
        EXPECT_EQ(Newest(row), 79) << label << " ft at row " << row;
    }
    // With a line every 32 ft, rows 10 and 50 fall between lines.
    EXPECT_EQ(Newest(10), 78) << "no line at 10 m";
    EXPECT_EQ(Newest(50), 78) << "nor at 50 m";
}

TEST_F(EchogramViewTest, RangeChangeWritesItsLabelsOnlyWhenTheirCountdownHasRunOut)
{
    doc.m_newRangeMarker = true;
    fake.echoIndex = 0;  // row 1 shows the echo unless a label covers it
    Ping();
    EXPECT_EQ(Newest(1), 164) << "the first ping is no change";
    EXPECT_EQ(Newest(3), 78) << "and has no dotted line";

    // Halving the range counts as a change: labels cover the top rows, so row 1 no longer shows
    // the echo.
    doc.m_range = 50.0;
    Ping();
    EXPECT_NE(Newest(1), 164) << "labels over the top rows";
    EXPECT_GT(Count(view->Picture(), QRect(view->Picture().NewestColumn() - 20, 0, 21, 14), 79), 5) << "top label";
    EXPECT_GT(Count(view->Picture(), QRect(view->Picture().NewestColumn() - 20, 86, 21, 14), 79), 5) << "bottom label";

    doc.m_range = 80.0;
    // A second change while the countdown still runs draws only the dotted line, with no labels.
    Ping();
    EXPECT_EQ(Newest(1), 164) << "the countdown still runs: no labels";
    for (int row : {0, 3, 6, 99})
        EXPECT_EQ(Newest(row), 79) << "dotted line, row " << row;
    EXPECT_EQ(Newest(4), 78);
}

TEST_F(EchogramViewTest, MinuteTickAtTheMinutesChange)
{
    doc.m_minuteMarker = true;
    fake.echoIndex = -1;
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 12;
    t.wMinute = 0;
    t.wSecond = 59;
    std::uint64_t time = 0;
    ASSERT_TRUE(CFileTime::FromSystemTime(t, time));
    viewChannel.pingTime = time + 9500000;  // 12:00:59.95
    Ping();
    EXPECT_EQ(Newest(4), 78);
    viewChannel.pingTime += 500000;  // 12:01:00.00
    Ping();
    // A tick is 100 / 20 = 5 rows high, covering rows 0 to 4.
    for (int row = 0; row < 100 / 20; ++row)
        EXPECT_EQ(Newest(row), 79) << "tick of H / 20 rows, row " << row;
    EXPECT_EQ(Newest(5), 78);
    // Half a second later the minute has not changed, so no tick is drawn.
    viewChannel.pingTime += 500000;
    Ping();
    EXPECT_EQ(Newest(4), 78) << "one tick a minute";
}

TEST_F(EchogramViewTest, SoundSpeedChangeWritesItsTurnedLabelAndADottedLine)
{
    doc.m_newSvpMarker = true;
    fake.echoIndex = -1;
    // The first ping counts as a speed change and writes the turned label.
    viewChannel.soundVelocity = 1493.0;
    Ping();
    const CEchogramPicture& p = view->Picture();
    const int newest = p.NewestColumn();
    // Turned text, 4 rows below the top, ending at the area's right edge.
    EXPECT_GT(Count(p, QRect(newest - 14, 4, 15, 60), 79), 20);
    EXPECT_EQ(Count(p, QRect(newest - 14, 0, 15, 4), 79), 2) << "above it only the dotted line (rows 0 and 3)";
    Ping();
    EXPECT_EQ(Newest(3), 78) << "the same speed: no dotted line";
    viewChannel.soundVelocity = 1495.0;
    Ping();
    EXPECT_EQ(Newest(3), 79) << "a new speed: the dotted line";
    // The 60 rows below the top hold 20 dotted pixels and no label.
    EXPECT_EQ(Count(p, QRect(newest, 4, 1, 60), 79), 20) << "and only the dotted line while the countdown runs";
}

TEST_F(EchogramViewTest, AnnotationMarksItsColumnAndWritesItsTextAcrossTheRingsSeam)
{
    doc.m_eventMarker = true;
    fake.echoIndex = -1;
    const CEchogramPicture& p = view->Picture();
    const int area = 200 - 54, newest = p.NewestColumn();
    // The box covers the newest 21 columns over the whole height.
    const QRect box(newest - 20, 0, 21, 100);
    // Sets the text, pings once and returns the box's pixels, so two placements of the same
    // annotation can be compared.
    auto annotated = [&] {
        view->SetAnnotation("T38 event");
        Ping();
        std::vector<int> pixels;
        for (int row = 0; row < 100; ++row)
            for (int x = box.left(); x <= box.right(); ++x)
                pixels.push_back(p.At(x, row));
        return pixels;
    };
    for (int ping = 0; ping < 20; ++ping)
        Ping();
    // The ring's seam lies left of the text's 14 columns.
    const std::vector<int> whole = annotated();
    // Every row of the annotation column is either mark colour 193 or text colour 79.
    EXPECT_EQ(Count(p, QRect(newest, 0, 1, 100), 193) + Count(p, QRect(newest, 0, 1, 100), 79), 100)
        << "the annotation column";
    EXPECT_GT(Count(p, QRect(newest - 13, 4, 14, 90), 79), 20) << "the turned text";
    // Pings until the seam lies in the middle of the text's columns.
    for (int ping = 0; ping < area - 15; ++ping)
        Ping();
    EXPECT_EQ(annotated(), whole) << "the same text, drawn in two parts";

    for (int ping = 0; ping < 20; ++ping)
        Ping();
    // A null annotation still marks its column, but without text.
    view->SetAnnotation(nullptr);
    Ping();
    EXPECT_EQ(Count(p, QRect(newest - 13, 4, 14, 90), 79), 0) << "no text";
    EXPECT_EQ(Newest(50), 193) << "a mark without text";
    // With the event marker off, a set annotation draws nothing.
    doc.m_eventMarker = false;
    view->SetAnnotation("T38 hidden");
    Ping();
    EXPECT_EQ(Newest(50), 78) << "annotations off";
}

TEST_F(EchogramViewTest, MarksOfAWindowWithoutRangeOrExtentDrawNothing)
{
    fake.echoIndex = -1;
    // Each range below is zero, negative or NaN; the test expects 193 only at row 0 and background
    // everywhere else.
    doc.m_purseSeineMarker = doc.m_externalDepth = doc.m_multiPulseMarker = doc.m_variableDepth = true;
    doc.m_rangeOtherMarker = doc.m_scale = true;
    doc.m_depthLines = 10;
    marks.states[0] = INetSensors::kFresh;
    marks.depths[0] = 0.0;
    // A tiny positive depth still counts as the pinger synchronising.
    marks.pingerDepth = 1e-9;
    marks.multiPulse = true;
    program.sources = {{"T38", 0.0}};
    doc.m_variableDepthValue = 0.0;
    for (double range : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        doc.m_range = range;
        doc.m_start = 0.0;
        Ping();
        for (int row = 0; row < 100; ++row)
            ASSERT_EQ(Newest(row), row == 0 ? 193 : 78) << "range " << range << ", row " << row;
    }

    // Row orientation with no extent on either side.
    doc.m_range = 100.0;
    doc.m_sidescan = true;
    doc.m_rangeReference = CEchogramDoc::SIDESCAN;
    // Side-looking with 0 m on both sides leaves no extent where the 30 m source could be placed.
    doc.m_sidescanRange[0] = doc.m_sidescanRange[1] = 0.0;
    program.sources = {{"T38", 30.0}};
    Ping();
    const int t = view->GetTopMargin();
    // No pixel of the newest row carries mark colour 193.
    EXPECT_EQ(Count(view->Picture(), QRect(0, t, 200, 1), 193), 0);
}

TEST_F(EchogramViewTest, EveryMarkWritesOnlyItsOwnIndices)
{
    // 300 by 200 over 10 m, with every marker on, so that every kind of mark draws during the 200
    // pings.
    Resize(300, 200);
    doc.m_range = 10.0;
    doc.m_scale = doc.m_showAnnotation = doc.m_minuteMarker = doc.m_newRangeMarker = doc.m_newSvpMarker = true;
    doc.m_purseSeineMarker = doc.m_externalDepth = doc.m_multiPulseMarker = doc.m_variableDepth = true;
    doc.m_eventMarker = doc.m_rangeOtherMarker = doc.m_bottomShown = doc.m_whiteLine = true;
    doc.m_depthLines = 40;
    doc.m_variableDepthValue = 4.2;
    bottom = 7.5;
    for (int i = 0; i < 3; ++i) {
        marks.states[i] = INetSensors::kFresh;
        marks.depths[i] = 2.0 + i;
    }
    marks.pingerDepth = 5.5;
    marks.multiPulse = true;
    marks.smoothed = 6.5;
    program.sources = {{"T38", 8.5}};
    viewChannel.pingTime = 133000000000000000ull;
    for (int ping = 1; ping <= 200; ++ping) {
        fake.echoIndex = ping % 150;
        // Each ping is half a second after the previous one, so minute ticks appear along the way.
        viewChannel.pingTime += 5000000;  // half a second a ping
        // Every 40th ping toggles the range between 10 and 12 m and raises the sound speed by 1,
        // which sets off both change marks.
        if (ping % 40 == 0) {
            doc.m_range = doc.m_range == 10.0 ? 12.0 : 10.0;
            viewChannel.soundVelocity += 1.0;
        }
        // Annotations are set on pings 7, 57, 107 and 157.
        if (ping % 50 == 7)
            view->SetAnnotation("T38 mark");
        Ping();
    }
    // The only indices the picture may hold; any other index fails at the pixel where it appears.
    const std::set<int> own = {78, 79, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 193, 194, 195};
    const CEchogramPicture& p = view->Picture();
    std::set<int> seen;
    for (int row = 0; row < p.GetHeight(); ++row)
        for (int x = 0; x < p.GetWidth(); ++x) {
            ASSERT_TRUE(own.count(p.At(x, row))) << x << "," << row << " = " << int(p.At(x, row));
            seen.insert(p.At(x, row));
        }
    // The line colour and each mark colour must actually appear in the picture.
    for (int colour : {79, 193, 194, 195})
        EXPECT_TRUE(seen.count(colour)) << colour;
}
