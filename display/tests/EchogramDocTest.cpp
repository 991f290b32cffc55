/*
 * Tests CEchogramDoc against a synthetic channel that records every sample request and fills each
 * window with values built from that request. A column's contents therefore show which window,
 * echogram type and range reference were asked for. The fixture creates documents bound to that
 * channel and to a test display context, and the sounder model must be chosen before a document is
 * created. Most tests drive a document through OnSourceUpdate and then check the recorded
 * requests, the delivered column, the bottom row, integrator layers, archive bytes or dialog
 * results. Free-standing tests call the column steps and layer range limits directly.
 */
#include "display/EchogramDoc.h"
#include "display/ESDocList.h"
#include "display/EchogramColumnSteps.h"
#include "display/tests/TestDisplayContext.h"

#include "base/Archive.h"
#include "display/LayerEchogramBottom.h"
#include "display/LayerEchogramSurface.h"
#include "display/tests/TestPingRound.h"
#include "engine/ChannelIntegrator.h"
#include "engine/EchogramColumn.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The document's marker for a sample with no data. The tests check that processing keeps it where
// it was and never produces it anywhere else.
constexpr std::int16_t kNoData = CEchogramDoc::kNoData;

// A synthetic ping: sample i of a window is a value that encodes the
// request (type, reference, window), so a column shows what was asked for.
class SyntheticChannel : public IEchogramChannel
{
public:
    // One recorded GetPingSamples call, with its fields in the call's argument order.
    struct Request
    {
        int n;
        double range;
        double start;
        int type;
        int reference;
    };

    // Returns the value the channel puts in row i for request r. Because of i % 50 the pattern
    // repeats every 50 rows, and start is truncated before use. For example, type 2, reference 1,
    // start 5.0, range 30.0 and row 49 give 2000 + 100 + 35 + 30 + 49 = 2214.
    static std::int16_t Sample(const Request& r, int i)
    {
        return static_cast<std::int16_t>(r.type * 1000 + r.reference * 100 + static_cast<int>(r.start) * 7 +
                                         static_cast<int>(r.range) + i % 50);
    }

    std::string name = "38 kHz";
    // The depth GetBottomDepth reports; zero or less means no bottom. UpdateDocument also passes
    // it to IntegrateLayers.
    double bottom = 0.0;
    bool trawlValid = true;
    // GetTrawl returns these values. With the document's 1 m margin they give the trawl window the
    // first test expects: 14 m long, starting at 39 m.
    double trawlDepth = 40.0, trawlOpening = 12.0;
    bool noiseCompensation = false;
    // Set to make the document hand over its filter values. TakeFilterValues clears it, so the
    // values are taken only once until it is set again.
    bool wantsFilters = false;
    // FindLevelStep returns this for any argument. The noise-tracking test relies on -30 keeping
    // 0.95 of the offset on each ping.
    double level = -30.0;
    // Every GetPingSamples call in order. Tests clear it before a ping and count or inspect its
    // entries afterwards.
    std::vector<Request> requests;
    // Each value passed to SetEchogramMode in order. The side-scan test expects 2 followed by the
    // chosen side.
    std::vector<int> modes;
    // The last array handed over through TakeFilterValues; all zero until then.
    std::array<int, 5> filters{};
    // Overrides the encoded samples when set.
    std::vector<std::int16_t> fixed;

    std::string GetSourceName() const override { return name; }
    void SetFirstEchogramType(int) override {}
    void SetEchogramStartRange(double) override {}
    void SetEchogramStopRange(double) override {}
    void SetEchogramMode(int mode) override { modes.push_back(mode); }
    void SetEchogramInfo(bool, bool, const std::string&, bool) override {}
    void SetEchogramValue(double) override {}
    void AccumulateFlag(int) override {}
    void GetTrawl(bool& dv, double& d, bool& ov, double& o) const override
    {
        // Both the depth and the opening validity flags take the single trawlValid setting.
        dv = ov = trawlValid;
        d = trawlDepth;
        o = trawlOpening;
    }
    // Records the request before filling the buffer and always reports success. When fixed is set,
    // row i takes fixed[i % size], so the pattern repeats down the column regardless of the
    // window.
    bool GetPingSamples(std::int16_t* out, int n, double range, double start, int type, int reference) override
    {
        const Request r{n, range, start, type, reference};
        requests.push_back(r);
        for (int i = 0; i < n; ++i)
            out[i] = fixed.empty() ? Sample(r, i) : fixed[static_cast<std::size_t>(i) % fixed.size()];
        return true;
    }
    // Writes the depth even when it returns false, so a caller must check the result rather than
    // the value.
    bool GetBottomDepth(double& depth) override
    {
        depth = bottom;
        return bottom > 0.0;
    }
    double FindLevelStep(double) override { return level; }
    bool IsNoiseCompensationOn() const override { return noiseCompensation; }
    bool WantsFilterValues() const override { return wantsFilters; }
    void TakeFilterValues(const std::array<int, 5>& v) override
    {
        filters = v;
        wantsFilters = false;
    }
    // A uniform Sv of -60 dB over 100 m at 0.1 m spacing.
    int integrations = 0;
    // Both stay -1 until UpdateDocument sees an integrator that is a CChannelIntegrator with a
    // layer 0.
    double layerStartSeen = -1.0, layerRangeSeen = -1.0;
    // Counts each call and records layer 0's window when one exists. It then integrates 1000 equal
    // samples at 0.1 m spacing against the current bottom, whatever layers the integrator holds.
    void UpdateDocument(IEchoIntegrator& integrator) override
    {
        ++integrations;
        if (auto* ci = dynamic_cast<CChannelIntegrator*>(&integrator); ci && ci->GetLayer(0)) {
            layerStartSeen = ci->GetLayer(0)->m_start;
            layerRangeSeen = ci->GetLayer(0)->m_range;
        }
        // -60 times the same factor the step tests use to turn dB into sample units, truncated by
        // the cast.
        std::vector<std::int16_t> sv(1000, static_cast<std::int16_t>(-60.0 * 85.0413592));
        integrator.IntegrateLayers(sv.data(), 1000, bottom, 0.1, 0.0, 3.0);
    }
};

// Documents live in a vector of unique_ptr, so the references Doc returns stay valid as later
// documents are added.
class EchogramDocTest : public ::testing::Test
{
protected:
    // Every test starts on TQ30. Use affects only documents created after it is called.
    void SetUp() override { Use(SounderModel::TQ30); }

    // Documents made from now on are of this model.
    void Use(SounderModel model) { program.model = model; }

    // Creates a document bound to the shared channel, with the column length and total rows both
    // set to columnLength. Tests then expect that length as the request's n.
    CEchogramDoc& Doc(int columnLength = 100)
    {
        docs.push_back(std::make_unique<CEchogramDoc>(program.Context()));
        CEchogramDoc& d = *docs.back();
        d.SetEchogramChannel(&channel);
        d.SetColumnLength(columnLength);
        d.SetTotalRows(columnLength);
        return d;
    }

    CTestDisplayContext program;
    // A reference into the context, so it always reads the current redraw count.
    const int& updates = program.updates;
    SyntheticChannel channel;
    std::vector<std::unique_ptr<CEchogramDoc>> docs;
};

// For each of the five types and four references, one update must issue exactly one request with
// the document's type, reference and column length. The column must then hold that request's
// samples. Only the trawl reference replaces the document's range and start.
TEST_F(EchogramDocTest, ColumnOfEveryTypeAndReferenceIsTheRequestedWindow)
{
    for (int type = 0; type <= 4; ++type) {
        for (int reference : {0, 1, 2, 3}) {
            CEchogramDoc& d = Doc(120);
            d.m_echogramType = type;
            d.m_rangeReference = reference;
            d.m_range = 30.0;
            d.m_start = 5.0;
            channel.requests.clear();
            // Update kind 1 with a ping round fetches samples. Kind 0 with an empty round, used
            // later, only redraws.
            d.OnSourceUpdate(1, displaytest::FirstChannelRound());
            ASSERT_EQ(channel.requests.size(), 1u);
            const auto r = channel.requests[0];
            EXPECT_EQ(r.type, type);
            EXPECT_EQ(r.reference, reference);
            EXPECT_EQ(r.n, 120);
            if (reference == CEchogramDoc::TRAWL) {
                // Window around the trawl: opening plus a margin above and below.
                EXPECT_DOUBLE_EQ(r.range, 2 * 1.0 + 12.0);
                EXPECT_DOUBLE_EQ(r.start, 40.0 - 1.0);
            } else {
                EXPECT_DOUBLE_EQ(r.range, 30.0);
                EXPECT_DOUBLE_EQ(r.start, 5.0);
            }
            EXPECT_EQ(d.GetColumnLengthDelivered(), 120);
            // Rows 0, 49 and 119 cover the start and end of one 50-row cycle of Sample and the
            // last row of the column.
            for (int i : {0, 49, 119})
                EXPECT_EQ(d.GetColumn()[i], SyntheticChannel::Sample(r, i)) << type << "/" << reference;
        }
    }
}

// The side-scan pane of 200 rows is split in proportion to the two side ranges. Port gets 100 /
// (100 + 300) × 200 = 50 rows and starboard gets 300 / 400 × 200 = 150 rows. A zero sum, from two
// zeros or from -5 and 5, yields zero rows instead of a division.
TEST_F(EchogramDocTest, SidescanSplitsThePaneBetweenTheSides)
{
    struct Case
    {
        double r0, r1;
        int side;
        int rows;
        const char* legend;
    };
    const Case cases[] = {
        {100.0, 300.0, 0, 50, "port gets a quarter"},
        {100.0, 300.0, 1, 150, "starboard the rest"},
        {0.0, 0.0, 0, 0, "both ranges zero: nothing, no division by zero"},
        {-5.0, 5.0, 1, 0, "ranges that cancel"},
    };
    for (const Case& c : cases) {
        CEchogramDoc& d = Doc(200);
        d.m_sidescan = true;
        d.m_rangeReference = CEchogramDoc::SIDESCAN;
        d.m_sidescanRange[0] = c.r0;
        d.m_sidescanRange[1] = c.r1;
        d.m_sidescanSide = c.side;
        channel.requests.clear();
        channel.modes.clear();
        d.OnSourceUpdate(1, displaytest::FirstChannelRound());
        ASSERT_EQ(channel.requests.size(), 1u) << c.legend;
        EXPECT_EQ(channel.requests[0].n, c.rows) << c.legend;
        EXPECT_DOUBLE_EQ(channel.requests[0].start, 0.0) << c.legend;
        EXPECT_EQ(d.GetColumnLengthDelivered(), c.rows) << c.legend;
        // Side-scan sets the echogram mode twice in order: 2 first, then the chosen side.
        EXPECT_EQ(channel.modes, (std::vector<int>{2, c.side})) << c.legend;
    }
}

TEST_F(EchogramDocTest, FrozenTickAndZeroRangeCases)
{
    // A frozen document neither requests samples nor triggers a redraw.
    CEchogramDoc& frozen = Doc();
    frozen.m_frozen = true;
    frozen.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_TRUE(channel.requests.empty());
    EXPECT_EQ(updates, 0);

    // A display tick only redraws.
    CEchogramDoc& d = Doc();
    d.OnSourceUpdate(0, CPingRound{});
    EXPECT_TRUE(channel.requests.empty());
    EXPECT_EQ(updates, 1);

    // Zero range with a bottom inside: no row, no division.
    d.m_range = 0.0;
    channel.bottom = 0.0;
    d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_EQ(d.GetBottomRow(), 0);

    // Panes taller than the column memory are cut to it.
    d.SetColumnLength(5000);
    d.SetTotalRows(5000);
    EXPECT_EQ(d.GetColumnLength(), CEchogramDoc::kMaxColumn);
    EXPECT_EQ(d.GetTotalRows(), CEchogramDoc::kMaxColumn);
    d.SetColumnLength(-1);
    EXPECT_EQ(d.GetColumnLength(), 0);
}

// The bottom row is reported only when the bottom lies strictly inside the window; a bottom on
// either edge, or no bottom, gives 0. In the bottom-reference case the window starts 15 m above a
// 60 m bottom, at 45 m, and spans 25 m. The bottom is then 15 / 25 of 100 rows down, which is row
// 60.
TEST_F(EchogramDocTest, BottomRowInsideTheWindowOnly)
{
    struct Case
    {
        int reference;
        double range, start, bottom;
        int row;
        const char* legend;
    };
    const Case cases[] = {
        {0, 100.0, 0.0, 25.0, 25, "surface window"},
        {0, 100.0, 0.0, 100.0, 0, "bottom on the lower edge"},
        {0, 100.0, 10.0, 10.0, 0, "bottom on the upper edge"},
        {0, 100.0, 0.0, 0.0, 0, "no bottom"},
        {1, 25.0, 15.0, 60.0, 60, "bottom reference: start 15 m above it"},
    };
    for (const Case& c : cases) {
        CEchogramDoc& d = Doc(100);
        d.m_rangeReference = c.reference;
        d.m_range = c.range;
        d.m_start = c.start;
        channel.bottom = c.bottom;
        d.OnSourceUpdate(1, displaytest::FirstChannelRound());
        EXPECT_EQ(d.GetBottomRow(), c.row) << c.legend;
    }
}

// Both documents attach to one list, and a single notification is enough for each to find the
// other as its partner.
TEST_F(EchogramDocTest, TwoDocumentsOnOneChannelAreEachOthersPartner)
{
    CESDocList list;
    CEchogramDoc& a = Doc();
    CEchogramDoc& b = Doc();
    for (CEchogramDoc* d : {&a, &b}) {
        d->SetSource(&list);
        d->AttachToSource();
    }
    list.Notify(displaytest::FirstChannelRound());
    EXPECT_EQ(a.GetPartner(), &b);
    EXPECT_EQ(b.GetPartner(), &a);
}

// On RM30, an SV_20 column with a bottom at 40 m in a 100 m, 100-row window takes a second SS_20
// request. Rows 0 to 39 come from the first request and rows 40 to 99 from the second.
TEST_F(EchogramDocTest, Rm30ReplacesTheColumnBelowTheBottom)
{
    Use(SounderModel::RM30);
    CEchogramDoc& d = Doc(100);
    d.m_rangeReference = CEchogramDoc::SURFACE;
    d.m_echogramType = CEchogramDoc::SV_20;
    d.m_range = 100.0;
    d.m_start = 0.0;
    channel.bottom = 40.0;
    d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    ASSERT_EQ(channel.requests.size(), 2u);
    EXPECT_EQ(channel.requests[1].type, CEchogramDoc::SS_20);
    EXPECT_TRUE(d.IsBottomSubstituted());
    EXPECT_EQ(d.GetColumn()[39], SyntheticChannel::Sample(channel.requests[0], 39));
    EXPECT_EQ(d.GetColumn()[40], SyntheticChannel::Sample(channel.requests[1], 40));
    EXPECT_EQ(d.GetColumn()[99], SyntheticChannel::Sample(channel.requests[1], 99));
}

// Row 80 lies 70 m below the bottom, which gives 140 dB. That exceeds 10000 units, so exactly
// 10000 is added. Rows 9 and 10 are at or above the bottom and stay unchanged.
TEST(EchogramDocSteps, SubBottomGainIsLimitedPerAdditionAndSaturates)
{
    // 100 rows over 100 m, bottom at row 10, 2 dB/m: row i gets
    // (i - 10) * 2 dB, cut to 10000 units.
    std::vector<std::int16_t> c(100, 1000);
    c[50] = kNoData;
    // Row 99 gets the capped 10000 added to 30000. Since 40000 does not fit in 16 bits, the result
    // must clamp to 32767.
    c[99] = 30000;
    CEchogramColumnSteps::AddSubBottomGain(c.data(), 100, 10, 100.0, 2.0f);
    EXPECT_EQ(c[9], 1000);
    EXPECT_EQ(c[10], 1000);
    EXPECT_EQ(c[11], 1000 + static_cast<int>(std::trunc(2.0 * 85.0413592)));
    EXPECT_EQ(c[80], 1000 + 10000);
    EXPECT_EQ(c[50], kNoData);
    EXPECT_EQ(c[99], 32767);  // saturates instead of wrapping to a weak echo

    // Subtracting 20 dB, which is trunc(20 × 85.0413592) units, from -32000 goes below the 16-bit
    // range and must clamp to -32768.
    std::vector<std::int16_t> n = {-32000, 100, kNoData, -19990};
    CEchogramColumnSteps::AddOffset(n.data(), 4, -20.0);  // negative additions are not cut
    EXPECT_EQ(n[0], -32768);
    EXPECT_EQ(n[1], 100 - static_cast<int>(std::trunc(20.0 * 85.0413592)));
    EXPECT_EQ(n[2], kNoData);
    EXPECT_NE(n[3], kNoData);  // processing never makes the marker
}

// The output is the median of the three history samples compared as signed values. For example,
// -100, 50 and 20 sort to -100, 20, 50, giving 20. A marker in the current column, or anywhere in
// the history, leaves the current sample unchanged.
TEST(EchogramDocSteps, PingToPingMedianComparesSignedAndKeepsTheMarker)
{
    struct Case
    {
        std::int16_t cur, h1, h2, h3, out;
        const char* legend;
    };
    const Case cases[] = {
        {5, -100, 50, 20, 20, "negative sample: signed median"},
        {5, -300, -100, -200, -200, "all negative"},
        {kNoData, 1, 2, 3, kNoData, "marker in the column stays"},
        {7, kNoData, 2, 3, 7, "a missing ping in the history keeps the sample"},
        {9, 30000, -30000, 0, 0, "extremes"},
    };
    for (const Case& c : cases) {
        std::int16_t col = c.cur;
        CEchogramColumnSteps::PingToPingMedian(&col, 1, &c.h1, &c.h2, &c.h3);
        EXPECT_EQ(col, c.out) << c.legend;
    }
}

// With sub-bottom gain, noise tracking, noise compensation and the ping-to-ping median all on, the
// repeating six-value pattern is pushed through four pings so the median has a history. Rows whose
// source value is the marker must stay the marker, and no other row may become one.
TEST_F(EchogramDocTest, NoDataSurvivesEveryFilterOfAPing)
{
    Use(SounderModel::QY310);
    CEchogramDoc& d = Doc(100);
    d.m_rangeReference = CEchogramDoc::SURFACE;
    d.m_range = 100.0;
    d.m_start = 0.0;
    d.m_subBottomGainOn = true;
    d.m_subBottomGain = 50.0f;
    d.m_noiseTracking = 1;
    d.m_noiseOffset = 10.0;
    d.m_pingToPingMedian = true;
    channel.noiseCompensation = true;
    channel.wantsFilters = true;
    channel.bottom = 20.0;
    channel.fixed = {kNoData, -5000, 200, kNoData, 32000, -19990};
    for (int ping = 0; ping < 4; ++ping) {
        d.OnSourceUpdate(1, displaytest::FirstChannelRound());
        for (int i = 0; i < 100; ++i) {
            // Row i's source value is fixed[i % 6], because the channel repeats its fixed pattern
            // by row index.
            const bool marker = channel.fixed[static_cast<std::size_t>(i) % 6] == kNoData;
            EXPECT_EQ(d.GetColumn()[i] == kNoData, marker) << "ping " << ping << " row " << i;
        }
    }
    // The filter values are handed over on the first ping only, because TakeFilterValues clears
    // wantsFilters.
    EXPECT_EQ(channel.filters, (std::array<int, 5>{0, 0, 1, 3, 1}));
    // The offset tracks towards -30 dB less the level: level -30 keeps 0.95 of it.
    EXPECT_NEAR(d.m_noiseOffset, 10.0 * std::pow(0.95, 4), 1e-9);
}

TEST_F(EchogramDocTest, SettingsArchiveRoundTripsAndDropsThreeFilters)
{
    // A model whose dialogs know the slope reference stored here.
    Use(SounderModel::QY310);
    // Stores a document with every non-default setting and then loads it into a second one. All
    // settings must survive except the echo amplifier, median filter and ping-to-ping median
    // flags, which load as false.
    CEchogramDoc& a = Doc();
    a.m_rangeReference = 3;
    a.m_echogramType = 4;
    a.m_frozen = true;
    a.m_depthLines = 17;
    a.m_variableDepthValue = 12.5;
    a.m_surfaceRange = 77.0;
    a.m_bottomOffset = 3.25;
    a.m_depthSourceName = "Geo";
    a.m_subBottomGain = 1.5f;
    a.m_partnerName = "Starboard";
    a.m_sidescanSide = 1;
    a.m_sidescanRange[1] = 150.0;
    a.m_noiseTracking = 1;
    a.m_echoAmplifier = a.m_medianFilter = a.m_pingToPingMedian = true;
    a.m_secondStageFilter = false;
    a.m_filterValue1 = 5;
    a.m_filterValue2 = 2;

    std::vector<BYTE> bytes;
    {
        CArchive out(bytes, CArchive::store);
        a.Serialize(out);
        out.Close();
    }
    // Reference then type, each four bytes, little-endian.
    ASSERT_GE(bytes.size(), 8u);
    // Each field's low byte comes first, so the reference 3 is at offset 0 and the type 4 at
    // offset 4.
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[4], 4);

    CEchogramDoc& b = Doc();
    CArchive in(bytes.data(), bytes.size());
    b.Serialize(in);
    EXPECT_EQ(b.m_rangeReference, 3);
    EXPECT_EQ(b.m_echogramType, 4);
    EXPECT_TRUE(b.m_frozen);
    EXPECT_EQ(b.m_depthLines, 17);
    EXPECT_DOUBLE_EQ(b.m_variableDepthValue, 12.5);
    EXPECT_DOUBLE_EQ(b.m_surfaceRange, 77.0);
    EXPECT_DOUBLE_EQ(b.m_bottomOffset, 3.25);
    EXPECT_EQ(b.m_depthSourceName, "Geo");
    EXPECT_FLOAT_EQ(b.m_subBottomGain, 1.5f);
    EXPECT_EQ(b.m_partnerName, "Starboard");
    EXPECT_EQ(b.m_sidescanSide, 1);
    EXPECT_DOUBLE_EQ(b.m_sidescanRange[1], 150.0);
    EXPECT_EQ(b.m_noiseTracking, 1);
    EXPECT_FALSE(b.m_secondStageFilter);
    EXPECT_EQ(b.m_filterValue1, 5);
    EXPECT_EQ(b.m_filterValue2, 2);
    EXPECT_FALSE(b.m_echoAmplifier);
    EXPECT_FALSE(b.m_medianFilter);
    EXPECT_FALSE(b.m_pingToPingMedian);

    // Storing the loaded settings gives the same bytes, filters aside.
    b.m_echoAmplifier = b.m_medianFilter = b.m_pingToPingMedian = true;
    std::vector<BYTE> again;
    {
        CArchive out(again, CArchive::store);
        b.Serialize(out);
        out.Close();
    }
    EXPECT_EQ(again, bytes);
}

TEST_F(EchogramDocTest, DefaultsAlternateBetweenDocumentsAndFollowTheModel)
{
    Use(SounderModel::QY210);
    // Successive documents alternate between surface and bottom defaults, and which one comes
    // first depends on documents made earlier. The test therefore identifies each by its
    // reference.
    CEchogramDoc first(program.Context()), second(program.Context());
    CEchogramDoc* surface = first.m_rangeReference == CEchogramDoc::SURFACE ? &first : &second;
    CEchogramDoc* bottom = surface == &first ? &second : &first;
    EXPECT_EQ(bottom->m_rangeReference, CEchogramDoc::BOTTOM);
    EXPECT_DOUBLE_EQ(surface->m_range, 100.0);
    EXPECT_DOUBLE_EQ(bottom->m_range, 25.0);
    EXPECT_DOUBLE_EQ(bottom->m_start, 15.0);
    EXPECT_EQ(first.m_echogramType, CEchogramDoc::SS_20);
    Use(SounderModel::RM30);
    CEchogramDoc rm30(program.Context());
    EXPECT_EQ(rm30.m_echogramType, CEchogramDoc::TS_40);
    EXPECT_TRUE(rm30.m_pingFilter);
    // Window start and offset by reference.
    rm30.m_range = 25.0;
    rm30.m_start = 15.0;
    rm30.m_rangeReference = CEchogramDoc::BOTTOM;
    // With a bottom reference, range 25 and start 15, the range start is -15 and the offset is 25
    // - 15 = 10. The slope reference gives the opposite sign, -10.
    EXPECT_DOUBLE_EQ(rm30.GetRangeStart(), -15.0);
    EXPECT_DOUBLE_EQ(rm30.GetRangeOffset(), 10.0);
    rm30.m_rangeReference = CEchogramDoc::SLOPE;
    EXPECT_DOUBLE_EQ(rm30.GetRangeOffset(), -10.0);
}

// GetRangeLimits returns 0 when there is no bottom and 1 when no usable interval remains; in both
// cases it leaves start and stop untouched. It returns 2 when it writes an interval, whose stop
// never goes past the bottom less the 0.5 m margin. For example, a 40 m bottom under a 100 m
// surface window gives a stop of 39.5.
TEST(EchogramLayers, IntervalTests)
{
    struct Case
    {
        const char* legend;
        bool bottomLayer;
        double range, start, d, a, b;
        int result;
        double outStart, outStop;
    };
    // The value the outputs are preset to, so cases can tell that an output was left unwritten.
    constexpr double kUntouched = -7.0;
    const Case cases[] = {
        {"surface: no bottom", false, 50, 0, 0.0, 0, 3, 0, kUntouched, kUntouched},
        {"bottom: no bottom", true, 25, 15, 0.0, 0, 3, 0, kUntouched, kUntouched},
        {"surface: window ends below the margin", false, 100, 0, 40, 0, 3, 2, 3.0, 39.5},
        {"surface: window above the bottom", false, 20, 5, 40, 0, 3, 2, 5.0, 25.0},
        {"surface: upper limit shortens the window", false, 20, 5, 40, 8, 3, 2, 5.0, 22.0},
        {"surface: window entirely below the margin", false, 10, 45, 40, 0, 3, 1, kUntouched, kUntouched},
        {"surface: NaN bottom", false, 10, 0, std::nan(""), 0, 3, 1, kUntouched, kUntouched},
        {"bottom: window 15 m above a 40 m bottom", true, 25, 15, 40, 0, 3, 2, 25.0, 39.5},
        {"bottom: start above the upper limit moves to b", true, 25, 15, 40, 30, 3, 2, 3.0, 39.5},
        {"bottom: collapsed interval", true, 0, 0.5, 40, 0, 3, 1, kUntouched, kUntouched},
        {"bottom: NaN bottom", true, 25, 15, std::nan(""), 0, 3, 1, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CLayer> layer;
        if (c.bottomLayer)
            layer = std::make_unique<CLayerEchogramBottom>();
        else
            layer = std::make_unique<CLayerEchogramSurface>();
        layer->m_range = c.range;
        layer->m_start = c.start;
        layer->m_bottomMargin = 0.5;
        double start = kUntouched, stop = kUntouched;
        EXPECT_EQ(layer->GetRangeLimits(c.d, start, stop, c.a, c.b), c.result) << c.legend;
        EXPECT_DOUBLE_EQ(start, c.outStart) << c.legend;
        EXPECT_DOUBLE_EQ(stop, c.outStop) << c.legend;
    }
    // These kinds are the ones the integrator test uses to tell a surface layer from a bottom
    // layer.
    EXPECT_EQ(CLayerEchogramSurface().GetReferenceKind(), 4);
    EXPECT_EQ(CLayerEchogramBottom().GetReferenceKind(), 5);
}

TEST_F(EchogramDocTest, IntegratorKeepsOneLayerMatchingTheReference)
{
    // The first ping creates the integrator with one surface layer but integrates nothing. The
    // next two pings integrate once each and fill the layer from the document's window.
    CEchogramDoc& d = Doc(100);
    d.m_rangeReference = CEchogramDoc::SURFACE;
    d.m_range = 30.0;
    d.m_start = 2.0;
    d.SetViewCount(20);  // ring steps every 2 pings
    channel.bottom = 50.0;

    d.OnSourceUpdate(1, displaytest::FirstChannelRound());  // makes the integrator with a surface layer
    ASSERT_NE(d.GetIntegrator(), nullptr);
    ASSERT_EQ(d.GetIntegrator()->GetLayerCount(), 1);
    EXPECT_EQ(d.GetIntegrator()->GetLayer(0)->GetReferenceKind(), 4);
    EXPECT_TRUE(d.GetIntegrator()->IsIntegrating());
    EXPECT_EQ(channel.integrations, 0);

    d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_EQ(channel.integrations, 2);
    EXPECT_DOUBLE_EQ(channel.layerRangeSeen, 30.0);  // the document's window went into the layer
    EXPECT_DOUBLE_EQ(channel.layerStartSeen, 2.0);
    // The layer's threshold is expected to be -100.
    EXPECT_DOUBLE_EQ(d.GetIntegrator()->GetLayer(0)->m_threshold, -100.0);
    // After two pings the results were computed: a uniform layer gives a
    // positive area backscattering, which the ring keeps.
    EXPECT_GT(d.GetIntegrator()->GetLayer(0)->m_areaBackscattering, 0.0);
    EXPECT_GT(d.GetMeanLayerValue(), 0.0);

    // Another reference replaces the layer and starts again.
    d.m_rangeReference = CEchogramDoc::BOTTOM;
    d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    ASSERT_EQ(d.GetIntegrator()->GetLayerCount(), 1);
    EXPECT_EQ(d.GetIntegrator()->GetLayer(0)->GetReferenceKind(), 5);

    // Side-scan has no layer: the list empties and later pings integrate
    // nothing, without an exception on the ping thread.
    d.m_rangeReference = CEchogramDoc::SLOPE;
    d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_EQ(d.GetIntegrator()->GetLayerCount(), 0);
    const int before = channel.integrations;
    EXPECT_NO_THROW(d.OnSourceUpdate(1, displaytest::FirstChannelRound()));
    EXPECT_EQ(channel.integrations, before);
}

// With only 9 view columns, integration still runs but the mean layer value stays 0.
TEST_F(EchogramDocTest, FewViewColumnsKeepTheRingCleared)
{
    CEchogramDoc& d = Doc(100);
    d.m_rangeReference = CEchogramDoc::SURFACE;
    d.SetViewCount(9);
    channel.bottom = 50.0;
    for (int i = 0; i < 5; ++i)
        d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_GT(channel.integrations, 0);
    EXPECT_DOUBLE_EQ(d.GetMeanLayerValue(), 0.0);

    // Models that integrate elsewhere never make an integrator.
    Use(SounderModel::QY210);
    CEchogramDoc& q = Doc(100);
    q.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_EQ(q.GetIntegrator(), nullptr);
}

// Four pings fill the layer values, and the asserts guard the rest of the test against an empty
// starting state.
TEST_F(EchogramDocTest, ViewTooLowToShowPingsFreezesAndForgetsTheRecentLayerValues)
{
    CEchogramDoc& d = Doc(100);
    d.m_rangeReference = CEchogramDoc::SURFACE;
    d.SetViewCount(20);
    channel.bottom = 50.0;
    for (int i = 0; i < 4; ++i)
        d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    ASSERT_GT(d.GetLayerCounter(), 0);
    ASSERT_GT(d.GetMeanLayerValue(), 0.0);

    // A view that is too low, with the third argument set, freezes the document. The column length
    // takes the given 14 rows and the total rows 300, and both the layer counter and the mean are
    // cleared. Calling it again with false unfreezes.
    d.SetViewSize(14, 300, true);
    EXPECT_TRUE(d.m_frozen);
    EXPECT_EQ(d.GetColumnLength(), 14);
    EXPECT_EQ(d.GetTotalRows(), 300);
    EXPECT_EQ(d.GetLayerCounter(), 0);
    EXPECT_DOUBLE_EQ(d.GetMeanLayerValue(), 0.0);
    d.SetViewSize(100, 300, false);
    EXPECT_FALSE(d.m_frozen);
}

TEST_F(EchogramDocTest, RangeAndFilterDialogsApplyOnlyOnOk)
{
    CEchogramDoc& d = Doc();
    d.m_rangeReference = CEchogramDoc::BOTTOM;
    // The answer both dialog callbacks return, changed in later steps to test cancel and a missing
    // owner.
    int answer = IDOK;
    CEchogramDoc::RangeDialogValues shown;
    program.rangeDialog = [&](CEchogramDoc::RangeDialogValues& v, const CEchogramDoc::DialogOpened&) {
        shown = v;
        v.range = 40.0;
        v.start = 5.0;
        return answer;
    };
    program.filterDialog = [&](CEchogramDoc::FilterDialogValues& v, const CEchogramDoc::DialogOpened&) {
        EXPECT_EQ(v.value1, "3");
        v.echoAmplifier = true;
        v.value1 = "7";
        v.value2 = "not a number";
        return answer;
    };
    // OnRangeSettings returns 1 whenever a dialog was shown, whether it was accepted or cancelled.
    // The dialog shows the bottom window of 25 m and 15 m, and an OK stores the edited range in
    // both m_bottomRange and m_range.
    EXPECT_EQ(d.OnRangeSettings(), 1);
    EXPECT_DOUBLE_EQ(shown.range, 25.0);
    EXPECT_DOUBLE_EQ(shown.start, 15.0);
    EXPECT_DOUBLE_EQ(d.m_bottomRange, 40.0);
    EXPECT_DOUBLE_EQ(d.m_range, 40.0);
    EXPECT_DOUBLE_EQ(d.m_start, 5.0);

    // Surface: a value under automatic control is not taken back.
    d.m_rangeReference = CEchogramDoc::SURFACE;
    d.m_surfaceAutoStart = true;
    d.m_surfaceStart = 2.0;
    EXPECT_EQ(d.OnRangeSettings(), 1);
    EXPECT_DOUBLE_EQ(d.m_surfaceRange, 40.0);
    EXPECT_DOUBLE_EQ(d.m_start, 2.0);

    // Cancel, or an owner gone: nothing changes.
    for (int a : {IDCANCEL, -1}) {
        answer = a;
        d.m_range = 11.0;
        EXPECT_EQ(d.OnRangeSettings(), a == IDCANCEL ? 1 : 0);
        EXPECT_DOUBLE_EQ(d.m_range, 11.0);
        d.OnEchogramFilter();
        EXPECT_FALSE(d.m_echoAmplifier);
    }
    answer = IDOK;
    d.OnEchogramFilter();
    EXPECT_TRUE(d.m_echoAmplifier);
    EXPECT_EQ(d.m_filterValue1, 7);
    // The second filter value stays at 1 because its text does not parse, while the first takes
    // the parsed 7.
    EXPECT_EQ(d.m_filterValue2, 1);  // unparsable text keeps the value
    program.rangeDialog = nullptr;
    EXPECT_EQ(d.OnRangeSettings(), 0);  // no dialog could be made
}

}  // namespace

// The ping's update only copies the channel's samples; the column is
// resampled from the copy when the views take the result, off the ping's
// dispatch, and post-processed there as before.
TEST_F(EchogramDocTest, TheColumnIsResampledFromTheCopyWhenTakenNotInThePingsUpdate)
{
    // Counts direct sample fetches separately from copies. Each copy is 1000 samples at 0.1 m
    // spacing, rising by 3 from -4000, with a reach of 80.
    struct CopyingChannel : SyntheticChannel
    {
        bool GetPingSamples(std::int16_t* out, int n, double range, double start, int type, int reference) override
        {
            ++resampledInUpdate;
            return SyntheticChannel::GetPingSamples(out, n, range, start, type, reference);
        }
        bool CopyPingSamples(SColumnSamples& copy, int, double range, double start, int, int) override
        {
            ++copies;
            copy.kind = SColumnSamples::Kind::Column;
            copy.samples.assign(1000, 0);
            for (std::size_t i = 0; i < copy.samples.size(); ++i)
                copy.samples[i] = static_cast<std::int16_t>(-4000 + static_cast<int>(i) * 3);
            copy.d = 0.1;
            copy.start = start;
            copy.length = range;
            copy.reach = 80;  // beyond: no echo
            return true;
        }
        int resampledInUpdate = 0;
        int copies = 0;
    } copying;
    Use(SounderModel::QY310);
    CEchogramDoc& d = Doc(100);
    d.SetEchogramChannel(&copying);
    d.m_range = 50.0;
    d.m_start = 10.0;
    d.m_rangeReference = CEchogramDoc::SURFACE;
    d.m_noiseTracking = 0;
    d.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_EQ(copying.copies, 1);
    EXPECT_EQ(copying.resampledInUpdate, 0);
    // After the update exactly one ping waits, and no column has been fetched or resampled yet.
    EXPECT_EQ(d.GetWaitingPings(), 1u);

    // The expected column comes from resampling an identical copy with the same window, spacing
    // and reach, so the document's shown column must match it row for row.
    std::vector<std::int16_t> expected(100, kNoData);
    SColumnSamples reference;
    copying.CopyPingSamples(reference, 100, 50.0, 10.0, 0, 0);
    echogram::ResampleColumn(reference.samples.data(), 1000, 0.1, 10.0, 50.0, expected.data(), 80);
    d.UpdateAllViews();
    EXPECT_EQ(d.Shown().column, expected);
    // Row 90 lies past the copy's reach, so it must hold the marker.
    EXPECT_EQ(d.Shown().column[90], kNoData);
}
