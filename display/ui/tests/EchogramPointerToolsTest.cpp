// The pointer tools of an echogram view, driven with Qt's events on a real
// view: where the marker line lands for each range reference, and what the
// wheel changes in row orientation.
#include "display/ui/EchogramPointerTools.h"

#include "app/ui/tests/QtTestSupport.h"
#include "base/DepthUnit.h"
#include "display/EchogramDoc.h"
#include "display/tests/StubEchogramChannel.h"
#include "display/tests/TestDisplayContext.h"
#include "display/tests/TestPingRound.h"
#include "display/ui/EchogramView.h"
#include "display/ui/tests/EchogramDocOfChannel.h"
#include "display/ui/tests/LevelChannel.h"
#include "engine/Channel.h"

#include <QResizeEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {
// The thresholds the wheel sets, per selector.
struct PointerChannel : LevelChannel
{
    std::map<int, double> thresholds;
    double GetThreshold(int selector) override { return thresholds[selector]; }
    void SetThreshold(int selector, double level) override { thresholds[selector] = level; }
};

class EchogramPointerToolsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        channel = EchogramDocOfChannel(doc, samples, program);
        doc.m_scale = false;
        view = std::make_unique<CEchogramView>(&doc);
        view->SetChannelAccess(&access);
        view->resize(200, 100);
        QResizeEvent event(QSize(200, 100), QSize());
        QApplication::sendEvent(view.get(), &event);
        view->OnInitialUpdate();
    }
    void TearDown() override { view.reset(); }

    CTestDisplayContext program;
    CStubEchogramChannel samples;
    PointerChannel access;
    std::unique_ptr<CChannel> channel;
    CEchogramDoc doc{program.Context()};
    std::unique_ptr<CEchogramView> view;
};
}  // namespace

// Ctrl and the left button put the marker where the pointer is, and the
// line is drawn under the pointer, whatever the window's reference: each
// reference turns a row into a value and the value back into a row its own
// way.
TEST_F(EchogramPointerToolsTest, TheMarkerLineLandsUnderThePointerForEveryReference)
{
    struct Case
    {
        const char* legend;
        int reference;
        double start, range;
        int y;
        double value;  // the marker value the click sets
    };
    // Values exact in binary, so that no row is lost to rounding.
    const Case cases[] = {
        {"surface: the depth under the pointer", CEchogramDoc::SURFACE, 0.0, 100.0, 25, 25.0},
        {"bottom: a height relative to the bottom", CEchogramDoc::BOTTOM, 16.0, 32.0, 50, 0.0},
        {"bottom, above the window's middle", CEchogramDoc::BOTTOM, 16.0, 32.0, 25, -8.0},
        {"slope: degrees down from the start", CEchogramDoc::SLOPE, 8.0, 16.0, 25, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        TearDown();
        SetUp();
        doc.m_rangeReference = c.reference;
        doc.m_start = c.start;
        doc.m_range = c.range;
        doc.m_variableDepth = true;
        doc.m_resetRequest = true;  // a picture of background
        doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
        ASSERT_EQ(doc.ShownStart(), c.start);
        ASSERT_EQ(doc.ShownRange(), c.range);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, c.y));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, c.y));
        EXPECT_EQ(doc.m_variableDepthValue, c.value);

        const QImage shot = view->grab().toImage();
        const QRgb marker = view->GetColourTable()[193];
        EXPECT_EQ(shot.pixel(100, c.y), marker) << "the line under the pointer";
        EXPECT_NE(shot.pixel(100, c.y - 1), marker);
        EXPECT_NE(shot.pixel(100, c.y + 1), marker);
    }
}

// Pings as rows have no scale strip at the side: the wheel anywhere below
// the header, right edge included, moves the picture's threshold.
TEST_F(EchogramPointerToolsTest, InRowOrientationTheWheelEverywhereMovesTheThreshold)
{
    doc.m_sidescan = true;
    doc.m_rangeReference = CEchogramDoc::SIDESCAN;
    doc.m_sidescanRange[0] = doc.m_sidescanRange[1] = 50.0;
    doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
    ASSERT_TRUE(view->Picture().IsRowOrientation());
    const int selector = doc.m_echogramType;
    access.thresholds[selector] = -50.0;
    const double before = doc.m_range;
    for (const QPoint at : {QPoint(20, 60), QPoint(195, 60)}) {
        const double level = access.thresholds[selector];
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), {}, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        EXPECT_GT(access.thresholds[selector], level) << "at x " << at.x();
    }
    EXPECT_EQ(doc.m_range, before) << "no window changed";
}
