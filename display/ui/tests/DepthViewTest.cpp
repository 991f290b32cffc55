// The depth row as the operator meets it: its texts and names, the depth it
// keeps while the channel is passive, what a click on each of its parts
// reaches, the context menu of each model, the frame the mouse activates
// and the message that clears the transceiver's pending flag.
#include "display/ui/DepthView.h"

#include "app/ui/tests/QtTestSupport.h"
#include "base/StringTable.h"
#include "display/DepthDoc.h"
#include "display/EchogramDoc.h"
#include "display/tests/TempFolder.h"
#include "display/tests/TestDisplayContext.h"
#include "display/tests/TestPingRound.h"
#include "engine/Channel.h"
#include "engine/ColorScaleDialogs.h"
#include "engine/Slope.h"
#include "engine/tests/TestDetectionDialogs.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "transceivers/TransceiverDialogs.h"
#include "transceivers/tests/TestTransceiver.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a row shows of a channel, as a case sets it.
struct SetRow : IDepthViewChannel
{
    // The title doubles as the name box text and as the header item the menu tests look for; the
    // transceiver name is fixed at "T38 1".
    std::string title = "T38 38 kHz";
    std::string second;
    // Set by each step to say whether the channel is passive; IsDepthHeld hands it straight to the
    // view.
    bool held = false;
    std::string GetTitle() const override { return title; }
    std::string GetSecondName() const override { return second; }
    std::string GetTransceiverName() const override { return "T38 1"; }
    // Both return false, so a row read through SetRow never has a slope or trawl text beside the
    // depth.
    bool GetSlope(double&) const override { return false; }
    bool GetTrawl(double&) const override { return false; }
    bool IsDepthHeld() const override { return held; }
};

// A bottom source whose answer each case sets; the corrected depth is never available and the
// depth filter is always off.
struct SetBottom : IDepthChannel
{
    double depth = 0.0;
    bool found = false;
    // The depth is written even when found is false, so the caller must go by the return value and
    // not by d.
    bool GetBottom(double& d) override
    {
        d = depth;
        return found;
    }
    bool GetCorrectedDepth(double&) override { return false; }
    bool IsDepthFilterOn() const override { return false; }
};

// Separators are skipped, so front() is the first real item; that is the channel name when the
// menu has a header.
QStringList Texts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

}  // namespace

TEST(DepthViewText, DepthFormatsAndColourSchemes)
{
    EXPECT_EQ(CDepthView::FormatDepth(SounderModel::QY310, 12.345, 12.345, "m"), "12.35m ");
    EXPECT_EQ(CDepthView::FormatDepth(SounderModel::RM30, 999.9, 999.9, "m"), "999.9m");
    EXPECT_EQ(CDepthView::FormatDepth(SounderModel::RM30, 1000.0, 1000.0, "m"), " 1000m");
    EXPECT_EQ(CDepthView::SchemeAt(0, 0, 120), 0);
    EXPECT_EQ(CDepthView::SchemeAt(119, 0, 120), 11);
    EXPECT_EQ(CDepthView::SchemeAt(10, 10, 10), 0);
}

// The depth strip's side text: the slope angle while the channel's slope is
// valid, the trawl depth while an external depth marker matched, which wins.
TEST(DepthViewText, ChannelsSlopeAndTrawlDepth)
{
    // The channel takes ownership of the slope tracker through the move; the raw pointer kept
    // beforehand stays usable only while the channel lives.
    CChannel channel{CChannel::Construction{}};
    auto slope = std::make_unique<CSlope>();
    CSlope* tracker = slope.get();
    channel.SetSlopeTracker(std::move(slope));
    CDepthDoc doc;
    doc.SetChannel(&channel);
    // The reader goes through the document on each call, so detaching the channel later changes
    // its answers without a new reader.
    const CDepthViewChannel read(doc);
    // Both start at -1, so a written 0 can be told apart from no write.
    double angle = -1.0, trawl = -1.0;
    EXPECT_FALSE(read.GetSlope(angle));
    EXPECT_FALSE(read.GetTrawl(trawl));

    // Valid without an angle of its own yet: shown as 0.
    tracker->UpdateValidity(true);
    EXPECT_TRUE(read.GetSlope(angle));
    EXPECT_EQ(angle, 0.0);
    // The echogram value is the trawl depth that is reported once AccumulateFlag(1) records the
    // marker match: 23.5 in, 23.5 out.
    channel.SetEchogramValue(23.5);
    channel.AccumulateFlag(1);
    EXPECT_TRUE(read.GetTrawl(trawl));
    EXPECT_EQ(trawl, 23.5);
    doc.SetChannel(nullptr);
    EXPECT_FALSE(read.GetSlope(angle)) << "no channel, nothing beside the depth";
}

// The second name follows the channel's own after " / " only while its
// echogram shows one side and publishes it; a passive channel holds the
// depth.
TEST(DepthViewText, SecondNameAndHoldOfARealChannel)
{
    // A Qt application must exist before the view below is built.
    shelltest::QtApp();
    struct Case
    {
        const char* legend;
        bool sidescan, publish;
        int transceiverMode;
        const char* second;
        bool held;
    };
    // Only the last case sets both flags, so only it gets "Port" as a second name. Only
    // transceiver mode 1 holds the depth, and mode 2 does not.
    const Case cases[] = {
        {"neither flag, active", false, false, 0, "", false},
        {"a side, not published, passive", true, false, 1, "", true},
        {"published without a side, in test mode", false, true, 2, "", false},
        {"both flags", true, true, 0, "Port", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CChannel::Construction construction;
        construction.ChannelName = "T38 38 kHz";
        construction.Parameters.TransceiverMode = c.transceiverMode;
        CChannel channel(construction);
        // The side name "Port" is passed in every case, but only the last case's flags let it
        // reach the title.
        channel.SetEchogramInfo(c.sidescan, c.publish, "Port", false);
        CDepthDoc doc;
        doc.SetChannel(&channel);
        const CDepthViewChannel read(doc);
        EXPECT_EQ(read.GetSecondName(), c.second);
        EXPECT_EQ(read.IsDepthHeld(), c.held);

        CDepthView view(&doc);
        // For the last case this gives "T38 38 kHz / Port"; in every other case it is the channel
        // name alone.
        const std::string expected = *c.second ? std::string("T38 38 kHz / ") + c.second : "T38 38 kHz";
        EXPECT_EQ(view.Title(), expected);
        view.resize(900, 60);
        view.OnInitialUpdate();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The boxes are only laid out by a paint, so the width check has to come after this
        // repaint.
        view.repaint();
        // Expected: the pixel advance of the whole title in the view's font plus 10.
        EXPECT_EQ(view.NameBox().width(), QFontMetrics(view.font()).horizontalAdvance(expected.c_str()) + 10)
            << "the box holds both names";
    }
}

TEST(DepthViewText, ShownDepthHeldWhileTheChannelIsPassive)
{
    shelltest::QtApp();
    CTestDisplayContext program;
    // The hook makes OnSourceUpdate reach the view at once through UpdateAllViews, so
    // GetShownDepth can be read straight after each ping.
    program.updateViews = [](CAbstractESDoc& d) { d.UpdateAllViews(); };
    CChannel channel{CChannel::Construction{}};
    SetBottom bottom;
    SetRow row;
    CDepthDoc doc(program.Context());
    doc.SetChannel(&channel);
    doc.SetDepthChannel(&bottom);
    CDepthView view(&doc);
    // The row's held flag comes from SetRow and not from the channel, so each step can switch
    // passive on and off directly.
    view.SetChannelAccess(&row);

    struct Step
    {
        const char* legend;
        bool found;
        double depth;
        bool held;
        double pinger;
        double shown;
    };
    // Traced in order: passive at the start shows 0. A bottom at 12.5 shows 12.5. Passive then
    // keeps 12.5 while the bottom moves to 30, and still keeps it with no bottom at all. Active
    // with no bottom drops to 0, and active with a bottom shows 30. When passive with a nonzero
    // pinger depth, that depth is shown: 42, not 31.
    const Step steps[] = {
        {"passive from the start: nothing shown yet", true, 8.0, true, 0.0, 0.0},
        {"a bottom", true, 12.5, false, 0.0, 12.5},
        {"passive: the depth moves on, the row keeps its own", true, 30.0, true, 0.0, 12.5},
        {"passive and no bottom", false, 0.0, true, 0.0, 12.5},
        {"active again without a bottom", false, 0.0, false, 0.0, 0.0},
        {"active with a bottom", true, 30.0, false, 0.0, 30.0},
        {"passive while the pinger synchronises: the pinger's depth", true, 31.0, true, 42.0, 42.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.legend);
        bottom.found = s.found;
        bottom.depth = s.depth;
        row.held = s.held;
        // The pinger depth is 0 in every step but the last.
        program.pingerDepth = s.pinger;
        // Each call stands for one ping of the first channel.
        doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
        EXPECT_EQ(view.GetShownDepth(), s.shown);
    }
}

namespace {
// The regions of a widget's paints.
struct PaintRegions : QObject
{
    // Returning false lets each paint go on to the view after its region is noted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    std::vector<QRegion> painted;
};
}  // namespace

// A new depth repaints the characters that changed, and the paint takes
// the texts no more; what the window shows is what a paint of the whole
// row shows, through digits changed, a text grown and one shrunk.
TEST(DepthViewPaint, ANewDepthRepaintsTheCharactersThatChangedOnly)
{
    shelltest::QtApp();
    CTestDisplayContext program;
    program.updateViews = [](CAbstractESDoc& d) { d.UpdateAllViews(); };
    CChannel channel{CChannel::Construction{}};
    SetBottom bottom;
    bottom.found = true;
    SetRow row;
    CDepthDoc doc(program.Context());
    doc.SetChannel(&channel);
    doc.SetDepthChannel(&bottom);
    CDepthView view(&doc);
    view.SetChannelAccess(&row);
    // The later position check assumes that at a width of 900 the depth text starts at 900 / 3 -
    // 80 pixels.
    view.resize(900, 40);
    view.OnInitialUpdate();
    PaintRegions paints;
    view.installEventFilter(&paints);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // This clears the noted regions, sets the depth, pings, and waits until at least one paint
    // arrives. It returns whether a paint arrived before the wait gave up.
    const auto pingAndPaint = [&](double depth) {
        paints.painted.clear();
        bottom.depth = depth;
        doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
        return shelltest::WaitFor([&] { return !paints.painted.empty(); });
    };
    // The first depth paints the whole text. Processing the events left over means the regions
    // measured next belong to the second ping alone.
    ASSERT_TRUE(pingAndPaint(12.34));
    QCoreApplication::processEvents();

    // The count of text takes is read before the second ping, so only that ping's takes are
    // counted.
    const std::uint64_t takes = view.GetTextTakes();
    ASSERT_TRUE(pingAndPaint(12.35));
    EXPECT_EQ(view.GetTextTakes() - takes, 1u) << "taken by the ping, not again by its paint";
    const QFontMetricsF metrics(view.TextFont());
    // "12.34" becoming "12.35" changes only the last digit. The paint must be narrower than half
    // the text, and it must end past the start of the last three characters, "5m ". For example,
    // with a text 70 wide and a digit 10 wide, the right edge must pass 300 - 80 + 70 - 30 = 260.
    const qreal text = metrics.horizontalAdvance("12.35m ");
    const qreal digit = metrics.horizontalAdvance("5");
    const QRect painted = paints.painted.front().boundingRect();
    EXPECT_LT(painted.width(), text / 2) << "one digit's box, not the text's";
    EXPECT_GT(painted.right(), 900 / 3 - 80 + text - 3 * digit) << "where the last digit stands";

    // 9.87 has fewer digits than 12.35, 100.25 has more, 100.75 changes one digit, and 7.5 is
    // shorter again. This covers changed digits, a grown text and a shrunk one.
    for (double depth : {9.87, 100.25, 100.75, 7.5}) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(pingAndPaint(depth));
        QCoreApplication::processEvents();
        // The window grab shows what the partial repaints left on screen, and grab() paints the
        // whole row afresh. Both are converted to the same format so only pixels are compared.
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, view.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

// Models with the channel menu that has the channel's name as its header
// (QY310, QYNVU), the one without it (QY210), and those without a menu.
TEST(DepthViewMenu, EachModelsMenuNamedAfterTheEchograms)
{
    shelltest::QtApp();
    struct Case
    {
        unsigned menu;
        bool shown;
        bool header;
    };
    // A channelMenu of 0 stands for the models without a menu, and BuildContextMenu must then
    // return null.
    for (const Case& c : {Case{SViewContext::kChannelMenuWithHeader, true, true},
                          Case{SViewContext::kChannelMenu, true, false}, Case{0, false, false}}) {
        SCOPED_TRACE(c.menu);
        SViewContext context;
        context.channelMenu = c.menu;
        CDepthDoc doc;
        CEchogramDoc upper;
        // With a BOTTOM range reference, the upper echogram's items read "Bottom Echogram..." and
        // "Bottom Range...", and the list below checks for both.
        upper.m_rangeReference = CEchogramDoc::BOTTOM;
        doc.m_upperEchogram = &upper;
        SetRow row;
        CDepthView view(&doc, context);
        view.SetChannelAccess(&row);
        // The menu goes into a unique_ptr, so it is deleted after each case; a null result is
        // allowed.
        std::unique_ptr<QMenu> menu(view.BuildContextMenu(nullptr));
        ASSERT_EQ(menu != nullptr, c.shown);
        if (menu) {
            const QStringList texts = Texts(*menu);
            // The header, when there is one, is SetRow's title.
            EXPECT_EQ(texts.front() == "T38 38 kHz", c.header) << texts.join('|').toStdString();
            for (const char* item : {"Transceiver Settings...", "Bottom Detector...", "Colour Scale...",
                                     "Bottom Echogram...", "Bottom Range...", "Lower Echogram...", "Font..."})
                EXPECT_TRUE(texts.contains(item)) << item;
        }

        // A left click beside the bar opens the menu, if there is one.
        view.resize(600, 60);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        bool opened = false;
        // The zero timer fires the next time events are processed. If the click opened a popup, it
        // notes this and closes the popup so the test can go on.
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
        // On a 600 by 60 row, the point (300, 40) is taken as beside the bar.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 40));
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, c.shown);
    }
}

// The echogram items are named in the language in use, for each range
// reference of the upper and the lower echogram; other references keep the
// menu's own texts.
TEST(DepthViewMenu, EchogramItemsAreNamedInTheLanguageInUse)
{
    shelltest::QtApp();
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The string file is written into a temporary folder, so nothing outside the test is touched.
    const std::string path = folder.File("Resource.dll");
    {
        std::ofstream out(path);
        out << "57674=Grundecho\n57677=Neigungsgrenzen\n";
    }
    struct Case
    {
        int upper;
        int lower;
        bool translated;
        QStringList texts;  // upper echogram, lower echogram, upper range, lower range
    };
    // Only the third case loads the string file. Its two ids rename the bottom echogram and the
    // slope limits, while "Slope Graph..." and "Bottom Range..." keep their own texts.
    const Case cases[] = {
        {CEchogramDoc::SURFACE,
         CEchogramDoc::SLOPE,
         false,
         {"Surface Echogram...", "Slope Graph...", "Surface Range...", "Slope Limits..."}},
        {CEchogramDoc::BOTTOM,
         CEchogramDoc::TRAWL,
         false,
         {"Bottom Echogram...", "Lower Echogram...", "Bottom Range...", "Lower Range..."}},
        {CEchogramDoc::BOTTOM,
         CEchogramDoc::SLOPE,
         true,
         {"Grundecho...", "Slope Graph...", "Bottom Range...", "Neigungsgrenzen..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join('|').toStdString());
        if (c.translated) {
            // Loading succeeds only if the file written above can be read and parsed.
            ASSERT_TRUE(app::Strings().LoadFile(path, 1031));
        }
        SViewContext context;
        context.channelMenu = SViewContext::kChannelMenuWithHeader;
        CDepthDoc doc;
        CEchogramDoc upper;
        CEchogramDoc lower;
        upper.m_rangeReference = c.upper;
        lower.m_rangeReference = c.lower;
        doc.m_upperEchogram = &upper;
        doc.m_lowerEchogram = &lower;
        SetRow row;
        CDepthView view(&doc, context);
        view.SetChannelAccess(&row);
        std::unique_ptr<QMenu> menu(view.BuildContextMenu(nullptr));
        // English is restored right after the menu is built, so the later cases and tests start
        // untranslated while this menu keeps the texts it already took.
        app::Strings().UseEnglish();
        ASSERT_NE(menu, nullptr);
        QStringList shown;
        // The items are looked up by the id in their data rather than by position, and the texts
        // are joined in the order given here.
        for (unsigned id : {CDepthView::ID_UPPER_ECHOGRAM, CDepthView::ID_LOWER_ECHOGRAM, CDepthView::ID_UPPER_RANGE,
                            CDepthView::ID_LOWER_RANGE})
            for (QAction* a : menu->actions())
                if (a->data().toUInt() == id)
                    shown << a->text();
        EXPECT_EQ(shown.join('|').toStdString(), c.texts.join('|').toStdString());
    }
}

// ---- Clicks, the mouse and message 0 on a channel of a unit ------------------

namespace {

// Every dialog a click may reach notes its name in one list and is
// cancelled.
struct Noted
{
    // A list of the dialogs a click reached, in the order they were reached, so each case can
    // check that exactly one was reached.
    std::vector<std::string> runs;
};

// Each run returns IDCANCEL, so no values are applied. The advanced dialog is not noted, because
// no case expects it.
class CNotedTransceiverDialogs final : public ITransceiverDialogs
{
public:
    explicit CNotedTransceiverDialogs(Noted& noted) : m_noted(noted) {}
    int RunChannel(TransceiverDialogValues&, const DialogOpened&) override
    {
        m_noted.runs.push_back("channel dialog");
        return IDCANCEL;
    }
    int RunGeoChannel(GeoTransceiverDialogValues&, const DialogOpened&) override
    {
        m_noted.runs.push_back("GEO channel dialog");
        return IDCANCEL;
    }
    int RunAdvanced(const AdvancedTransceiverDialogValues&, const DialogOpened&) override { return IDCANCEL; }

private:
    Noted& m_noted;
};

class CNotedColourScale final : public IColorScaleDialogs
{
public:
    explicit CNotedColourScale(Noted& noted) : m_noted(noted) {}
    int RunColorScale(ColorScaleDialogValues&, const DialogOpened&) override
    {
        m_noted.runs.push_back("colour scale");
        return IDCANCEL;
    }

private:
    Noted& m_noted;
};

// Diagnostics are noted like a dialog, and clearing the pending flag is only counted, so the
// message test can check its count.
class CNotedUnit final : public CTestTransceiver
{
public:
    CNotedUnit(const Options& o, Noted& noted) : CTestTransceiver(o), m_noted(noted) {}
    void ShowDiagnostics(int) override { m_noted.runs.push_back("diagnostics"); }
    void ClearPendingFlag() override { ++pendingCleared; }
    int pendingCleared = 0;

private:
    Noted& m_noted;
};

// Counting OnDraw calls tells whether a click drew the row before the click returned.
class PaintCountingDepthView : public CDepthView
{
public:
    using CDepthView::CDepthView;
    int paints = 0;

protected:
    void OnDraw(QPainter& painter) override
    {
        ++paints;
        CDepthView::OnDraw(painter);
    }
};

class DepthViewOfAUnit : public ::testing::Test
{
protected:
    // The dialog hooks and services are set before the unit is made, because the unit is given the
    // services in its options.
    void SetUp() override
    {
        shelltest::QtApp();
        // Returning false stands for a cancelled dialog.
        detection.bottomDetector = [this](CBottomDetector::DialogValues&, const auto&) {
            noted.runs.push_back("bottom detector");
            return false;
        };
        detection.slope = [this](CSlope::DialogValues&, const auto&) {
            noted.runs.push_back("slope settings");
            return false;
        };
        services.dialogs = &transceiverDialogs;
        services.channelRoles = &links.roles;
        CTestTransceiver::Options o;
        o.name = "T38";
        o.services = &services;
        unit = std::make_unique<CNotedUnit>(o, noted);
        channel = unit->GetChannelId(0);
        // The label gives the unit's channel a transceiver name, so the transceiver box has
        // something to show.
        unit->FindRecord(channel)->transducerLabel = "Hull T38";
        channel->AttachStandardParts();
        // With the slope valid, the side text box is shown; the slope case clicks inside it.
        channel->UpdateSlopeValidity(true);
        doc.SetChannel(channel);
    }
    // This detaches the unit's channel from the document before the fixture's members are
    // destroyed.
    void TearDown() override { doc.SetChannel(nullptr); }

    // Members are built in the order they are declared. noted comes first, because the dialogs
    // keep a reference to it, and links needs detection and colourScale built before it.
    Noted noted;
    CTestDetectionDialogs detection;
    CNotedColourScale colourScale{noted};
    CTestDialogRoles links{detection, &colourScale};
    CNotedTransceiverDialogs transceiverDialogs{noted};
    CTestTransceiverServices services;
    std::unique_ptr<CNotedUnit> unit;
    CChannel* channel = nullptr;
    CDepthDoc doc;
};

}  // namespace

TEST_F(DepthViewOfAUnit, RightClickOnEachPartReachesItsDialog)
{
    PaintCountingDepthView view(&doc);
    view.resize(900, 60);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    // These boxes are only laid out after the repaint. Each case below clicks inside one of them,
    // so an empty or overlapping box would send a click to the wrong part.
    ASSERT_FALSE(view.NameBox().isEmpty());
    ASSERT_FALSE(view.TransceiverBox().isEmpty()) << "the unit names its channel";
    ASSERT_FALSE(view.SideTextBox().isEmpty()) << "the slope is valid";
    ASSERT_FALSE(view.SideTextBox().intersects(view.ColourBar()));

    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    // Two pixels in from the left and three up from the bottom, outside every box, so the click
    // counts as elsewhere.
    const QPoint foot(2, view.height() - 3);
    struct Case
    {
        const char* legend;
        QPoint at;
        Qt::KeyboardModifiers keys;
        const char* dialog;
        bool drawnAtOnce;
    };
    // Control and Shift turn a click on either name into diagnostics. Control alone still opens
    // the channel dialog, and Control and Shift elsewhere still open the bottom detector. Only the
    // name clicks must draw before returning.
    const Case cases[] = {
        {"the channel's name", view.NameBox().center(), {}, "channel dialog", true},
        {"the transceiver's name", view.TransceiverBox().center(), {}, "channel dialog", true},
        {"the channel's name, Control and Shift", view.NameBox().center(), both, "diagnostics", true},
        {"the transceiver's name, Control and Shift", view.TransceiverBox().center(), both, "diagnostics", true},
        {"the transceiver's name, Control alone", view.TransceiverBox().center(), Qt::ControlModifier, "channel dialog",
         true},
        {"the colour bar", view.ColourBar().center(), {}, "colour scale", false},
        {"the slope beside the depth", view.SideTextBox().bottomLeft() + QPoint(3, -3), {}, "slope settings", false},
        {"elsewhere", foot, {}, "bottom detector", false},
        {"elsewhere, Control and Shift", foot, both, "bottom detector", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        noted.runs.clear();
        const int paints = view.paints;
        QTest::mouseClick(&view, Qt::RightButton, c.keys, c.at);
        // Exactly one dialog per click; a second run or none would fail here.
        EXPECT_EQ(noted.runs, std::vector<std::string>{c.dialog});
        if (c.drawnAtOnce) {
            EXPECT_GT(view.paints, paints) << "drawn before the click returned";
        }
    }
}

// Hovering the colour bar says what its clicks do; elsewhere the row has no
// tool tip.
TEST_F(DepthViewOfAUnit, TheColourBarsToolTipSaysWhatItsClicksDo)
{
    PaintCountingDepthView view(&doc);
    view.resize(900, 60);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    ASSERT_FALSE(view.ColourBar().isEmpty());
    const QPoint bar = view.ColourBar().center();
    // The tool tip event is sent directly at the bar's centre, so no real hover or timer is
    // needed.
    QHelpEvent help(QEvent::ToolTip, bar, view.mapToGlobal(bar));
    QCoreApplication::sendEvent(&view, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    EXPECT_TRUE(tip.contains("hide the weakest colours")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Right click: Colour Scale")) << tip.toStdString();
    // Outside the bar, ToolTipAt gives an empty string, both on the name and at the foot of the
    // row.
    EXPECT_EQ(view.ToolTipAt(view.NameBox().center()), QString());
    EXPECT_EQ(view.ToolTipAt(QPoint(2, view.height() - 3)), QString());
    QToolTip::hideText();
}

TEST_F(DepthViewOfAUnit, MessageZeroClearsTheUnitsPendingFlag)
{
    CDepthView view(&doc);
    // The message returns 0 and clears the pending flag once, through the document's channel and
    // its unit.
    EXPECT_EQ(SendMessage(view.GetSafeHwnd(), WM_NULL, 0, 0), 0);
    EXPECT_EQ(unit->pendingCleared, 1);
    SendMessage(view.GetSafeHwnd(), WM_USER + 1, 0, 0);
    EXPECT_EQ(unit->pendingCleared, 1) << "other messages leave it";

    // A document without a channel: the message still returns 0, and there is no unit to count on.
    CDepthDoc bare;
    CDepthView alone(&bare);
    EXPECT_EQ(SendMessage(alone.GetSafeHwnd(), WM_NULL, 0, 0), 0) << "no channel, nothing to clear";
}

// Moving the mouse over a frame's depth row makes that frame the active one
// with the row in focus; over the colour bar the cursor is the up-arrow.
TEST(DepthViewMouse, TheFrameUnderTheMouseBecomesActive)
{
    shelltest::QtApp();
    // The documents outlive the area, whose frames delete the views.
    CDepthDoc docs[2];
    QMdiArea area;
    area.resize(800, 400);
    CDepthView* views[2] = {};
    QMdiSubWindow* frames[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Each view is owned by the subwindow that addSubWindow makes for it.
        views[i] = new CDepthView(&docs[i]);
        frames[i] = area.addSubWindow(views[i]);
        frames[i]->setGeometry(0, i * 150, 700, 120);
        frames[i]->show();
    }
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    area.setActiveSubWindow(frames[0]);
    ASSERT_EQ(area.activeSubWindow(), frames[0]);

    // Twenty pixels in and five up from the bottom of the second row; this point is expected to
    // show the plain arrow.
    const QPoint beside(20, views[1]->height() - 5);
    QTest::mouseMove(views[1], beside);
    EXPECT_TRUE(shelltest::WaitFor([&] { return area.activeSubWindow() == frames[1]; }));
    EXPECT_TRUE(views[1]->hasFocus());
    EXPECT_EQ(views[1]->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(views[1], views[1]->ColourBar().center());
    EXPECT_TRUE(shelltest::WaitFor([&] { return views[1]->cursor().shape() == Qt::UpArrowCursor; }));
    // The same point on the first view must make the first frame active again, with focus on its
    // row.
    QTest::mouseMove(views[0], beside);
    EXPECT_TRUE(shelltest::WaitFor([&] { return area.activeSubWindow() == frames[0] && views[0]->hasFocus(); }));
}
