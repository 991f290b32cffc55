// A channel fed with a synthetic ping: calibrated arrays, echogram columns
// of every type, bottom bridging, depth hand-over and sample-count sizing.
#include "engine/Channel.h"
#include "engine/RawPower.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using rawpower::kNoEcho;

// Sample distance in metres for every fixture ping. Params turns it into a sample interval of
// two-way travel at 1500 m/s: 0.1 * 2 / 1500 ≈ 1.33e-4 s. Sample i ends at (i + 1) * kD, so index
// 999 reads as 100 m in StepDetector.
constexpr double kD = 0.1;
constexpr int kCount = 2000;             // 200 m
constexpr int kBottom = 999;             // bottom echo starts at 100 m
constexpr int kTarget = 499;             // a fish at 50 m
// At 85.0413592 raw units a dB this floor is about -152.9 dB. That is under the -144 dB threshold
// the fixture sets from FixedNoise's -150 dB plus 6 dB, so floor samples come out as kNoEcho in
// the calibrated types.
constexpr std::int16_t kFloor = -13000;  // below the -144 dB threshold
constexpr std::int16_t kBottomRaw = -3000;
constexpr std::int16_t kTargetRaw = -8000;

// Fixture parameters shared by every ping here. Gain, power, pulse length and absorption feed the
// Sv, TS and point constants that the hand-worked expectations in CalibratedArraysOfEveryType rely
// on.
ChannelParameters Params()
{
    ChannelParameters p;
    p.PulseLength = 0.001;
    p.TransmitPower = 1000.0;
    p.Absorption = 0.01;
    p.Gain = 26.0;
    p.SampleDistance = kD;
    p.SampleInterval = kD * 2.0 / 1500.0;
    return p;
}

// Finds the first sample at or above a level from 10 m down: enough of a
// detector to know where the bottom is in these pings.
class StepDetector final : public IBottomDetector
{
public:
    // Gives depth (i + 1) * d + offset for the first hit. Index 999 at d = 0.1 with offset 0 gives
    // 100 m. It also sets next to depth + 20, and ComputeSampleCount reads that next range as 120
    // m, or 1200 samples.
    bool DetectBottom(const std::int16_t* w, int count, double offset, double, double d, double, double& depth,
                      double& level, double& next) override
    {
        // Counted before the missing check, so a ping the detector declined still counts as a
        // call; ProcessPingRunsOncePerPing relies on this count.
        ++calls;
        // Lets a test drop the bottom from a given ping on; depth, level and next are left
        // untouched on this path.
        if (missing)
            return false;
        for (int i = 100; i < count; ++i)
            if (w[i] > -1000) {
                index = i;
                depth = (i + 1) * d + offset;
                level = w[i] * rawpower::kDbPerUnit;
                next = depth + 20.0;
                return true;
            }
        return false;
    }
    double GetMaximumDepth() const override { return maxDepth; }
    void SetMaximumDepth(double m) override { maxDepth = m; }
    bool IsBottomSmoothingOn() const override { return smoothing; }
    bool IsAlternativeDetectorOn() const override { return false; }
    // Records the range the channel feeds back, so the smoothing test can see the bridged 100 m
    // reach the detector during misses.
    void SetTrackedBottom(double range, double) override { tracked = range; }
    // One past the hit index, so 1000 for the bottom at sample 999.
    int GetBottomIndexPlusOne() const override { return index + 1; }
    double GetNegatedFraction() const override { return 0.0; }
    void Serialize(CArchive&) override {}

    bool missing = false;
    bool smoothing = false;
    int calls = 0;
    int index = 0;
    // With the bottom lost, ComputeSampleCount falls back to this depth: 500 m at 0.1 m gives 5000
    // samples.
    double maxDepth = 500.0;
    double tracked = -1.0;
};

class FixedNoise final : public INoiseEstimator
{
public:
    // A constant -150 dB noise level, whatever the samples. Together with the 6 dB offset it fixes
    // the threshold at -144 dB.
    double GetNoiseLevel(const std::int16_t*, int, double, double, double, double) override { return -150.0; }
};

class PointSlope final : public ISlopeTracker
{
public:
    // Stores depth, speed and ping time as one row of doubles, in call order, so a test can read
    // each ping's hand-over.
    void AddPoint(double depth, double speed, std::uint64_t time) override
    {
        points.push_back({depth, speed, static_cast<double>(time)});
    }
    void Serialize(CArchive&) override {}
    bool GetSlopeAngle(double&) const override { return false; }
    bool GetHistoryValue(int, double&) const override { return false; }
    double GetDistance(int, int) const override { return 0.0; }
    int GetHalfPointCount() const override { return 0; }
    void UpdateValidity(bool) override {}
    bool IsValid() const override { return false; }
    void SetHistorySize(int) override {}
    bool IsEnabled() const override { return false; }
    bool EditSettings() override { return false; }
    std::vector<std::array<double, 3>> points;
};

// Appends each depth it takes.
class CDepthCollector final : public IDepthUser
{
public:
    // Holds a reference only, so the vector must outlive the collector. RecordingLinks declares
    // users and outputs before the collectors, so both are built first.
    explicit CDepthCollector(std::vector<DepthReport>& into) : m_into(into) {}
    void TakeDepth(const DepthReport& r) override { m_into.push_back(r); }

private:
    std::vector<DepthReport>& m_into;
};

class RecordingLinks : public CNoChannelApplication, public ISpeedSource, public IWaterModel, public IExternalDepthStore
{
public:
    // A constant 10 knots. The slope test expects this as 10 * 1852 / 3600 ≈ 5.144 m/s.
    bool GetSpeedKnots(double& knots) const override
    {
        knots = 10.0;
        return true;
    }
    SounderModel GetModel() const override { return model; }
    void FatalError(const char*, int, const std::string& text) override { fatal.push_back(text); }
    double GetSoundVelocity() override { return 1500.0; }
    BOOL IsRealSvp() const override { return realSvp; }
    // Records the one-way time and start depth it is given and always answers 123.4. A depth of
    // 123.4 therefore shows that the real-profile path was taken.
    double GetDepthFromTravelTime(double t, double z0) const override
    {
        travel = t;
        start = z0;
        return 123.4;
    }

    // Answers only for the name "T38". The channel is built with source name "Replay T38", so a
    // hit shows the channel asked with the name without its replay prefix. The window spans 90 to
    // 110 m.
    bool FindDepthWindow(const std::string& name, ExternalDepthWindow& w) const override
    {
        askedName = name;
        if (name != "T38")
            return false;
        w.Start = 90.0;
        w.Length = 20.0;
        w.EchogramType = CChannel::Sv;
        w.SampleCount = 5000;  // more than a block holds
        return true;
    }
    // Copies the handed block by value, so the test can read it after the channel has moved on.
    void TakeSourceSamples(const std::string& name, const std::int16_t* s, int n) override
    {
        blockName = name;
        block.assign(s, s + n);
    }
    bool GetSourceAt(int, std::string&, double&) const override { return false; }
    double GetSlantOffset(const std::string&) const override { return 0.0; }

    // Mutable so that the const lookup methods can still record what they were asked.
    mutable std::string askedName;
    std::string blockName;
    std::vector<std::int16_t> block;
    bool realSvp = false;
    mutable double travel = 0.0;
    mutable double start = 0.0;

    // QY310 by default; LowFrequencyQy210ChannelIsLimitedTo100Metres switches this to QY210.
    SounderModel model = SounderModel::QY310;
    std::vector<DepthReport> users;
    std::vector<DepthReport> outputs;
    std::vector<std::string> fatal;

private:
    // Declared after users and outputs, so the references they bind are to vectors that are
    // already constructed.
    CDepthCollector m_users{users};
    CDepthCollector m_outputs{outputs};
    // Each link wraps this object or a collector. All are declared before roles, so the designated
    // initialisers below see built links.
    const TFixedLink<IChannelApplication> m_applicationLink{*this};
    const TFixedLink<IWaterModel> m_waterLink{*this};
    const TFixedLink<ISpeedSource> m_speedLink{*this};
    const TFixedLink<IDepthUser> m_usersLink{m_users};
    const TFixedLink<IDepthUser> m_outputsLink{m_outputs};
    const TFixedLink<IExternalDepthStore> m_externalLink{*this};

public:
    // Roles not named here, such as PingRound, keep their defaults.
    // DepthCarriesTheRoundsFirstChannelPingTime uses that PingRound directly.
    SChannelRoles roles{.Application = m_applicationLink,
                        .WaterModel = m_waterLink,
                        .Speed = m_speedLink,
                        .BottomDepthUsers = m_usersLink,
                        .DepthOutputs = m_outputsLink,
                        .ExternalDepth = m_externalLink};
};

class ChannelPingTest : public ::testing::Test
{
protected:
    ChannelPingTest()
    {
        CChannel::Construction c;
        c.ChannelId = 3;
        c.Parameters = Params();
        c.Frequency = 38000.0;
        c.BeamTerm = -21.0;
        c.ChannelName = "38 kHz";
        c.SourceName = "Replay T38";
        c.Roles = &links.roles;
        // The channel takes links.roles by pointer, so links must outlive it. links is declared
        // before channel and so is destroyed after it.
        channel = std::make_unique<CChannel>(c);
        auto det = std::make_unique<StepDetector>();
        // A raw pointer is kept before ownership moves into the channel. Tests use it to flip
        // missing or smoothing and to read calls and tracked.
        detector = det.get();
        channel->SetBottomDetector(std::move(det));
        channel->SetNoiseEstimator(std::make_unique<FixedNoise>());
        channel->SetNoiseThresholdSwitch(true, 6.0);  // threshold -144 dB
    }

    // Builds a floor ping with a single target sample at 50 m and, optionally, 50 bottom samples,
    // indices 999 to 1048 (about 100 to 104.9 m).
    void FeedPing(std::uint64_t time, bool withBottom = true)
    {
        std::vector<std::int16_t> s(kCount, kFloor);
        s[kTarget] = kTargetRaw;
        if (withBottom)
            for (int i = kBottom; i < kBottom + 50; ++i)
                s[static_cast<std::size_t>(i)] = kBottomRaw;
        // Fed as two blocks with indices 0 and 1, so the channel must join them into one
        // 2000-sample ping before AddPing closes it.
        channel->AddPowerSamples(s.data(), 1000, 0);
        channel->AddPowerSamples(s.data() + 1000, kCount - 1000, 1);
        channel->AddPing(time);
    }

    RecordingLinks links;
    std::unique_ptr<CChannel> channel;
    StepDetector* detector = nullptr;
};

TEST_F(ChannelPingTest, CalibratedArraysOfEveryType)
{
    FeedPing(1000);  // the first ping sets the noise estimate
    FeedPing(2000);
    // Expected words: TVG word + raw + constant word, worked out by hand
    // (TVG 20/30/40 log at 50 m: 2964/4404/5844, at 100 m: 3566/5264/6963;
    // Sv constant -802, TS constant -2701, point constant -915 raw units:
    // TS is the point level less the -21 dB beam term).
    struct Row
    {
        int type;
        std::int16_t atTarget;
        std::int16_t atBottom;
    };
    // For type 0 the raw words pass through unchanged. Each calibrated row is TVG word plus raw
    // word plus constant: for example Sv at the bottom is 3566 - 3000 - 802 = -236.
    const Row rows[] = {
        {CChannel::Sv, 2964 + kTargetRaw - 802, 3566 + kBottomRaw - 802},
        {CChannel::TS, 5844 + kTargetRaw - 2701, 6963 + kBottomRaw - 2701},
        {CChannel::Point20Log, 2964 + kTargetRaw - 915, 3566 + kBottomRaw - 915},
        {CChannel::Point30Log, 4404 + kTargetRaw - 915, 5264 + kBottomRaw - 915},
        {0, kTargetRaw, kBottomRaw},
    };
    for (const Row& r : rows) {
        std::vector<std::int16_t> w(kCount);
        channel->AddEchogramSamples(w.data(), kCount, 0.0, r.type, CChannel::FromTransducer);
        EXPECT_EQ(w[kTarget], r.atTarget) << "type " << r.type;
        EXPECT_EQ(w[kBottom], r.atBottom) << "type " << r.type;
        if (r.type != 0) {
            // Sample 300 (30 m) holds only floor, so every calibrated type must show it as no
            // echo.
            EXPECT_EQ(w[300], kNoEcho) << "noise floor below the threshold, type " << r.type;
        }
    }
}

TEST_F(ChannelPingTest, EchogramColumnsOfEveryType)
{
    FeedPing(1000);
    FeedPing(2000);
    // One pixel per sample over the whole ping: the column equals the array.
    for (int type : {0, 1, 2, 3, 4}) {
        std::vector<std::int16_t> full(kCount), col(kCount);
        channel->AddEchogramSamples(full.data(), kCount, 0.0, type, CChannel::FromTransducer);
        // A column length of kCount * kD = 200 m in kCount pixels gives exactly one sample per
        // pixel. The column must then match AddEchogramSamples word for word.
        ASSERT_TRUE(channel->GetPingSamples(col.data(), kCount, kCount * kD, 0.0, type, CChannel::FromTransducer));
        EXPECT_EQ(col, full) << "type " << type;

        // Ten pixels of 20 m: the bottom pixel (100-120 m) is the mean linear
        // power of its samples; pixels of floor only stay no echo.
        std::vector<std::int16_t> ten(10);
        // Pixel 5 covers 100 to 120 m, samples 1000 to 1199. The expected value averages their
        // linear power over 200 samples and turns it back into raw units with 850.413592 * log10,
        // which is 10 dB times 85.0413592 units a dB.
        channel->GetPingSamples(ten.data(), 10, 200.0, 0.0, type, CChannel::FromTransducer);
        double lin = 0.0;
        for (int i = 1000; i < 1200; ++i)
            lin += rawpower::RawToLinear(full[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(ten[5], 850.413592 * std::log10(lin / 200.0), 1.0) << "type " << type;
        if (type != 0) {
            // Pixel 8 covers 160 to 180 m, which is floor only.
            EXPECT_EQ(ten[8], kNoEcho) << "type " << type;
        }
    }
}

TEST_F(ChannelPingTest, BottomReferencedColumn)
{
    FeedPing(1000);
    FeedPing(2000);
    // 5 m above to 5 m below the bottom in 100 pixels: the echo starts in the
    // middle.
    std::vector<std::int16_t> col(100);
    // With 100 pixels over 10 m, each pixel is one 0.1 m sample starting 5 m above the 100 m
    // bottom. Pixel 49 is the first bottom sample, which has the Sv word -236, and pixel 48 is
    // still floor.
    ASSERT_TRUE(channel->GetPingSamples(col.data(), 100, 10.0, 5.0, CChannel::Sv, CChannel::FromBottom));
    EXPECT_EQ(col[10], kNoEcho);
    EXPECT_EQ(col[48], kNoEcho);
    EXPECT_EQ(col[49], 3566 + kBottomRaw - 802) << "the first bottom sample";

    detector->missing = true;
    FeedPing(3000);
    // Fills the column with 5 first, so the loop below proves that a bottom-referenced request
    // with no bottom writes no echo into every pixel and does not leave the buffer as it was.
    std::fill(col.begin(), col.end(), 5);
    EXPECT_FALSE(channel->GetPingSamples(col.data(), 100, 10.0, 5.0, CChannel::Sv, CChannel::FromBottom));
    for (auto w : col)
        ASSERT_EQ(w, kNoEcho);
}

// A column copied under the lock and resampled afterwards, away from it, has
// the pixels and the answer that resampling under the lock gives.
TEST_F(ChannelPingTest, ACopiedColumnResamplesToTheSamePixelsAsTheChannel)
{
    struct Request
    {
        int n;
        double length, start;
        int type, reference;
        const char* legend;
    };
    const Request requests[] = {
        {kCount, kCount * kD, 0.0, CChannel::Sv, CChannel::FromTransducer, "a pixel a sample"},
        {10, 200.0, 0.0, CChannel::TS, CChannel::FromTransducer, "many samples a pixel"},
        {500, 20.0, 95.0, 0, CChannel::FromTransducer2, "many pixels a sample"},
        {300, 400.0, 350.0, CChannel::Sv, CChannel::FromTransducer, "reaching past the ping"},
        {100, 10.0, 5.0, CChannel::Sv, CChannel::FromBottom, "about the bottom"},
        {120, 60.0, 10.0, CChannel::Point20Log, CChannel::External, "external window"},
        {50, 10.0, 0.0, CChannel::Sv, 17, "unknown reference"},
    };
    FeedPing(1000);
    FeedPing(2000);
    for (bool missingBottom : {false, true}) {
        if (missingBottom) {
            detector->missing = true;
            FeedPing(3000);
        }
        for (const Request& r : requests) {
            SCOPED_TRACE(r.legend);
            // Different fill values, 5 and 7, so equality shows that both paths wrote the same
            // value into each pixel, including those they mark no echo.
            std::vector<std::int16_t> direct(static_cast<std::size_t>(r.n), 5), later(static_cast<std::size_t>(r.n), 7);
            const bool made = channel->GetPingSamples(direct.data(), r.n, r.length, r.start, r.type, r.reference);
            SColumnSamples copy;
            // The copy must report the same success as the direct call, even for the unknown
            // reference 17 and the missing bottom.
            EXPECT_EQ(channel->CopyPingSamples(copy, r.n, r.length, r.start, r.type, r.reference), made);
            copy.Resample(later.data(), r.n);
            EXPECT_EQ(later, direct);
        }
    }
}

TEST_F(ChannelPingTest, ProcessPingRunsOncePerPingAndHandsOverTheDepth)
{
    FeedPing(1000);
    double depth = 0.0;
    double level = 0.0;
    // Depth 100 m comes from StepDetector's hit at 999: (999 + 1) * 0.1.
    EXPECT_TRUE(channel->ProcessPing(&depth, &level));
    EXPECT_NEAR(depth, 100.0, 1e-9);
    // A second call on the same ping still succeeds but must not run the detector or hand the
    // depth over again.
    EXPECT_TRUE(channel->ProcessPing(&depth, &level));
    EXPECT_EQ(detector->calls, 1);
    ASSERT_EQ(links.users.size(), 1u);
    ASSERT_EQ(links.outputs.size(), 1u);
    EXPECT_EQ(links.users[0].SourceName, "Replay T38");
    EXPECT_EQ(links.users[0].ChannelId, 3);
    EXPECT_EQ(links.users[0].PingTime, 1000u);
    EXPECT_NEAR(links.users[0].Depth, 100.0, 1e-9);
    EXPECT_EQ(channel->GetBottomDepth(), depth);

    FeedPing(2000);
    channel->ProcessPing();
    EXPECT_EQ(detector->calls, 2);
    EXPECT_EQ(links.users.size(), 2u);
}

// The depth carries, beside its own ping time, the time of the first channel
// that took a ping of the sounder's round: on another unit that one may have
// stamped its ping a little apart.
TEST_F(ChannelPingTest, DepthCarriesTheRoundsFirstChannelPingTime)
{
    CChannelPingRound alone;
    const struct
    {
        std::uint64_t round, own, first;
    } notes[] = {{100, 100, 100}, {100, 130, 100}, {200, 230, 230}, {200, 200, 230}, {300, 300, 300}};
    for (const auto& n : notes)
        EXPECT_EQ(alone.NoteChannelPing(n.round, n.own), n.first) << n.round << " " << n.own;

    constexpr std::uint64_t kRound = 134'000'000'000'000'000ULL;
    // Noted on the shared round before this channel's ping. The channel's own ping at kRound then
    // reports the earlier time, 3,000,000 less, as the round's first.
    links.roles.PingRound.NoteChannelPing(kRound, kRound - 3'000'000);  // the first unit's channel
    FeedPing(kRound);
    channel->ProcessPing();
    ASSERT_EQ(links.outputs.size(), 1u);
    EXPECT_EQ(links.outputs[0].PingTime, kRound);
    EXPECT_EQ(links.outputs[0].FirstChannelPingTime, kRound - 3'000'000);

    // The first of the next round itself.
    FeedPing(kRound + 10'000'000);
    channel->ProcessPing();
    ASSERT_EQ(links.outputs.size(), 2u);
    EXPECT_EQ(links.outputs[1].FirstChannelPingTime, kRound + 10'000'000);
}

TEST_F(ChannelPingTest, RealTimeProfileCorrectsTheDepth)
{
    links.realSvp = true;
    // Twelve 32-bit words. Heave is written as a double into words 10 and 11, and the channel is
    // expected to read it from there as the 0.5 m start depth.
    std::uint32_t motion[12] = {};
    const double heave = 0.5;
    std::memcpy(&motion[10], &heave, sizeof heave);
    channel->SetInputParameters(motion);
    FeedPing(1000);
    double depth = 0.0;
    ASSERT_TRUE(channel->ProcessPing(&depth));
    EXPECT_EQ(depth, 123.4);
    double corrected = 0.0;
    EXPECT_TRUE(channel->GetCorrectedBottomDepth(corrected));
    EXPECT_EQ(corrected, 123.4);
    // One-way time to the bottom sample (index 999 + 1) and the start depth
    // draught + heave.
    EXPECT_NEAR(links.travel, 1000 * Params().SampleInterval * 0.5, 1e-12);
    EXPECT_NEAR(links.start, 0.5, 1e-12);
    EXPECT_EQ(links.users[0].Heave, 0.5);
}

TEST_F(ChannelPingTest, ExternalDepthHandOverUsesTheNameWithoutReplay)
{
    FeedPing(1000);
    EXPECT_TRUE(channel->ProcessPingData());
    EXPECT_EQ(links.askedName, "T38");
    EXPECT_EQ(links.blockName, "T38");
    // The window asked for 5000 samples, but the block is capped at 2000 words.
    ASSERT_EQ(links.block.size(), 2000u) << "at most 2000 samples";
    // 90-110 m over 2000 words: 10 words a sample; the first bottom sample
    // (999) is drawn from word 990.
    EXPECT_EQ(links.block[980], kNoEcho);
    EXPECT_EQ(links.block[990], 3566 + kBottomRaw - 802);
}

TEST_F(ChannelPingTest, SlopeGetsEveryPingsDepthAndSpeedInMetresPerSecond)
{
    auto slope = std::make_unique<PointSlope>();
    PointSlope* points = slope.get();
    channel->SetSlopeTracker(std::move(slope));
    FeedPing(1000);
    channel->ProcessPing();
    detector->missing = true;
    FeedPing(2000);
    channel->ProcessPing();
    ASSERT_EQ(points->points.size(), 2u);
    EXPECT_NEAR(points->points[0][0], 100.0, 1e-9);
    // 10 knots times 1852 m per nautical mile divided by 3600 s ≈ 5.144 m/s.
    EXPECT_NEAR(points->points[0][1], 10.0 * 1852.0 / 3600.0, 1e-12);
    EXPECT_EQ(points->points[0][2], 1000.0);
    // The missed ping still adds a point, with depth 0, so the tracker sees every ping.
    EXPECT_EQ(points->points[1][0], 0.0) << "a ping without bottom adds depth 0";
}

TEST_F(ChannelPingTest, PassiveChannelStaysOutOfTheDepthUsers)
{
    ChannelParameters p = Params();
    // A transceiver mode of 1 keeps the depth from the bottom-depth users. The depth outputs still
    // get it, flagged Excluded.
    p.TransceiverMode = 1;
    channel->SetChannelParameters(p);
    FeedPing(1000);
    channel->ProcessPing();
    EXPECT_TRUE(links.users.empty());
    ASSERT_EQ(links.outputs.size(), 1u) << "the external-depth store still gets it";
    EXPECT_TRUE(links.outputs[0].Excluded);
}

// A change waits for the next ping, but whoever changes one more value
// starts from it (a unit's own updates, the transceiver mode), and the
// status window shows it at once.
TEST_F(ChannelPingTest, WaitingChangeIsTheNextSettings)
{
    ChannelParameters p = Params();
    p.PulseLength = 0.004;
    channel->SetChannelParameters(p);
    EXPECT_DOUBLE_EQ(channel->GetParameters().PulseLength, 0.001) << "the ping in hand keeps its settings";
    EXPECT_DOUBLE_EQ(channel->GetNextParameters().PulseLength, 0.004);
    EXPECT_DOUBLE_EQ(channel->GetStatusValues().PulseLength, 0.004);
    // Starting from the waiting parameters keeps the 0.004 s pulse length. Starting from
    // GetParameters would have sent 0.001 s again with only the absorption changed.
    ChannelParameters next = channel->GetNextParameters();
    next.Absorption = 0.02;
    channel->SetChannelParameters(next);
    FeedPing(1000);
    EXPECT_DOUBLE_EQ(channel->GetParameters().PulseLength, 0.004);
    EXPECT_DOUBLE_EQ(channel->GetParameters().Absorption, 0.02);
}

TEST_F(ChannelPingTest, SmoothingBridgesFourMissesAndClearsOnTheFifth)
{
    detector->smoothing = true;
    FeedPing(1000);
    double depth = 0.0;
    ASSERT_TRUE(channel->ProcessPing(&depth));
    detector->missing = true;
    // With smoothing on, four missed pings in a row still report the last depth of 100 m. It is
    // also fed back to the detector as the tracked range.
    for (int miss = 1; miss <= 4; ++miss) {
        FeedPing(1000 + miss);
        double level = 0.0;
        EXPECT_TRUE(channel->ProcessPing(&depth, &level)) << "miss " << miss;
        EXPECT_NEAR(depth, 100.0, 1e-9) << "miss " << miss;
        EXPECT_NEAR(detector->tracked, 100.0, 1e-9);
    }
    FeedPing(2000);
    double level = 0.0;
    // The fifth miss ends the bridging: ProcessPing returns false with depth 0 and level -99, and
    // the users get depth 0.
    EXPECT_FALSE(channel->ProcessPing(&depth, &level));
    EXPECT_EQ(depth, 0.0);
    EXPECT_EQ(level, -99.0);
    EXPECT_EQ(links.users.back().Depth, 0.0);
}

TEST_F(ChannelPingTest, NothingIsProcessedBeforeTheFirstPing)
{
    double depth = 1.0;
    // Before any ping ProcessPing fails, clears the depth to 0, never calls the detector and hands
    // nothing over.
    EXPECT_FALSE(channel->ProcessPing(&depth));
    EXPECT_EQ(depth, 0.0);
    EXPECT_EQ(detector->calls, 0);
    EXPECT_TRUE(links.users.empty());
    EXPECT_EQ(channel->ComputeSampleCount(kD), 0);
}

TEST_F(ChannelPingTest, SampleCountFollowsRequestsAndBottom)
{
    // A 200 kHz-like case: nothing requested, nothing processed: 0 samples.
    FeedPing(1000);
    EXPECT_EQ(channel->ComputeSampleCount(kD), 0);
    channel->RequestRange(50.0);
    // 50 m at 0.1 m a sample gives 500. The same request at 0.05 m gives 1000, so the count is in
    // samples of the distance passed in.
    EXPECT_EQ(channel->ComputeSampleCount(kD), 500);
    EXPECT_EQ(channel->ComputeSampleCount(kD / 2), 1000) << "in samples of the given distance";
    channel->ProcessPing();
    // Once processed, the bottom's next range of 120 m (100 + 20) decides: 1200 samples.
    EXPECT_EQ(channel->ComputeSampleCount(kD), 1200) << "bottom 100 m, next range 120 m";
    channel->RequestRange(1.0e9);
    EXPECT_EQ(channel->ComputeSampleCount(kD), CChannel::kMaxSamples);
    channel->RequestRange(-50.0);
    EXPECT_EQ(channel->ComputeSampleCount(kD), CChannel::kMaxSamples) << "a negative request changes nothing";
    // The units size the next ping while the ping-data thread may just have
    // added this one: until it is read and processed, the ping before
    // speaks for it.
    FeedPing(2000);
    // Ping 2000 is added but not yet processed, so the 1e9 request made during ping 1000 still
    // decides the count.
    EXPECT_EQ(channel->ComputeSampleCount(kD), CChannel::kMaxSamples) << "what the last ping's readers asked";
    channel->RequestRange(-50.0);
    EXPECT_EQ(channel->ComputeSampleCount(kD), CChannel::kMaxSamples) << "nor does it ask for samples of its own";
    channel->ProcessPing();
    FeedPing(3000, false);
    // Ping 3000 has no bottom, but until it is processed the last processed bottom, 120 m, still
    // sizes the count.
    EXPECT_EQ(channel->ComputeSampleCount(kD), 1200) << "nothing asked last ping: the last bottom processed";
    channel->ProcessPing();
    // Processing the bottomless ping switches to the detector's maximum depth: 500 m gives 5000
    // samples.
    EXPECT_EQ(channel->ComputeSampleCount(kD), 5000) << "bottom lost: the maximum depth";
    FeedPing(4000);
    EXPECT_EQ(channel->ComputeSampleCount(kD), 5000) << "still, until this ping is processed";
}

TEST(Channel, LowFrequencyQy210ChannelIsLimitedTo100Metres)
{
    RecordingLinks links;
    links.model = SounderModel::QY210;
    CChannel::Construction c;
    c.Parameters = Params();
    c.Roles = &links.roles;
    for (double f : {30000.0, 38000.0}) {
        c.Frequency = f;
        CChannel ch(c);
        ch.AddPing(1);
        ch.RequestRange(300.0);
        // On a QY210 the 30 kHz channel is held to 100 m (1000 samples), while the 38 kHz channel
        // gets the full 300 m request (3000 samples).
        EXPECT_EQ(ch.ComputeSampleCount(kD), f <= 30000.0 ? 1000 : 3000) << f;
    }
}

TEST_F(ChannelPingTest, PingRecordAndUnknownReference)
{
    std::vector<std::int16_t> words(30, 11);
    // Block 77 with a count of 10. The test expects a record at 20 m to carry these and
    // ComputeSampleCount to report the block as taken, starting at sample 200 (20 m / 0.1).
    channel->SetSampleBlock(77, 3, 10, words.data(), 30);
    FeedPing(1000);
    ChannelPingRecord rec;
    channel->GetPingRecord(rec, 20.0, CChannel::FromTransducer);
    EXPECT_EQ(rec.BlockId, 77u);
    EXPECT_EQ(rec.Count, 10);
    bool taken = false;
    int start = -1;
    channel->ComputeSampleCount(kD, &taken, &start);
    EXPECT_TRUE(taken);
    EXPECT_EQ(start, 200);

    // Reference 3 is reported through FatalError with this exact text, not thrown.
    channel->GetPingRecord(rec, 0.0, 3);
    ASSERT_EQ(links.fatal.size(), 1u);
    EXPECT_EQ(links.fatal[0], "Unknown Echogram Type (3)");
}

TEST_F(ChannelPingTest, ParameterChangeTakesEffectAtTheNextPing)
{
    FeedPing(1000);
    const double sv0 = channel->GetSvConstant();
    ChannelParameters p = Params();
    p.TransmitPower = 100.0;
    channel->SetChannelParameters(p);
    EXPECT_EQ(channel->GetSvConstant(), sv0);
    FeedPing(2000);
    // Cutting the transmit power from 1000 to 100 raises the Sv constant by 10 * log10(10) = 10
    // dB, but only from the next ping on.
    EXPECT_NEAR(channel->GetSvConstant(), sv0 + 10.0, 1e-9);
}

TEST(Channel, ScopeTracesClipToTheTraceAndRate)
{
    CChannel::Construction c;
    c.Parameters = Params();  // sound velocity 1500 m/s
    CChannel ch(c);
    std::vector<float> first(100), second(100, -3.0f);
    for (int i = 0; i < 100; ++i)
        first[static_cast<std::size_t>(i)] = static_cast<float>(-i);
    std::vector<std::uint32_t> third(100, 0);
    third[0] = 1000;
    // Traces sampled every 20 us: 0.015 m a sample.
    ch.AddFloatSamples(first.data(), second.data(), third.data(), 2.0f, 100, 20e-6);
    ch.AddPing(1);

    double out[200];
    double dist = 0.0;
    // The 10 m stop would be about 666 samples, but the trace holds 100, so 100 - 20 = 80 values
    // come back.
    EXPECT_EQ(ch.GetScopeTrace(CChannel::TraceKind::Float, 1, out, 200, 0.3, 10.0, dist), 80)
        << "cut at the trace's 100 samples";
    EXPECT_NEAR(dist, 0.015, 1e-12);
    EXPECT_EQ(out[0], -20.0);
    EXPECT_EQ(ch.GetScopeTrace(CChannel::TraceKind::Linear, 2, out, 5, 0.0, 10.0, dist), 5)
        << "cut at the caller's buffer";
    // The linear kind gives 10^(dB/10), so the -3 dB of trace 2 becomes 10^-0.3.
    EXPECT_NEAR(out[0], std::pow(10.0, -0.3), 1e-6);
    EXPECT_EQ(ch.GetScopeTrace(CChannel::TraceKind::Float, 1, out, 200, 5.0, 1.0, dist), 0) << "stop before start";

    EXPECT_EQ(ch.GetTraceRate(), 0.0) << "the unit's counter has not moved";
    third[0] = 1004;
    ch.AddFloatSamples(first.data(), second.data(), third.data(), 2.0f, 100, 20e-6);
    // A counter growth of 4 (1000 to 1004) gives 0.5; later a growth of 8 (1004 to 1012) gives
    // 0.25.
    EXPECT_EQ(ch.GetTraceRate(), 0.5);
    // Once the ping is added, the growth from the ping before holds until
    // the next traces come.
    ch.AddPing(2);
    EXPECT_EQ(ch.GetTraceRate(), 0.5);
    third[0] = 1012;
    ch.AddFloatSamples(first.data(), second.data(), third.data(), 2.0f, 100, 20e-6);
    EXPECT_EQ(ch.GetTraceRate(), 0.25);
    ch.AddPing(3);
    EXPECT_EQ(ch.GetTraceRate(), 0.25);
    // A ping without new traces keeps the last counter: no growth, no rate.
    ch.AddPing(4);
    EXPECT_EQ(ch.GetTraceRate(), 0.0);
}

TEST(Channel, RangeToSample)
{
    CChannel::Construction c;
    c.Parameters.SampleDistance = 0.5;
    CChannel ch(c);
    // -0.5 m and 2.5 m at 1 m a sample give -1 and 3. A distance of 0 falls back to the channel's
    // own 0.5 m, so 2.5 m becomes 5. Huge ranges clamp to int's maximum.
    EXPECT_EQ(ch.RangeToSample(-0.5, 1.0), -1);
    EXPECT_EQ(ch.RangeToSample(2.5, 1.0), 3);
    EXPECT_EQ(ch.RangeToSample(2.5, 0.0), 5) << "the channel's own distance";
    EXPECT_EQ(ch.RangeToSample(1.0e300, 1.0), std::numeric_limits<int>::max());
    EXPECT_EQ(ch.SampleToRange(4, -1.0), 2.0);

    c.Parameters.SampleDistance = 0.0;
    CChannel none(c);
    // With a zero sample distance, every conversion, the sample count and the level step return 0
    // and do not divide.
    EXPECT_EQ(none.RangeToSample(10.0), 0) << "no division by a zero distance";
    EXPECT_EQ(none.ComputeSampleCount(0.0), 0);
    EXPECT_EQ(none.FindLevelStep(1.0), 0.0);
}

TEST(Channel, ColorIndex)
{
    CChannel ch(CChannel::Construction{});
    struct Row
    {
        double value;
        int selector;
        int expected;
    };
    // The rows check only the edges: just under the default start (-71) gives 0 and -70 gives 1,
    // NaN gives 0, and large values stop at 12.
    for (const Row& r : {Row{-70.0, 0, 1}, Row{-30.0, 0, 12}, Row{-71.0, 0, 0}, Row{-60.0, 2, 1}, Row{-57.0, 2, 2},
                         Row{std::nan(""), 0, 0}, Row{1.0e300, 0, 12}})
        EXPECT_EQ(ch.GetColorIndex(r.value, r.selector), r.expected) << r.value << " sel " << r.selector;
    ch.SetValueBySelector(7, -80.0);
    EXPECT_EQ(ch.GetValueBySelector(0), -80.0) << "any selector but 1-4 is the default start";
}

// A depth user that reads the same channel and a second one while the
// depth is handed over: with the lock held this would deadlock.
class ReadingLinks : public IDepthUser
{
public:
    void TakeDepth(const DepthReport&) override
    {
        std::int16_t col[10];
        // Reads its own channel and then processes the other channel from inside a depth
        // hand-over. If either held its lock over TakeDepth, this would deadlock.
        self->GetPingSamples(col, 10, 10.0, 0.0, CChannel::Sv, CChannel::FromTransducer);
        double d = 0.0;
        // b hands its depth to this same user, which re-enters TakeDepth and calls b->ProcessPing
        // again. Since b processes each ping once, that inner call hands nothing over and the
        // recursion stops.
        other->ProcessPing(&d);
        ++calls;
    }
    CChannel* self = nullptr;
    CChannel* other = nullptr;
    int calls = 0;

private:
    const TFixedLink<IDepthUser> m_link{*this};

public:
    SChannelRoles roles{.BottomDepthUsers = m_link};
};

TEST(Channel, DepthUsersMayReadChannels)
{
    ReadingLinks links;
    CChannel::Construction c;
    c.Parameters = Params();
    c.Roles = &links.roles;
    CChannel a(c);
    CChannel b(c);
    links.self = &a;
    links.other = &b;
    a.AddPowerSamples(nullptr, 100, 0);
    a.AddPing(1);
    b.AddPing(1);
    a.ProcessPing();
    // Two calls in all: the inner call for b's depth finishes first, then the outer call for a's.
    EXPECT_EQ(links.calls, 2) << "a's user, then b's user called from within it";
}

}  // namespace
