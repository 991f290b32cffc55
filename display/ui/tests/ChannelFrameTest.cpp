/*
 * Tests for the two channel frame kinds. Pure helpers for pane geometry, settings file names,
 * frame kind and split bar targets are checked with worked numbers. Built frames are checked for
 * their document order, document links and views, for saving and loading settings files (including
 * older and damaged ones), for split bar drags, and for a frame destroyed while an echo trace
 * dialog is open. Each ChannelFrameTest case gets a fresh fixture whose settings folder is a
 * temporary folder, so a case's files are read back as raw bytes at known offsets. The last case
 * checks that a depth view repaints only the texts a ping changed.
 */
#include "display/ui/ChannelFrame1.h"
#include "display/ui/ChannelFrame2.h"

#include "app/StandardESLayout.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "base/Archive.h"
#include "display/DepthDoc.h"
#include "display/EchoTraceDoc.h"
#include "display/EchogramDoc.h"
#include "display/tests/TempFolder.h"
#include "display/tests/TestDisplayContext.h"
#include "display/tests/TestPingRound.h"
#include "display/ui/DepthView.h"
#include "display/ui/EchoTraceView.h"
#include "display/ui/EchogramView.h"
#include "display/ui/ScopeView.h"
#include "engine/Channel.h"
#include "platform/MessageBox.h"
#include "testsupport/ui/QtWait.h"

#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace {
class ChannelFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called before anything below builds a widget.
        shelltest::QtApp();
        ASSERT_TRUE(folder.Ok());
        // Frames write their settings files into the temporary folder, which FileBytes then reads
        // back.
        settings.Set(folder.File(""));
        // Document updates redraw their views at once, so cases can read the views right after a
        // change.
        program.updateViews = [](CAbstractESDoc& doc) { doc.UpdateAllViews(); };
        CChannel::Construction cc;
        // The '/' and ':' make the settings file name go through character replacement, giving
        // "Normal T38 38_kHz_1.ser".
        cc.ChannelName = "T38 38/kHz:1";
        channel = std::make_unique<CChannel>(cc);
    }
    // Builds a frame of the given client size with the fixture's documents and settings folder.
    // The frame's client must be created before it is shown, and the events processed here let the
    // show and layout settle before a case reads pane sizes.
    template <class Frame>
    std::unique_ptr<Frame> Make(int w, int h)
    {
        SFrameContext context;
        context.documents = program.Context();
        context.settingsFolder = &settings;
        auto frame = std::make_unique<Frame>(w, h, context);
        EXPECT_TRUE(frame->OnCreateClient(w, h));
        frame->show();
        QApplication::processEvents();
        return frame;
    }
    // Reads the whole named file from the temporary folder; a missing file yields an empty vector.
    std::vector<char> FileBytes(const std::string& name) const
    {
        std::ifstream in(folder.File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    CTestDisplayContext program;
    TempFolder folder;
    CSettingsFolder settings;
    std::unique_ptr<CChannel> channel;
};
}  // namespace

TEST(ChannelFrameGeometry, PanesOfANewClient)
{
    // With width 1000, height 500, column ratio 0.15, depth row 20 and row ratio 0.65: the right
    // column is 0.15 * 1000 = 150 and the echogram column is the other 850. The rows share 500 -
    // 20 = 480, so the upper row gets 0.65 * 480 = 312 and the lower row gets 168.
    const auto g1 = CChannelFrame1::ComputeGeometry(1000, 500, 0.15, 20.0, 0.65);
    EXPECT_EQ(g1.top, 20);
    EXPECT_EQ(g1.col1, 150);
    EXPECT_EQ(g1.col0, 850);
    EXPECT_EQ(g1.row0, 312);
    EXPECT_EQ(g1.row1, 168);
    // With a height of 10, the depth row is cut to the whole client and neither echogram row gets
    // any height.
    const auto low = CChannelFrame1::ComputeGeometry(1000, 10, 0.15, 20.0, 0.65);
    EXPECT_EQ(low.top, 10) << "the depth row takes all of a low client";
    EXPECT_EQ(low.row0, 0);
    EXPECT_EQ(low.row1, 0);
    // For the second kind, the first column is 0.2 * 1000 = 200, the scope column is 0.15 * 1000 =
    // 150, and the echogram column gets the remaining 650.
    const auto g2 = CChannelFrame2::ComputeGeometry(1000, 500, 0.2, 0.15, 20.0, 0.65);
    EXPECT_EQ(g2.col0, 200);
    EXPECT_EQ(g2.col2, 150);
    EXPECT_EQ(g2.col1, 650);
}

TEST(ChannelFrameNames, SettingsFileNamePerModeWithoutPathCharacters)
{
    // The flag picks the "Normal " or "Replay " prefix, and ".ser" is appended.
    EXPECT_EQ(CChannelFrameAbstract::SettingsFileName("T38 38/kHz:1", false), "Normal T38 38_kHz_1.ser");
    EXPECT_EQ(CChannelFrameAbstract::SettingsFileName("T38 38/kHz:1", true), "Replay T38 38_kHz_1.ser");
    // Replay names its channels "Replay <frequency> kHz".
    EXPECT_EQ(CChannelFrameAbstract::SettingsFileName("Replay 38 kHz", true), "Replay 38 kHz.ser");
    EXPECT_EQ(CChannelFrameAbstract::SettingsFileName("a\\b*c?d\"e<f>g|h", false), "Normal a_b_c_d_e_f_g_h.ser");
}

TEST(ChannelFrameKinds, Rm30TakesTheSecondKindUnlessItsChannelAsksForTheFirst)
{
    using app::CStandardESLayout;
    // RM30 gives the second kind unless the second argument is 1; in the cases shown, QY310 with 0
    // gives the first kind and TQ30 with 1 gives the second.
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::RM30, 0), 2);
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::RM30, 1), 1);
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::QY310, 0), 1);
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::TQ30, 1), 2);
}

TEST_F(ChannelFrameTest, DocumentsInOrderWithTheirLinksAndEachWithItsOwnView)
{
    auto frame = Make<CChannelFrame1>(600, 400);
    const auto& docs = frame->GetDocList();
    // The first kind's order is depth, then the upper and lower echograms; the depth document
    // points at both echograms.
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_NE(dynamic_cast<CDepthDoc*>(docs[0]), nullptr);
    EXPECT_EQ(docs[1], frame->m_upperEchogram);
    EXPECT_EQ(docs[2], frame->m_lowerEchogram);
    EXPECT_EQ(frame->GetDepthDoc()->m_upperEchogram, frame->m_upperEchogram);
    EXPECT_EQ(frame->GetDepthDoc()->m_lowerEchogram, frame->m_lowerEchogram);
    ASSERT_EQ(frame->EchogramViews().size(), 2u);
    using Views = std::vector<IDocumentView*>;
    ASSERT_EQ(frame->ScopeViews().size(), 2u);
    // Each row's scope pane shows the row's echogram, beside it.
    EXPECT_EQ(frame->m_upperEchogram->GetViews(), (Views{frame->EchogramViews()[0], frame->ScopeViews()[0]}));
    EXPECT_EQ(frame->m_lowerEchogram->GetViews(), (Views{frame->EchogramViews()[1], frame->ScopeViews()[1]}));
    EXPECT_EQ(frame->ScopeViews()[0]->parentWidget(), frame->EchogramViews()[0]->parentWidget());
    ASSERT_EQ(frame->GetDepthDoc()->GetViews().size(), 1u);
    EXPECT_NE(dynamic_cast<CDepthView*>(frame->GetDepthDoc()->GetViews()[0]), nullptr);

    auto second = Make<CChannelFrame2>(600, 400);
    // Depth, then each row's echo trace before its echogram, the echo trace
    // reading the window of the echogram of its row and shown in the row's
    // first column.
    const auto& list = second->GetDocList();
    // The second kind's order is depth, trace 0, echogram 0, trace 1, echogram 1, so row r's trace
    // is at index 1 + 2r and its echogram at 2 + 2r.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_NE(dynamic_cast<CDepthDoc*>(list[0]), nullptr);
    ASSERT_EQ(second->EchoTraceViews().size(), 2u);
    for (int r = 0; r < 2; ++r) {
        auto* trace = dynamic_cast<CEchoTraceDoc*>(list[1 + 2 * r]);
        ASSERT_NE(trace, nullptr);
        // A trace's companion is the echogram that follows it in the list.
        EXPECT_EQ(trace->GetCompanion(), list[2 + 2 * r]);
        EXPECT_EQ(second->EchogramViews()[r]->GetDocument(), list[2 + 2 * r]);
        EXPECT_EQ(trace->GetViews(), (Views{second->EchoTraceViews()[r]}));
        // Each row is a splitter whose column 0 holds the echo trace view.
        auto* row = qobject_cast<QSplitter*>(second->EchoTraceViews()[r]->parentWidget());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->indexOf(second->EchoTraceViews()[r]), 0);
    }
    ASSERT_EQ(second->ScopeViews().size(), 2u);
    for (int r = 0; r < 2; ++r) {
        // The second kind's scope pane is the row's last column.
        auto* row = qobject_cast<QSplitter*>(second->ScopeViews()[r]->parentWidget());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->indexOf(second->ScopeViews()[r]), 2);
        EXPECT_EQ(second->ScopeViews()[r]->GetDocument(), second->EchogramViews()[r]->GetDocument());
    }
    EXPECT_EQ(second->GetDepthDoc()->m_upperEchogram, nullptr) << "the second kind links no echogram to the depth";
}

TEST_F(ChannelFrameTest, SavedFrameLoadsItsProportionsAndDocumentSettings)
{
    {
        auto frame = Make<CChannelFrame1>(613, 400);
        frame->SetChannel(channel.get(), "T38", "T38 38/kHz:1", false);
        frame->GetDepthDoc()->m_minimumDepth = 7.5;
        frame->m_upperEchogram->m_range = 250.0;
        ASSERT_TRUE(frame->SaveSettings());
        // The ratio is taken back from the pane sizes on save; on a 613 wide client it comes out
        // within 0.02 of the default 0.15.
        EXPECT_NEAR(frame->m_columnRatio, 0.15, 0.02);
    }
    std::vector<char> bytes = FileBytes("Normal T38 38_kHz_1.ser");
    ASSERT_GT(bytes.size(), 28u + 24u);
    // The file starts with the version text, stored as a length byte of 27 followed by 27
    // characters, so the frame's values start at byte 28.
    EXPECT_EQ(bytes[0], 27);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 28), CChannelFrame1::kVersion);

    auto loaded = Make<CChannelFrame1>(613, 400);
    // A value different from the file's, so that the check after SetChannel shows the ratio really
    // came from the file.
    loaded->m_columnRatio = 0.5;
    loaded->SetChannel(channel.get(), "T38", "T38 38/kHz:1", false);
    EXPECT_NEAR(loaded->m_columnRatio, 0.15, 0.02);
    EXPECT_DOUBLE_EQ(loaded->GetDepthDoc()->m_minimumDepth, 7.5);
    EXPECT_DOUBLE_EQ(loaded->m_upperEchogram->m_range, 250.0);

    // The same file read by the other frame kind changes nothing.
    auto other = Make<CChannelFrame2>(613, 400);
    other->GetDepthDoc()->m_minimumDepth = 1.0;
    std::vector<BYTE> scratch;
    {
        CArchive ar(scratch, CArchive::store);  // takes the panes' sizes into the stored values
        other->Serialize(ar);
        ar.Close();
    }
    // Captured after storing, so any change seen after SetChannel can come only from reading the
    // first kind's file.
    const double first = other->m_firstColumnRatio;
    const QList<int> outer = other->OuterSplitter()->sizes();
    other->SetChannel(channel.get(), "T38", "T38 38/kHz:1", false);
    EXPECT_DOUBLE_EQ(other->m_firstColumnRatio, first);
    EXPECT_EQ(other->OuterSplitter()->sizes(), outer);
    EXPECT_DOUBLE_EQ(other->GetDepthDoc()->m_minimumDepth, 1.0);
}

namespace {
// Row 0 or 1 of a second-kind frame; the cast gives null if that list entry is not an echo trace.
CEchoTraceDoc* Trace(CChannelFrameAbstract& frame, int row)
{
    return dynamic_cast<CEchoTraceDoc*>(frame.GetDocList()[static_cast<std::size_t>(1 + 2 * row)]);
}
CEchogramDoc* Echogram(CChannelFrameAbstract& frame, int row)
{
    return dynamic_cast<CEchogramDoc*>(frame.GetDocList()[static_cast<std::size_t>(2 + 2 * row)]);
}
}  // namespace

TEST_F(ChannelFrameTest, SecondKindFilesHoldFiveDocumentsAndOlderOnesTheirThree)
{
    const std::string file = "Normal T38 38_kHz_1.ser";
    {
        auto frame = Make<CChannelFrame2>(613, 400);
        frame->SetChannel(channel.get(), "T38", "T38 38/kHz:1", false);
        Trace(*frame, 0)->m_presentation = CEchoTraceDoc::kHistogram;
        Trace(*frame, 1)->m_sizeScale = CEchoTraceDoc::kWeight;
        Echogram(*frame, 1)->m_range = 250.0;
        // The channel's detection settings go into the same file; the fourth value is read back as
        // MaxPhaseDeviation.
        channel->GetTSDetection().SetSettings({1.0, 2.0, 3.0, 4.0});
        ASSERT_TRUE(frame->SaveSettings());
    }
    const std::vector<char> five = FileBytes(file);
    // Cleared, so the 4.0 found after loading must come from the file.
    channel->GetTSDetection().SetSettings({});
    {
        auto loaded = Make<CChannelFrame2>(613, 400);
        loaded->SetChannel(channel.get(), "T38", "T38 38/kHz:1", false);
        EXPECT_EQ(Trace(*loaded, 0)->m_presentation, CEchoTraceDoc::kHistogram);
        EXPECT_EQ(Trace(*loaded, 1)->m_sizeScale, CEchoTraceDoc::kWeight);
        EXPECT_DOUBLE_EQ(Echogram(*loaded, 1)->m_range, 250.0);
        EXPECT_DOUBLE_EQ(channel->GetTSDetection().GetSettings().MaxPhaseDeviation, 4.0);
    }

    // A file of before the echo traces: the frame's values and the depth
    // and echogram documents, under the same version text.
    auto write = [&](const std::vector<BYTE>& bytes) {
        std::ofstream out(folder.File(file), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::vector<BYTE> three;
    {
        CDepthDoc depth;
        CEchogramDoc upper, lower;
        upper.m_range = 75.0;
        lower.m_echogramType = CEchogramDoc::TS_40;
        CArchive ar(three, CArchive::store);
        // An older second-kind file: the version text followed by four doubles (first column ratio
        // 0.3, then 0.15, 20.0 and 0.65), with no echo trace documents after the depth and
        // echogram documents.
        ar << std::string(CChannelFrame2::kVersion) << 0.3 << 0.15 << 20.0 << 0.65;
        // Set before the depth document is serialized, so the file holds 321.
        depth.m_maximumDepth = 321.0;
        depth.Serialize(ar);
        upper.Serialize(ar);
        lower.Serialize(ar);
        ar.Close();
    }
    write(three);
    {
        auto old = Make<CChannelFrame2>(613, 400);
        // Set before loading; the old file has no echo trace documents, so this value is expected
        // to survive.
        Trace(*old, 0)->m_presentation = CEchoTraceDoc::kEchoTrace;
        // A null channel still loads the frame's file, as the checks below show.
        old->SetChannel(nullptr, "T38", "T38 38/kHz:1", false);
        EXPECT_DOUBLE_EQ(old->m_firstColumnRatio, 0.3);
        EXPECT_DOUBLE_EQ(old->GetDepthDoc()->m_maximumDepth, 321.0);
        EXPECT_DOUBLE_EQ(Echogram(*old, 0)->m_range, 75.0);
        EXPECT_EQ(Echogram(*old, 1)->m_echogramType, CEchogramDoc::TS_40);
        EXPECT_EQ(Trace(*old, 0)->m_presentation, CEchoTraceDoc::kEchoTrace) << "kept";
    }

    // Damaged: cut short, or an echo trace's value out of range. Nothing of
    // it is taken (the user is told).
    std::vector<BYTE> cut(five.begin(), five.end() - 3);
    std::vector<BYTE> bad(five.begin(), five.end());
    std::vector<BYTE> depthBytes;
    {
        CDepthDoc depth;
        CArchive ar(depthBytes, CArchive::store);
        depth.Serialize(ar);
        ar.Close();
    }
    // 28 bytes of version text, plus 32 bytes for the four doubles, plus one depth document gives
    // the first byte of the first echo trace, which is its presentation. This relies on the saved
    // depth document serializing to the same length as a default one. The value 9 is outside the
    // presentation's range.
    bad[28 + 32 + depthBytes.size()] = 9;  // the first presentation
    // Preset values that differ from the file's show that nothing from a damaged file is applied;
    // kBoth is what a new frame's first trace holds.
    for (const auto& damaged : {cut, bad}) {
        write(damaged);
        auto frame = Make<CChannelFrame2>(613, 400);
        frame->GetDepthDoc()->m_maximumDepth = 5.0;
        Echogram(*frame, 1)->m_range = 60.0;
        frame->SetChannel(nullptr, "T38", "T38 38/kHz:1", false);
        EXPECT_DOUBLE_EQ(frame->GetDepthDoc()->m_maximumDepth, 5.0);
        EXPECT_DOUBLE_EQ(Echogram(*frame, 1)->m_range, 60.0);
        EXPECT_EQ(Trace(*frame, 0)->m_presentation, CEchoTraceDoc::kBoth);
    }
}

namespace {
// The echo trace dialog as the program shows it, held open by the case.
struct OpenDialogs : IEchoTraceDialogs
{
    std::function<void()> whileOpen;
    // Stands in for the modal echo trace dialog. The caller's opened callback receives a holder
    // through which the dialog can be ended. whileOpen runs while the dialog counts as open, and
    // the result is -1 if the dialog was ended with -1, otherwise IDOK.
    int RunEchoTraceDialog(CEchoTraceDoc&, int&, int&, const CModalSession::DialogOpened& opened) override
    {
        struct Holder : CModalSession::IOpenDialog
        {
            void EndDialog(int r) override { ended = r; }
            int ended = 0;
        } holder;
        opened(&holder);
        whileOpen();
        return holder.ended == -1 ? -1 : IDOK;
    }
};
}  // namespace

TEST_F(ChannelFrameTest, TheFrameGoesWhileAnEchoTraceDialogIsOpen)
{
    OpenDialogs dialogs;
    SFrameContext context;
    context.documents = program.Context();
    context.documents.echoTraceDialogs = &dialogs;
    context.settingsFolder = &settings;
    // Built by hand instead of with Make, so the context can carry the test's dialogs.
    auto frame = std::make_unique<CChannelFrame2>(600, 400, context);
    ASSERT_TRUE(frame->OnCreateClient(600, 400));
    frame->show();
    CEchoTraceView* view = frame->EchoTraceViews()[0];
    bool gone = false;
    dialogs.whileOpen = [&] {
        // The frame is destroyed from inside the dialog call, so the view's handler returns into a
        // frame that no longer exists.
        frame.reset();  // a new layout
        gone = true;
    };
    const QPointF at(20, 40);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // sendEvent delivers the event synchronously, so gone is set before the check only if the
    // right press opened the dialog and the frame went while it was open.
    QApplication::sendEvent(view, &press);
    EXPECT_TRUE(gone);
}

TEST_F(ChannelFrameTest, ZeroWidthAndNumbersThatAreNoneNeverReachTheFile)
{
    {
        // The width is used up by the split bars, leaving panes of zero width for the ratio to be
        // computed from.
        auto frame = Make<CChannelFrame1>(13, 400);  // no width left after the bars
        frame->SetChannel(channel.get(), "T38", "narrow", false);
        ASSERT_TRUE(frame->SaveSettings());
    }
    std::vector<char> bytes = FileBytes("Normal narrow.ser");
    ASSERT_GT(bytes.size(), 28u + 24u);
    for (int k = 0; k < 3; ++k) {
        double v = 0.0;
        // The three doubles of the first kind sit at byte offsets 28, 36 and 44.
        std::memcpy(&v, bytes.data() + 28 + 8 * k, sizeof v);
        EXPECT_TRUE(std::isfinite(v)) << "value " << k;
    }
    // A file whose values are not numbers loads as the defaults.
    const double nan = std::nan("");
    // Offsets 28 and 44 hold the column ratio and the row ratio, which load back as the defaults
    // 0.15 and 0.65.
    std::memcpy(bytes.data() + 28, &nan, sizeof nan);
    std::memcpy(bytes.data() + 44, &nan, sizeof nan);
    {
        std::ofstream out(folder.File("Normal narrow.ser"), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    auto loaded = Make<CChannelFrame1>(613, 400);
    loaded->SetChannel(channel.get(), "T38", "narrow", false);
    EXPECT_DOUBLE_EQ(loaded->m_columnRatio, 0.15);
    EXPECT_DOUBLE_EQ(loaded->m_rowRatio, 0.65);
}

// ---- Split bars -------------------------------------------------------------

TEST(ChannelFrameSplitBars, DepthBarIdealsKeepTheLowerRow)
{
    // DepthBarIdeals(d, h0, h1, t): a drag down takes height from the upper row first and then
    // from the lower row. For example, d 250 with h0 200 empties the upper row and takes the other
    // 50 from the lower row, leaving 50. A drag up gives the upper row at most the depth row's t,
    // so -60 with t 20 gives 220.
    struct Case
    {
        int d, h0, h1, t, upper, lower;
        const char* legend;
    };
    const Case cases[] = {
        {30, 200, 100, 20, 170, 100, "down, less than the upper row"},
        {200, 200, 100, 20, 0, 100, "down by exactly the upper row"},
        {250, 200, 100, 20, 0, 50, "down past the upper row: the rest from the lower"},
        {300, 200, 100, 20, 0, 0, "down past both rows"},
        {0, 200, 100, 20, 200, 100, "a click"},
        {-10, 200, 100, 20, 210, 100, "up, less than the depth row"},
        {-20, 200, 100, 20, 220, 100, "up by exactly the depth row"},
        {-60, 200, 100, 20, 220, 100, "up past the depth row: no more than it had"},
    };
    for (const Case& c : cases) {
        const auto ideals = CChannelFrameAbstract::DepthBarIdeals(c.d, c.h0, c.h1, c.t);
        EXPECT_EQ(ideals.upper, c.upper) << c.legend;
        EXPECT_EQ(ideals.lower, c.lower) << c.legend;
    }
}

TEST(ChannelFrameSplitBars, ColumnBarIdealKeepsTheColumnRightOfIt)
{
    struct Case
    {
        // ColumnBarIdeal(dx, w0, w1) gives the echogram column's new width, w1 - dx. A left move
        // is capped at the first column's w0, so -150 with w0 100 gives 300 + 100. With dx 300 and
        // w1 300 the result is -1.
        int dx, w0, w1, ideal;
        const char* legend;
    };
    const Case cases[] = {
        {30, 100, 300, 270, "right"},
        {-30, 100, 300, 330, "left"},
        {-150, 100, 300, 400, "left past the first column: only what it had"},
        {300, 100, 300, -1, "right past the echogram column: left to the splitter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CChannelFrameAbstract::ColumnBarIdeal(c.dx, c.w0, c.w1), c.ideal) << c.legend;
}

namespace {
// Presses the left button on a splitter bar, drags it by `delta` and lets go.
void DragBar(QWidget* bar, QPoint delta)
{
    // Presses at the bar's centre, moves by delta with the left button held, then releases there.
    const QPointF local(bar->width() / 2, bar->height() / 2);
    const QPointF global = bar->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // A move event reports no button of its own and carries the held left button in its buttons.
    QMouseEvent move(QEvent::MouseMove, local + delta, global + delta, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + delta, global + delta, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

QSplitter* Inner(const CChannelFrameAbstract& frame)
{
    // Widget 1 of the outer splitter is the splitter of the two echogram rows, below the depth
    // row; the result is null if that widget is not a splitter.
    return qobject_cast<QSplitter*>(frame.OuterSplitter()->widget(1));
}
}  // namespace

TEST_F(ChannelFrameTest, DraggingTheDepthBarKeepsTheLowerEchogramRow)
{
    struct Case
    {
        const char* legend;
        std::function<int(int h0, int h1, int t)> drag;
        std::function<int(int h0, int h1, int t)> upper, lower;
    };
    const Case cases[] = {
        {"down less than the upper row", [](int, int, int) { return 30; }, [](int h0, int, int) { return h0 - 30; },
         [](int, int h1, int) { return h1; }},
        {"down past the upper row", [](int h0, int, int) { return h0 + 25; }, [](int, int, int) { return 0; },
         [](int, int h1, int) { return h1 - 25; }},
        {"up, less than the depth row", [](int, int, int t) { return -t / 2; },
         [](int h0, int, int t) { return h0 + t / 2; }, [](int, int h1, int) { return h1; }},
        {"up past the depth row", [](int, int, int t) { return -(t + 40); }, [](int h0, int, int t) { return h0 + t; },
         [](int, int h1, int) { return h1; }},
    };
    for (const Case& c : cases) {
        auto frame = Make<CChannelFrame1>(400, 400);
        // A depth row high enough to drag up into.
        const QList<int> outer = frame->OuterSplitter()->sizes();
        // Gives the depth row 40 pixels so the up cases have room to drag into.
        frame->OuterSplitter()->setSizes({40, outer[0] + outer[1] - 40});
        QSplitter* inner = Inner(*frame);
        ASSERT_NE(inner, nullptr);
        // Read after the resize above, so the expected sizes start from the real panes.
        const int h0 = inner->sizes()[0], h1 = inner->sizes()[1];
        const int t = frame->OuterSplitter()->sizes()[0];
        ASSERT_GT(t, 20);
        ASSERT_GT(h1, 30);
        // Handle 1 is the bar between the depth row and the echogram rows. For example, "down past
        // the upper row" drags h0 + 25: the upper row ends at 0 and the lower row loses 25 (h1 >
        // 30 is asserted so it stays positive).
        DragBar(frame->OuterSplitter()->handle(1), QPoint(0, c.drag(h0, h1, t)));
        EXPECT_EQ(inner->sizes()[0], c.upper(h0, h1, t)) << c.legend;
        EXPECT_EQ(inner->sizes()[1], c.lower(h0, h1, t)) << c.legend;
    }
}

TEST_F(ChannelFrameTest, DraggingTheFirstColumnBarKeepsTheScopeColumnInBothRows)
{
    struct Case
    {
        const char* legend;
        int dx;
    };
    for (const Case& c : {Case{"right", 40}, Case{"left", -30}, Case{"left past the first column", -400}}) {
        auto frame = Make<CChannelFrame2>(600, 400);
        QSplitter* inner = Inner(*frame);
        ASSERT_NE(inner, nullptr);
        auto* upper = qobject_cast<QSplitter*>(inner->widget(0));
        auto* lower = qobject_cast<QSplitter*>(inner->widget(1));
        const QList<int> before = upper->sizes();
        ASSERT_EQ(before.size(), 3);
        DragBar(upper->handle(1), QPoint(c.dx, 0));
        // A left drag cannot shrink the first column below zero; for example, -400 is clamped to
        // minus that column's width, and the echogram column gains only that much.
        const int dx = std::max(c.dx, -before[0]);
        // The scope column, index 2, keeps its width.
        const QList<int> expected{before[0] + dx, before[1] - dx, before[2]};
        EXPECT_EQ(upper->sizes(), expected) << c.legend;
        // The lower row is expected to take the upper row's columns.
        EXPECT_EQ(lower->sizes(), expected) << c.legend << ": the rows share their columns";
    }
}

// ---- The depth row's paints ------------------------------------------------

namespace {
// Always reports a bottom at depth; it has no corrected depth and the depth filter is off.
struct FixedDepth : IDepthChannel
{
    double depth = 12.34;
    bool GetBottom(double& d) override
    {
        d = depth;
        return true;
    }
    bool GetCorrectedDepth(double&) override { return false; }
    bool IsDepthFilterOn() const override { return false; }
};

// A fixed title; the slope and transceiver name can be changed between pings.
struct NamedRow : IDepthViewChannel
{
    double slope = 0.0;
    bool slopeValid = false;
    std::string transceiver = "GPX 1";
    std::string GetTitle() const override { return "T38 38 kHz"; }
    std::string GetSecondName() const override { return {}; }
    std::string GetTransceiverName() const override { return transceiver; }
    bool GetSlope(double& angle) const override
    {
        angle = slope;
        return slopeValid;
    }
    bool GetTrawl(double&) const override { return false; }
    bool IsDepthHeld() const override { return false; }
};

class PaintProbeDepthView : public CDepthView
{
public:
    using CDepthView::CDepthView;
    std::vector<QRegion> painted;

protected:
    // Records the region to be repainted before drawing, so a case can see what each paint
    // covered.
    void OnDraw(QPainter& painter) override
    {
        painted.push_back(PaintRegion());
        CDepthView::OnDraw(painter);
    }
};
}  // namespace

TEST(DepthViewPaint, APingRepaintsOnlyTheTextsThatChangedAndTheWindowShowsAFullPaintsPicture)
{
    using zv::test::QtWaitUntil;
    shelltest::QtApp();
    CTestDisplayContext program;
    program.updateViews = [](CAbstractESDoc& d) { d.UpdateAllViews(); };
    CChannel channel{CChannel::Construction{}};
    FixedDepth bottom;
    NamedRow row;
    CDepthDoc doc(program.Context());
    doc.SetChannel(&channel);
    doc.SetDepthChannel(&bottom);
    PaintProbeDepthView view(&doc);
    view.SetChannelAccess(&row);
    view.resize(900, 120);
    view.OnInitialUpdate();
    view.show();
    // The first ping gives the view its first paint, which is waited for before steps begin.
    doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
    ASSERT_TRUE(QtWaitUntil([&] { return !view.painted.empty(); }));
    QCoreApplication::processEvents();
    // The top-left area where the names are drawn.
    const QRect names(0, 0, 150, 15);
    // Compares what the screen shows with a fresh full render of the view; equal images mean the
    // partial paints left no stale or clipped text.
    auto windowShowsAFullPaint = [&] {
        QCoreApplication::processEvents();
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shown == whole;
    };
    ASSERT_TRUE(windowShowsAFullPaint());

    struct Step
    {
        const char* legend;
        double depth;
        bool slopeValid;
        double slope;
        const char* transceiver;
        bool repaints;
    };
    const Step steps[] = {
        {"the same depth", 12.34, false, 0.0, "GPX 1", false},
        {"a deeper bottom, a longer text", 123.45, false, 0.0, "GPX 1", true},
        {"a shallower one, a shorter text", 7.0, false, 0.0, "GPX 1", true},
        {"a slope beside it", 7.0, true, 4.5, "GPX 1", true},
        {"the same slope", 7.0, true, 4.5, "GPX 1", false},
        {"the slope gone", 7.0, false, 0.0, "GPX 1", true},
        {"another transceiver's name", 7.0, false, 0.0, "GPX 12", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.legend);
        bottom.depth = s.depth;
        row.slopeValid = s.slopeValid;
        row.slope = s.slope;
        // Worked out before the assignment, so it tells whether this step changes the transceiver
        // name.
        const bool namesStay = row.transceiver == s.transceiver;
        row.transceiver = s.transceiver;
        view.painted.clear();
        doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
        // A step that changes a text must repaint, touching the names area only when the name
        // changed and never the colour bar. A step that changes nothing must not paint at all once
        // events are processed.
        if (s.repaints) {
            ASSERT_TRUE(QtWaitUntil([&] { return !view.painted.empty(); }));
            const QRegion region = view.painted.front();
            EXPECT_EQ(region.intersects(names), !namesStay) << "the names are drawn only when they change";
            EXPECT_FALSE(region.intersects(view.ColourBar())) << "the colour bar stays";
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(view.painted.empty());
        }
        EXPECT_TRUE(windowShowsAFullPaint()) << "no text left behind, none cut";
    }
}
