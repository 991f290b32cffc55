// Screen layouts: the frame rectangles of each pattern, the choice of
// pattern, and Arrange with the frames it makes.
#include "ShellTestSupport.h"
#include "app/StandardESLayout.h"

#include <gtest/gtest.h>

using namespace app;
using namespace shelltest;

namespace {

// One geometry expectation: an arrangement code, a frame count n, a client area w by h, and the
// rectangles expected in frame order, each written as x, y, width, height.
struct GeometryCase
{
    const char* legend;
    int arrangement;
    int n, w, h;
    std::vector<LayoutRect> rects;
};

class LayoutGeometry : public ::testing::TestWithParam<GeometryCase>
{};

TEST_P(LayoutGeometry, FramesLandWhereTheyShould)
{
    const auto& c = GetParam();
    // ChooseSplit first picks a split from the arrangement and area, and ComputeFrameRects then
    // lays out n frames with it. The legend is streamed so a failing case names itself.
    EXPECT_EQ(ComputeFrameRects(ChooseSplit(c.arrangement, c.n, c.w, c.h), c.n, c.w, c.h), c.rects) << c.legend;
}

// In the horizontal case, 800 / 3 truncates to 266, so rows start at 0, 266 and 532, and the last
// two pixel rows stay uncovered. In the five-frame case, two columns of 300-pixel rows take four
// frames and the odd fifth spans the full 1000 width. Two frames stack on 1000x800 but sit side by
// side on 1300x800.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutGeometry,
    ::testing::Values(
        GeometryCase{"automatic 2 on 1000x800 stacks", 2, 2, 1000, 800, {{0, 0, 1000, 400}, {0, 400, 1000, 400}}},
        GeometryCase{"automatic 2 on 1300x800 side by side", 2, 2, 1300, 800, {{0, 0, 650, 800}, {650, 0, 650, 800}}},
        GeometryCase{"automatic 3 on 1000x800 one over two",
                     2,
                     3,
                     1000,
                     800,
                     {{0, 0, 1000, 400}, {0, 400, 500, 400}, {500, 400, 500, 400}}},
        GeometryCase{"automatic 4 on 1000x800 grid",
                     2,
                     4,
                     1000,
                     800,
                     {{0, 0, 500, 400}, {500, 0, 500, 400}, {0, 400, 500, 400}, {500, 400, 500, 400}}},
        GeometryCase{"automatic 4 on 700x1000 stacks",
                     2,
                     4,
                     700,
                     1000,
                     {{0, 0, 700, 250}, {0, 250, 700, 250}, {0, 500, 700, 250}, {0, 750, 700, 250}}},
        GeometryCase{
            "horizontal 3 on 1000x800", 0, 3, 1000, 800, {{0, 0, 1000, 266}, {0, 266, 1000, 266}, {0, 532, 1000, 266}}},
        GeometryCase{"vertical 2 on 1000x800", 1, 2, 1000, 800, {{0, 0, 500, 800}, {500, 0, 500, 800}}},
        GeometryCase{"automatic 1 stacks", 2, 1, 1000, 800, {{0, 0, 1000, 800}}},
        GeometryCase{"automatic 3 on a very wide area",
                     2,
                     3,
                     6000,
                     800,
                     {{0, 0, 2000, 800}, {2000, 0, 2000, 800}, {4000, 0, 2000, 800}}},
        GeometryCase{"zero height stacks", 1, 2, 1000, 0, {{0, 0, 1000, 0}, {0, 0, 1000, 0}}},
        GeometryCase{
            "automatic 5 in two columns",
            2,
            5,
            1000,
            900,
            {{0, 0, 500, 300}, {500, 0, 500, 300}, {0, 300, 500, 300}, {500, 300, 500, 300}, {0, 600, 1000, 300}}}));

// Frame that appends "save <channel>" to a shared log on each save, so tests can count how many
// frames were asked to save.
class FakeLayoutFrame : public ILayoutFrame
{
public:
    explicit FakeLayoutFrame(std::vector<std::string>& log, int channel) : m_log(log), m_channel(channel) {}
    bool SaveSettings() override
    {
        m_log.push_back("save " + std::to_string(m_channel));
        return m_channel != 3;  // channel 3 fails to save
    }
    bool LoadSettings() override { return true; }
    void ArrangeViews() override {}
    void SetSharedMenu(unsigned) override {}

private:
    // Reference into the fixture's log, so the fixture must outlive every frame made from it.
    std::vector<std::string>& m_log;
    int m_channel;
};

class ScreenLayout : public ::testing::Test
{
protected:
    // Builds a source with eight displays, labelled from their index and with the first field true
    // only for indices 0 to 4. It then sets shown on the listed indices and uses a 1000x800 client
    // area, the same area as the geometry cases.
    LayoutSource Source(std::initializer_list<int> shown, int arrangement)
    {
        LayoutSource s;
        for (int i = 0; i < 8; ++i)
            s.displays[static_cast<std::size_t>(i)] = {i < 5, false, "S" + std::to_string(i), "L" + std::to_string(i)};
        for (int i : shown)
            s.displays[static_cast<std::size_t>(i)].shown = true;
        s.arrangement = arrangement;
        s.echoSounderRuns = true;
        s.clientWidth = 1000;
        s.clientHeight = 800;
        return s;
    }
    // Records each placement and makes a fake frame for it.
    struct RecordingFactory : ILayoutFrameFactory
    {
        explicit RecordingFactory(ScreenLayout& test) : m_test(test) {}
        // Each placement is copied into the fixture before the frame is made, so tests can check
        // channel, rectangle and menu afterwards.
        std::unique_ptr<ILayoutFrame> MakeFrame(const FramePlacement& p) override
        {
            m_test.placements.push_back(p);
            return std::make_unique<FakeLayoutFrame>(m_test.log, p.channelIndex);
        }
        ScreenLayout& m_test;
    };
    const TRoleLink<ILayoutFrameFactory>& Factory() { return m_factoryLink; }
    ShellEnvironment env;
    std::vector<FramePlacement> placements;
    std::vector<std::string> log;
    // Declared before m_factoryLink because members are initialised in declaration order, so the
    // link binds to a factory that is already built.
    RecordingFactory m_factory{*this};
    TFixedLink<ILayoutFrameFactory> m_factoryLink{m_factory};
};

// Shown channels are passed as 4, 1, 3 but placed as 1, 3, 4. Channel 4 therefore gets the third
// horizontal row at y 532.
TEST_F(ScreenLayout, ArrangesShownChannelsInOrderAndSavesThemWhenDeleted)
{
    struct Displayed : ILayoutHistory
    {
        void ResetHistory() override {}
        void DisplayedChannelCount(int n) override { count = n; }
        int count = -1;
    } history;
    // Read-only alias, so the checks read as the count the layout reported.
    const int& displayed = history.count;
    const TFixedLink<ILayoutHistory> historyLink(history);
    CStandardESLayout layout(SounderModel::RM30, Source({4, 1, 3}, kArrangementHorizontal), Factory(),
                             NullLink<ILayoutChannels, CNoLayoutChannels>(), historyLink);
    ASSERT_TRUE(layout.Arrange());
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0].channelIndex, 1);
    EXPECT_EQ(placements[2].channelIndex, 4);
    EXPECT_EQ(placements[2].rect, (LayoutRect{0, 532, 1000, 266}));
    EXPECT_EQ(placements[0].menuId, IDR_MENU_RM30);
    EXPECT_EQ(displayed, 3);
    // Three log lines after a failed save show that the failure on channel 3 does not stop the
    // remaining frames.
    EXPECT_FALSE(layout.SaveFrames());  // every frame is tried, one failed
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    // Deleting the layout saves each frame again, which gives three new log lines. It also reports
    // a displayed count of zero.
    layout.DeleteLayout();
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(layout.FrameCount(), 0u);
    EXPECT_EQ(displayed, 0);
}

// Arrange returns false both when no display is shown and when the sounder is not running, and the
// factory is never called in either case.
TEST_F(ScreenLayout, NothingShownOrNoSounderBuildsNothing)
{
    CStandardESLayout none(SounderModel::QY310, Source({}, 2), Factory());
    EXPECT_FALSE(none.Arrange());
    auto source = Source({0}, 2);
    source.echoSounderRuns = false;
    CStandardESLayout stopped(SounderModel::QY310, source, Factory());
    EXPECT_FALSE(stopped.Arrange());
    EXPECT_TRUE(placements.empty());
}

TEST_F(ScreenLayout, StoredArrangementOutOfRangeUsesTheDefaultAndIsRecorded)
{
    // Arrangement 7 is out of range, so Arrange uses kDefaultArrangement. The second frame's
    // rectangle at y 400 is the stacked layout for two frames on 1000x800.
    CStandardESLayout layout(SounderModel::QY310, Source({0, 1}, 7), Factory());
    ASSERT_TRUE(layout.Arrange());
    EXPECT_TRUE(layout.ArrangementReplaced());
    EXPECT_EQ(layout.UsedArrangement(), kDefaultArrangement);
    EXPECT_EQ(placements[1].rect, (LayoutRect{0, 400, 1000, 400}));
    EXPECT_NE(env.EventLog().find("Illegal View Arrangement (7)"), std::string::npos);
}

TEST_F(ScreenLayout, MissingChannelIsFatal)
{
    struct NoChannel : ILayoutChannels
    {
        int FrameKindOf(int) override { return 1; }
        bool HasChannel(int) override { return false; }
    } none;
    const TFixedLink<ILayoutChannels> channels(none);
    CStandardESLayout layout(SounderModel::QY310, Source({2}, 0), Factory(), channels);
    // FAIL is reached only if Arrange returns normally. A missing channel must instead throw
    // FatalReported, whose text names the file and the channel index.
    try {
        layout.Arrange();
        FAIL();
    } catch (const FatalReported& f) {
        EXPECT_NE(f.text.find("File: 'Skjerm'"), std::string::npos);
        EXPECT_NE(f.text.find("GetChannel(2) is NULL"), std::string::npos);
    }
}

// Frame kind depends on both model and channel index. RM30 gives 2 for index 0 but 1 for index 1.
TEST(ScreenLayoutKinds, FrameKindByModel)
{
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::QY310, 0), 1);
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::RM30, 1), 1);
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::RM30, 0), 2);
    EXPECT_EQ(CStandardESLayout::FrameKindFor(SounderModel::TQ30, 1), 2);
}

}  // namespace
