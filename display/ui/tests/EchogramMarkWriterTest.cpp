/*
 * Writes echogram marks into a plain byte buffer of palette indices, with no window, and checks
 * the exact pixel values and the text-pixel counts inside boxes. It also checks that everything
 * written off the newest line falls inside the label rectangles the writer reports. The fixture
 * fills the buffer with background and attaches both the picture and the writer's canvas to it. It
 * gives the writer the document, a stub channel with a sound speed and a stub pinger source. Each
 * case sets the orientation, begins a ping, then writes. The last two tests cover label reset per
 * ping, a null canvas and a missing channel.
 */
#include "display/ui/EchogramMarkWriter.h"

#include "app/ui/tests/QtTestSupport.h"
#include "base/DepthUnit.h"
#include "display/EchogramDoc.h"
#include "display/tests/TestDisplayContext.h"
#include "display/ui/EchogramViewChannel.h"
#include "display/ui/ViewContext.h"
#include "display/ui/tests/LevelChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// A picture of 200 x 100: the newest column is 145 (54 columns of scale
// strip), rows are ping rows below a header of 20.
constexpr int kWidth = 200;
constexpr int kHeight = 100;
// Cases with pings as rows look at picture.NewestRow() instead of this column.
constexpr int kNewest = 145;
constexpr int kTop = 20;

struct Channel : LevelChannel
{
    double velocity = 1500.0;
    // The writer reads the sound speed from here; it is 1500 unless a case changes it.
    double GetSoundVelocity() override { return velocity; }
};

struct Sources : IEchogramMarkSources
{
    double pinger = 0.0;
    // Reports a pinger only for a depth above zero, so the default of 0 gives no pinger mark.
    bool GetPingerDepth(double& depth) const override
    {
        depth = pinger;
        return pinger > 0.0;
    }
};

// The writer on a plain buffer of palette indices, all background, with
// its texts drawn on a grey image over the same bytes: no window at all.
struct Fixture
{
    Fixture()
    {
        CDepthUnit::SetUnit(CDepthUnit::kMeter);
        doc.m_rangeReference = CEchogramDoc::SURFACE;
        // The remaining steps attach the picture to the bytes with a stride of kWidth, and point
        // the writer's canvas at those same bytes.
        doc.m_scale = false;  // the depth grid: only where a case asks for it
        picture.Attach(bytes.data(), kWidth, kHeight, kWidth);
        writer.SetChannel(&channel);
        writer.SetCanvas(bytes.data(), kWidth, kHeight, kWidth);
    }
    // QRect bounds are inclusive here, with right() = left + width − 1, so QRect(x, y, 30, 14)
    // covers 30 × 14 pixels.
    int Count(const QRect& r, int colour) const
    {
        int n = 0;
        for (int row = r.top(); row <= r.bottom(); ++row)
            for (int x = r.left(); x <= r.right(); ++x)
                n += picture.At(x, row) == colour;
        return n;
    }

    // Fonts need the application before the writer makes its own.
    bool app = (shelltest::QtApp(), true);
    // Every byte starts as the background index, so any other value is something the writer wrote.
    std::vector<BYTE> bytes = std::vector<BYTE>(kWidth * kHeight, CPaletteControl::kBackgroundIndex);
    CEchogramPicture picture;
    CTestDisplayContext program;
    CEchogramDoc doc{program.Context()};
    Channel channel;
    Sources sources;
    CEchogramMarkWriter writer{picture, &doc, sources, SounderModel::QY310};
};

struct Pixel
{
    int x, row, colour;
};

// Text of a colour in a box: at least `least` of its pixels.
struct Text
{
    QRect box;
    int colour;
    // A value of 0 means the box must hold none of that colour.
    int least;
};

struct Case
{
    const char* legend;
    bool rows;
    CEchogramMarkWriter::SPing ping;
    std::function<void(Fixture&)> write;
    std::vector<Pixel> pixels;
    std::vector<Text> texts;
    // Whether the writer reports labels: rectangles besides the newest
    // line, which hold everything it wrote there.
    bool labelled;
};
}  // namespace

TEST(EchogramMarkWriter, MarksLandOnTheirPixelsAndLabelsAreReported)
{
    const Case cases[] = {
        {"the pinger: two rows of the newest column, no label",
         false,
         {},
         [](Fixture& f) {
             // Worked: a pinger at 42 marks rows 42 and 43 of the newest column. Rows 41 and 44,
             // and row 42 of the column before, are expected at 78.
             f.sources.pinger = 42.0;
             f.writer.MarkSampleColumn();
         },
         {{kNewest, 42, 193}, {kNewest, 43, 193}, {kNewest, 41, 78}, {kNewest, 44, 78}, {kNewest - 1, 42, 78}},
         {},
         false},
        {"the marker depth, rounded, of a surface window",
         false,
         {},
         [](Fixture& f) {
             f.doc.m_variableDepth = true;
             // Worked: 33.5 rounds to 34, so row 34 is marked and rows 33 and 35 are not.
             f.doc.m_variableDepthValue = 33.5;
             f.writer.MarkEveryColumn();
         },
         {{kNewest, 34, 193}, {kNewest, 33, 78}, {kNewest, 35, 78}},
         {},
         false},
        {"the marker depth of a bottom window waits for a depth",
         false,
         {false, 0.0},
         [](Fixture& f) {
             // This case's ping carries no depth, so the bottom-referenced marker at 5 is not
             // drawn and row 5 stays at 78.
             f.doc.m_rangeReference = CEchogramDoc::BOTTOM;
             f.doc.m_variableDepth = true;
             f.doc.m_variableDepthValue = 5.0;
             f.writer.MarkEveryColumn();
         },
         {{kNewest, 5, 78}},
         {},
         false},
        {"range labels end left of the slope strip, with the dotted line",
         false,
         {false, 0.0, true, 10, CPaletteControl::kTextIndex},
         [](Fixture& f) {
             // Two range changes within one ping; the labels of both are expected near the top and
             // the bottom.
             f.writer.MarkRangeChange(0.0, 100.0);
             f.writer.MarkRangeChange(0.0, 50.0);
         },
         {{kNewest, 0, 79}, {kNewest, 3, 79}, {kNewest, 4, 78}, {kNewest, 99, 79}},
         {{QRect(kNewest - 9 - 30, 0, 30, 14), 79, 5},
          {QRect(kNewest - 9 - 30, 86, 30, 14), 79, 5},
          {QRect(kNewest - 9, 1, 9, 98), 79, 0}},
         true},
        {"a sound speed label turned along the column, 4 rows below the top",
         false,
         {},
         [](Fixture& f) { f.writer.MarkSoundSpeedChange(1493.0); },
         {{kNewest, 3, 79}},
         {{QRect(kNewest - 14, 4, 15, 60), 79, 20}, {QRect(kNewest - 14, 70, 14, 30), 79, 0}},
         true},
        {"pings as rows: a run reaches rows of earlier pings, which are labels",
         true,
         {},
         [](Fixture& f) { f.writer.Run(EchogramMapping::kMarker, 30, 5); },
         {{kNewest, 30, 193}, {kNewest, 34, 193}, {kNewest, 35, 78}},
         {},
         true},
        {"pings as rows: external depths either side of the track",
         true,
         {},
         [](Fixture& f) {
             f.doc.m_externalDepth = true;
             f.doc.m_depthSourceName = "T38";
             f.doc.m_sidescanRange[0] = f.doc.m_sidescanRange[1] = 50.0;
             f.program.sources = {{"Geo", 10.0}, {"T38 port", 25.0}};
             f.writer.MarkSampleColumn();
         },
         // -25 m at (-25 + 50) x 200 / 100 = 50, +25 m at 150.
         {{50, kTop, 193}, {51, kTop, 193}, {150, kTop, 193}, {149, kTop, 193}, {52, kTop, 78}, {148, kTop, 78}},
         {},
         false},
        {"pings as rows: the annotation across the top row with its text below",
         true,
         {},
         [](Fixture& f) { f.writer.DrawAnnotation("T38 event"); },
         {{0, kTop, 193}, {kWidth - 1, kTop, 193}},
         {{QRect(3, kTop + 2, 60, 14), 79, 20}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Fixture f;
        f.picture.SetRowOrientation(c.rows);
        f.writer.BeginPing(c.ping);
        c.write(f);
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(f.picture.At(p.x, p.row), p.colour) << "x " << p.x << " row " << p.row;
        for (const Text& t : c.texts) {
            if (t.least == 0)
                EXPECT_EQ(f.Count(t.box, t.colour), 0) << "nothing in " << t.box.x() << "," << t.box.y();
            else
                EXPECT_GE(f.Count(t.box, t.colour), t.least) << "text in " << t.box.x() << "," << t.box.y();
        }
        // A case's labelled flag must match whether the writer reported any label rectangle.
        EXPECT_EQ(!f.writer.Labels().isEmpty(), c.labelled);
        // Whatever was written off the newest line lies in a label: the
        // view repaints only those.
        const bool rows = f.picture.IsRowOrientation();
        int outside = 0;
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x) {
                // The newest line is a row in row orientation and column kNewest otherwise.
                const bool newest = rows ? row == f.picture.NewestRow() : x == kNewest;
                if (!newest && f.picture.At(x, row) != CPaletteControl::kBackgroundIndex &&
                    !f.writer.Labels().contains(QPoint(x, row)))
                    ++outside;
            }
        EXPECT_EQ(outside, 0);
    }
}

TEST(EchogramMarkWriter, ANewPingForgetsTheLabelsOfTheLastAndTextsNeedACanvas)
{
    Fixture f;
    f.writer.BeginPing({});
    f.writer.DrawAnnotationText("T38 event");
    EXPECT_FALSE(f.writer.Labels().isEmpty());
    // A new ping empties the labels of the previous one.
    f.writer.BeginPing({});
    EXPECT_TRUE(f.writer.Labels().isEmpty());

    // With a null canvas of zero size, the text draws nothing and reports no label.
    f.writer.SetCanvas(nullptr, 0, 0, 0);
    f.writer.DrawAnnotationText("T38 second");
    EXPECT_TRUE(f.writer.Labels().isEmpty()) << "nothing written, nothing to show";
    // The whole picture and the first text's box hold the same count of colour 79, so all of it
    // comes from the first text.
    EXPECT_EQ(f.Count(QRect(0, 0, kWidth, kHeight), 79), f.Count(QRect(kNewest - 14, 4, 15, 80), 79))
        << "only the first text";
}

// The marks that read the channel draw nothing before the writer has one.
TEST(EchogramMarkWriter, WithoutAChannelTheMinuteAndSoundSpeedMarksDrawNothing)
{
    Fixture f;
    f.writer.SetChannel(nullptr);
    f.doc.m_minuteMarker = true;
    f.doc.m_newSvpMarker = true;
    f.writer.BeginPing({});
    f.writer.MarkEveryColumn();
    // Worked: 200 × 100 = 20000 background pixels, meaning every pixel of the picture is
    // untouched.
    EXPECT_EQ(f.Count(QRect(0, 0, kWidth, kHeight), CPaletteControl::kBackgroundIndex), kWidth * kHeight);
    EXPECT_TRUE(f.writer.Labels().isEmpty());
}
