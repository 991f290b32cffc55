// Single-target detection on pings with targets of known strength and
// angle, hostile echo shapes, and a full table.
#include "engine/TSDetection.h"
#include "engine/RawPower.h"
#include "engine/tests/AllocationCounter.h"
#include "engine/tests/PlainTSDetection.h"

#include "base/Archive.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Metres per sample in these tests.
constexpr double kD = 0.1875;
constexpr double kTau = 0.001;  // p = 4 samples, echoes of 3 to 7

// A ping of noise with single-target echoes shaped like a pulse.
struct PingBuilder
{
    // Every sample starts at -110 dB with zero phase words.
    explicit PingBuilder(int count)
        : power(static_cast<std::size_t>(count), rawpower::DbToRaw(-110.0)), angles(static_cast<std::size_t>(count), 0)
    {}

    // Five samples around centre; along/athwart in phase units.
    void Target(int centre, double tsDb, int along = 0, int athwart = 0, int phaseNoise = 0)
    {
        const int peak = rawpower::DbToRaw(tsDb);
        const int shape[5] = {-400, -100, 0, -100, -400};
        for (int k = 0; k < 5; ++k) {
            const std::size_t i = static_cast<std::size_t>(centre - 2 + k);
            power[i] = static_cast<std::int16_t>(peak + shape[k]);
            // The noise changes sign from sample to sample and goes the other way in the athwart
            // byte: with phaseNoise 20 the along bytes read along + 20, along - 20, along + 20 and
            // so on.
            const int noise = (k % 2 == 0) ? phaseNoise : -phaseNoise;
            angles[i] = static_cast<std::uint16_t>((static_cast<std::uint8_t>(along + noise) << 8) |
                                                   static_cast<std::uint8_t>(athwart - noise));
        }
    }

    std::vector<std::int16_t> power;
    std::vector<std::uint16_t> angles;
};

// A single-beam window that starts at 2 m and covers count samples, with a minimum TS of -60 dB.
TSPingParameters Single(int count)
{
    TSPingParameters p;
    p.FirstRange = 2.0;
    p.WindowEnd = 2.0 + count * kD;
    p.SampleDistance = kD;
    p.PulseDuration = kTau;
    p.MinimumTS = -60.0;
    return p;
}

// The single-beam window plus angle sensitivities and beam widths, so that Detect needs phase
// words.
TSPingParameters Split(int count)
{
    TSPingParameters p = Single(count);
    p.SplitBeam = true;
    // 15 phase units per degree: 21.09375 electrical degrees per degree.
    p.AlongSensitivity = p.AthwartSensitivity = 15.0 * 1.40625;
    p.AlongBeamWidth = p.AthwartBeamWidth = 7.0;
    return p;
}

TEST(TSDetection, EchoSizesAndBeamCompensation)
{
    CTSDetection det;
    const auto sizes = det.ComputeSizes(0.001, 0.1875);
    EXPECT_EQ(sizes.Pulse, 4);
    EXPECT_EQ(sizes.MinEcho, 3);
    EXPECT_EQ(sizes.MaxEcho, 7);
    // A pulse a tenth as long still gives a minimum echo length of 2 samples.
    EXPECT_EQ(det.ComputeSizes(0.0001, 0.1875).MinEcho, 2);
    EXPECT_EQ(CTSDetection::BeamCompensation(3.5, 3.5, 7.0, 7.0), 932) << "both angles at half the beam width";
}

TEST(TSDetection, SingleBeamTargetsFoundWithTheirStrengthAndRange)
{
    PingBuilder ping(2000);
    const int centres[] = {200, 600, 1000};
    const double ts[] = {-40.0, -52.0, -35.5};
    for (int i = 0; i < 3; ++i)
        ping.Target(centres[i], ts[i]);
    CTSDetection det;
    SingleTargetRecord table;
    ASSERT_EQ(det.Detect(ping.power.data(), nullptr, 2000, Single(2000), table), 1);
    ASSERT_EQ(table.Count, 3);
    for (int i = 0; i < 3; ++i) {
        // The table is in order of detection; find each by its range.
        const double range = (centres[i] - 2) * kD + 2.0;
        bool seen = false;
        for (int k = 0; k < table.Count; ++k) {
            const TSTarget& t = table.Targets[static_cast<std::size_t>(k)];
            if (std::fabs(t.Range - range) > 1e-9)
                continue;
            seen = true;
            EXPECT_NEAR(t.TS, ts[i], 0.03) << "target " << i;
            EXPECT_NEAR(t.TSUncompensated, ts[i], 0.03) << "target " << i;
            // Single-beam targets carry no angle.
            EXPECT_EQ(t.AlongAngle, 0.0);
            EXPECT_GT(t.Backscattering, 0.0);
        }
        EXPECT_TRUE(seen) << "target " << i;
    }
    // Below the minimum TS: nothing.
    PingBuilder weak(2000);
    // -65 dB lies below the -60 dB minimum TS of Single.
    weak.Target(500, -65.0);
    ASSERT_EQ(det.Detect(weak.power.data(), nullptr, 2000, Single(2000), table), 1);
    EXPECT_EQ(table.Count, 0);
}

TEST(TSDetection, SplitBeamTargetsFoundWithTheirAngles)
{
    PingBuilder ping(2000);
    // 30 * 1.40625 / 21.09375 = 2 degrees along, and -15 gives -1 degree athwart.
    ping.Target(300, -42.0, 30, -15);   // 2 degrees along, -1 athwart
    // Phase words that swing by 20 units from sample to sample, so only this echo's phase differs
    // from a clean target.
    ping.Target(700, -45.0, 0, 0, 20);  // phase too noisy
    ping.Target(1100, -45.0, 63, 63);   // 4.2 degrees both ways: beyond the compensation limit
    CTSDetection det;
    SingleTargetRecord table;
    ASSERT_EQ(det.Detect(ping.power.data(), ping.angles.data(), 2000, Split(2000), table), 1);
    ASSERT_EQ(table.Count, 1);
    const TSTarget& t = table.Targets[0];
    EXPECT_NEAR(t.AlongAngle, 2.0, 1e-9);
    EXPECT_NEAR(t.AthwartAngle, -1.0, 1e-9);
    const int comp = CTSDetection::BeamCompensation(2.0, -1.0, 7.0, 7.0);
    EXPECT_GT(comp, 0);
    EXPECT_NEAR(t.TSUncompensated, -42.0, 0.03);
    EXPECT_NEAR(t.TS, -42.0 + comp * rawpower::kDbPerUnit, 0.03);
}

TEST(TSDetection, TwoPeakedEchoIsNotASingleTarget)
{
    PingBuilder ping(1000);
    const int peak = rawpower::DbToRaw(-40.0);
    // The peak is on the second sample, and the fourth sample rises again to -10 after a dip to
    // -200, which makes a second peak.
    const int shape[5] = {-300, 0, -200, -10, -300};
    for (int k = 0; k < 5; ++k)
        ping.power[static_cast<std::size_t>(400 + k)] = static_cast<std::int16_t>(peak + shape[k]);
    CTSDetection det;
    SingleTargetRecord table;
    det.Detect(ping.power.data(), nullptr, 1000, Single(1000), table);
    EXPECT_EQ(table.Count, 0);
    // Checked directly on the five samples, taking the first sample's peak value.
    EXPECT_TRUE(CTSDetection::HasMultiplePeaks(ping.power.data() + 400, 5, peak));
}

TEST(TSDetection, TableTakesNinetyNineTargets)
{
    PingBuilder ping(4000);
    // 150 echoes, 25 samples apart, with centres from 20 to 3745, which is more than the table can
    // hold.
    for (int i = 0; i < 150; ++i)
        ping.Target(20 + 25 * i, -40.0);
    CTSDetection det;
    SingleTargetRecord table;
    // Detect must clear this entry; with 99 targets, index 99 lies past the last entry it fills.
    table.Targets[99].Range = 123.0;  // must be cleared, never filled
    ASSERT_EQ(det.Detect(ping.power.data(), nullptr, 4000, Single(4000), table), 1);
    EXPECT_EQ(table.Count, SingleTargetRecord::kMaxTargets);
    EXPECT_EQ(table.Targets[99].Range, 0.0);
}

// The detection runs on every ping of every channel: after a thread's
// first ping it allocates nothing, whatever it finds.
TEST(TSDetection, APingAfterTheFirstAllocatesNothing)
{
    PingBuilder ping(4000);
    for (int i = 0; i < 150; ++i)
        ping.Target(20 + 25 * i, -40.0, i % 20, -(i % 15));
    CTSDetection det;
    SingleTargetRecord table;
    // The first call may allocate; only later calls are counted.
    ASSERT_EQ(det.Detect(ping.power.data(), ping.angles.data(), 4000, Split(4000), table), 1);
    // A full ping and a shorter one, so that neither a repeated size nor a smaller size allocates.
    for (const int count : {4000, 2000}) {
        allocationcounter::Start();
        const int result = det.Detect(ping.power.data(), ping.angles.data(), count, Split(count), table);
        const long allocations = allocationcounter::Stop();
        EXPECT_EQ(result, 1);
        EXPECT_GT(table.Count, 50) << count << " samples";
        EXPECT_EQ(allocations, 0) << count << " samples";
    }
}

// A pulse longer than any ping (a sample distance of a nanometre, as a
// damaged file may give): four pulse lengths pass the range of an int, and
// the empty samples wanted on each side of an echo cover the whole window.
// One echo alone is a target; two see each other.
TEST(TSDetection, PulseLongerThanThePing)
{
    CTSDetection det;
    CTSDetection::Settings s;
    s.MinEchoLength = 0.0;
    s.MaxEchoLength = 5.0;
    ASSERT_TRUE(det.SetSettings(s));
    TSPingParameters p = Single(1000);
    p.SampleDistance = 1e-9;
    p.FirstRange = 0.0;
    p.WindowEnd = 1000 * 1e-9;
    p.PulseDuration = 1.0;
    // The pulse length comes out as 1 << 30 samples.
    ASSERT_EQ(det.ComputeSizes(1.0, 1e-9).Pulse, 1 << 30);
    SingleTargetRecord table;
    PingBuilder one(1000);
    one.Target(500, -40.0);
    ASSERT_EQ(det.Detect(one.power.data(), nullptr, 1000, p, table), 1);
    ASSERT_EQ(table.Count, 1);
    // (500 - 2) * 1e-9 m, since the window starts at 0.
    EXPECT_NEAR(table.Targets[0].Range, 498e-9, 1e-15);
    PingBuilder two(1000);
    two.Target(200, -40.0);
    two.Target(700, -40.0);
    ASSERT_EQ(det.Detect(two.power.data(), nullptr, 1000, p, table), 1);
    // Each of the two echoes falls inside the space the other needs to be empty, so neither is
    // kept.
    EXPECT_EQ(table.Count, 0);
}

TEST(TSDetection, RefusedPings)
{
    PingBuilder ping(1000);
    ping.Target(300, -40.0);
    CTSDetection det;
    SingleTargetRecord table;
    TSPingParameters above = Single(1000);
    // A surface reference deeper than the bottom: Detect returns 0 and leaves the table empty.
    above.SurfaceReference = 10.0;
    above.BottomDepth = 5.0;
    EXPECT_EQ(det.Detect(ping.power.data(), nullptr, 1000, above, table), 0);
    EXPECT_EQ(table.Count, 0);
    TSPingParameters noSensitivity = Split(1000);
    noSensitivity.AthwartSensitivity = 0.0;
    // A split beam with no athwart sensitivity is refused.
    EXPECT_EQ(det.Detect(ping.power.data(), ping.angles.data(), 1000, noSensitivity, table), 0);
    TSPingParameters beyond = Single(1000);
    beyond.WindowEnd = 1.0e9;  // longer than the samples: cut to them
    EXPECT_EQ(det.Detect(ping.power.data(), nullptr, 1000, beyond, table), 1);
    EXPECT_EQ(table.Count, 1);
}

TEST(TSDetection, SettingsRoundTripAndRanges)
{
    CTSDetection det;
    CTSDetection::Settings s;
    s.MinEchoLength = 0.5;
    s.MaxEchoLength = 2.5;
    s.MaxGainCompensation = 3.0;
    s.MaxPhaseDeviation = 9.0;
    ASSERT_TRUE(det.SetSettings(s));
    std::vector<BYTE> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        det.Serialize(ar);
        ar.Close();
    }
    // The stored settings take 32 bytes, so any change to that layout shows here.
    EXPECT_EQ(bytes.size(), 32u);
    CTSDetection loaded;
    {
        // A read archive over the stored bytes.
        CArchive ar(bytes.data(), bytes.size());
        loaded.Serialize(ar);
    }
    EXPECT_EQ(loaded.GetSettings().MaxEchoLength, 2.5);
    EXPECT_EQ(loaded.GetSettings().MaxPhaseDeviation, 9.0);

    s.MaxGainCompensation = 7.0;
    // A refused setting leaves the earlier settings in place.
    EXPECT_FALSE(det.SetSettings(s)) << "beyond the dialog's range";
    EXPECT_EQ(det.GetSettings().MaxGainCompensation, 3.0);
}

// The detection against the plain oracle: the same return, count and every
// value of all 100 records, bit for bit.
struct OracleCase
{
    std::vector<std::int16_t> power;
    std::vector<std::uint16_t> angles;
    TSPingParameters ping;
    CTSDetection::Settings settings;
};

// Runs the detection and the plain version on the same input and compares result, count and every
// value of every entry.
void ExpectSameAsPlain(const OracleCase& c, const std::string& legend)
{
    CTSDetection det;
    ASSERT_TRUE(det.SetSettings(c.settings)) << legend;
    const int count = static_cast<int>(c.power.size());
    // Without phase words the plain version gets null as well, which takes the single-beam path.
    const std::uint16_t* angles = c.angles.empty() ? nullptr : c.angles.data();
    SingleTargetRecord got, want;
    // Both records start with the same value in an entry that neither should fill, so each must
    // clear it.
    got.Targets[50].TS = 1.0;  // both must clear what was there
    want.Targets[50].TS = 1.0;
    const int gotResult = det.Detect(c.power.data(), angles, count, c.ping, got);
    const int wantResult = plaints::Detect(c.settings, c.power.data(), angles, count, c.ping, want);
    EXPECT_EQ(gotResult, wantResult) << legend;
    ASSERT_EQ(got.Count, want.Count) << legend;
    for (std::size_t k = 0; k < got.Targets.size(); ++k) {
        const auto g = got.Targets[k].Values(), w = want.Targets[k].Values();
        for (std::size_t v = 0; v < g.size(); ++v)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(g[v]), std::bit_cast<std::uint64_t>(w[v]))
                << legend << ": target " << k << " value " << v << ": " << g[v] << " vs " << w[v];
    }
}

// A ping in the TS domain: a floor, echoes, phase words.
struct OraclePing
{
    // Fills with a -110 dB floor; phase words are built only for a split beam.
    explicit OraclePing(int count, bool split) : c{}
    {
        c.power.assign(static_cast<std::size_t>(count), rawpower::DbToRaw(-110.0));
        if (split)
            c.angles.assign(static_cast<std::size_t>(count), 0);
        c.ping = split ? Split(count) : Single(count);
    }
    void Echo(int centre, double tsDb, int along = 0, int athwart = 0, int width = 5)
    {
        const int peak = rawpower::DbToRaw(tsDb);
        // Width / 2 samples on each side: width 5 and width 4 both span centre - 2 to centre + 2,
        // and width 1 gives one sample.
        for (int k = -width / 2; k <= width / 2; ++k) {
            const int i = centre + k;
            // Samples outside the ping are skipped, so an echo near an edge is cut short.
            if (i < 0 || i >= static_cast<int>(c.power.size()))
                continue;
            // The level falls by 100 raw units times the square of the offset: 0, -100 and -400
            // for offsets 0, 1 and 2, saturated to 16 bits.
            c.power[static_cast<std::size_t>(i)] = rawpower::Saturate16(peak - 100 * k * k);
            if (!c.angles.empty())
                c.angles[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(
                    (static_cast<std::uint8_t>(along) << 8) | static_cast<std::uint8_t>(athwart));
        }
    }
    // Noise of +-3 dB around a level that rises 40 log R from `at1m` dB.
    void RisingNoise(double at1m, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-3.0, 3.0);
        for (std::size_t i = 0; i < c.power.size(); ++i) {
            // Range from the far end of sample i, held at 1 m or more so the logarithm is never
            // negative: sample 0 gives 0.1875 m, which rises to 1 m, so the level is at1m.
            const double r = (static_cast<double>(i) + 1.0) * kD;
            c.power[i] = rawpower::DbToRaw(at1m + 40.0 * std::log10(std::max(r, 1.0)) + u(rng));
        }
        if (!c.angles.empty())
            for (auto& a : c.angles)
                a = static_cast<std::uint16_t>(rng());
    }
    OracleCase c;
};

TEST(TSDetectionMatchesPlain, TableOfPings)
{
    // Used by the rows that feed values that are not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* legend;
        int count;
        std::function<void(OraclePing&)> make;
    };
    const Row rows[] = {
        {"noise only, far below every threshold", 3000, [](OraclePing&) {}},
        {"no echo at all", 1000,
         [](OraclePing& p) { std::fill(p.c.power.begin(), p.c.power.end(), rawpower::kNoEcho); }},
        {"noise rising with range through the three thresholds", 10000,
         [](OraclePing& p) { p.RisingNoise(-160.0, 3); }},
        {"rising noise with targets in it", 10000,
         [](OraclePing& p) {
             p.RisingNoise(-170.0, 4);
             // An echo every 173 samples, from -50 to -44 dB, with angles and widths between 3 and
             // 7 samples that change with the position.
             for (int i = 100; i < 10000; i += 173)
                 p.Echo(i, -50.0 + (i % 7), (i % 40) - 20, (i % 30) - 15, 3 + (i % 5));
         }},
        {"more targets than the table holds", 6000,
         [](OraclePing& p) {
             // 200 echoes, 29 samples apart, are more than the table holds.
             for (int i = 0; i < 200; ++i)
                 p.Echo(20 + 29 * i, -40.0);
         }},
        {"targets on the first and the last samples of the window", 700,
         [](OraclePing& p) {
             // The echo at 0 is cut to three samples and overlaps the one at 2; the echoes at 697
             // and 699 run off the end.
             p.Echo(0, -40.0);
             p.Echo(2, -41.0);
             p.Echo(350, -42.0);
             p.Echo(697, -43.0);
             p.Echo(699, -40.0);
         }},
        {"targets across word boundaries of 64 samples", 1000,
         [](OraclePing& p) {
             // Centres at 62, 126, 190 and on, each two samples short of a multiple of 64, with
             // widths from 3 to 8.
             for (int i = 62; i < 1000; i += 64)
                 p.Echo(i, -45.0, 0, 0, 3 + (i / 64) % 6);
         }},
        {"saturated samples: a plateau at the top and a floor at the bottom", 2000,
         [](OraclePing& p) {
             // The first 500 samples lie at the lowest word; two plateaus at the highest word
             // follow, 4 and 6 samples long.
             std::fill(p.c.power.begin(), p.c.power.begin() + 500, std::numeric_limits<std::int16_t>::min());
             for (int i = 600; i < 604; ++i)
                 p.c.power[static_cast<std::size_t>(i)] = std::numeric_limits<std::int16_t>::max();
             for (int i = 900; i < 906; ++i)
                 p.c.power[static_cast<std::size_t>(i)] = std::numeric_limits<std::int16_t>::max();
             p.Echo(1500, -40.0);
         }},
        {"a long bottom echo and a school band", 5000,
         [](OraclePing& p) {
             std::mt19937 rng(9);
             // A 600-sample band between -45 and -42 dB, then from 3000 a level that falls from
             // -10 dB by 0.02 dB a sample.
             for (int i = 1000; i < 1600; ++i)
                 p.c.power[static_cast<std::size_t>(i)] = rawpower::DbToRaw(-45.0 + 3.0 * (rng() % 1000) / 1000.0);
             for (int i = 3000; i < 5000; ++i)
                 p.c.power[static_cast<std::size_t>(i)] = rawpower::DbToRaw(-10.0 - 0.02 * (i - 3000));
             p.Echo(500, -40.0);
             p.Echo(1700, -44.0);
         }},
        {"window ends inside the ping, through an echo", 2000,
         [](OraclePing& p) {
             p.Echo(400, -40.0);
             p.Echo(1000, -40.0);
             // The window ends one sample past the start of the echo centred at 1000, which spans
             // samples 998 to 1002.
             p.c.ping.WindowEnd = p.c.ping.FirstRange + 1001 * kD;
         }},
        {"window shorter than a word", 40, [](OraclePing& p) { p.Echo(20, -40.0); }},
        {"every sample above the threshold", 3000,
         [](OraclePing& p) { std::fill(p.c.power.begin(), p.c.power.end(), rawpower::DbToRaw(-20.0)); }},
        {"a pulse of no length", 1000,
         [](OraclePing& p) {
             p.Echo(300, -40.0);
             // A pulse of zero duration.
             p.c.ping.PulseDuration = 0.0;
         }},
        {"a long pulse: echoes and their windows longer than the 1002-sample limit", 8000,
         [](OraclePing& p) {
             const int peak = rawpower::DbToRaw(-40.0);
             for (const int from : {500, 3000, 5500})
                 for (int k = 0; k < 900; ++k)
                     p.c.power[static_cast<std::size_t>(from + k)] =
                         static_cast<std::int16_t>(peak - std::abs(k - 450) / 2);
             p.c.ping.PulseDuration = 0.2;
             p.c.settings.MaxEchoLength = 5.0;
         }},
        {"echoes whose edges lie exactly on the first threshold, in whole words and in the last part word", 1000,
         [](OraclePing& p) {
             // A correction range below 1 m lifts these weak echoes above
             // the minimum TS.
             p.c.ping.CorrectionRange = 0.001;
             // t is the minimum TS in raw units, and g twice the default maximum gain compensation
             // in raw units.
             const int t = static_cast<int>(std::trunc(p.c.ping.MinimumTS * rawpower::kUnitsPerDb));
             const int g = static_cast<int>(std::trunc(2.0 * CTSDetection::kDefaultMaxGain * rawpower::kUnitsPerDb));
             // Each echo's edges sit at t - g - 512 and rise to a peak 300 units higher; 970 to
             // 974 lies in the last 40 samples, past 960, the last multiple of 64.
             const int first = t - g - 512;
             for (const int at : {100, 500, 970}) {
                 const int shape[5] = {0, 150, 300, 150, 0};
                 for (int k = 0; k < 5; ++k)
                     p.c.power[static_cast<std::size_t>(at + k)] = static_cast<std::int16_t>(first + shape[k]);
             }
         }},
        {"thresholds beyond the 16-bit words, low", 1000,
         [](OraclePing& p) {
             p.Echo(300, -40.0);
             // A minimum TS that no 16-bit word can reach from below.
             p.c.ping.MinimumTS = -400.0;
         }},
        {"thresholds beyond the 16-bit words, high", 1000,
         [](OraclePing& p) {
             p.Echo(300, -40.0);
             // A minimum TS that no 16-bit word can reach.
             p.c.ping.MinimumTS = 400.0;
         }},
        {"a range correction taken off every peak", 2000,
         [](OraclePing& p) {
             p.Echo(300, -20.0);
             p.Echo(900, -30.0);
             // A correction range other than 1 m.
             p.c.ping.CorrectionRange = 25.0;
         }},
        {"minimum TS not a number", 1000,
         [&](OraclePing& p) {
             p.Echo(300, -40.0);
             p.c.ping.MinimumTS = nan;
         }},
        {"window end not a number", 1000,
         [&](OraclePing& p) {
             p.Echo(300, -40.0);
             p.c.ping.WindowEnd = nan;
         }},
        {"first range infinite", 1000,
         [&](OraclePing& p) {
             p.Echo(300, -40.0);
             p.c.ping.FirstRange = -inf;
         }},
        {"pulse duration infinite", 1000,
         [&](OraclePing& p) {
             p.Echo(300, -40.0);
             p.c.ping.PulseDuration = inf;
         }},
        {"sample distance not a number", 1000,
         [&](OraclePing& p) {
             p.Echo(300, -40.0);
             p.c.ping.SampleDistance = nan;
         }},
        {"angle offsets and correction range not finite", 1000,
         [&](OraclePing& p) {
             p.Echo(300, -40.0, 10, 10);
             p.c.ping.AlongOffset = inf;
             p.c.ping.AthwartOffset = nan;
             p.c.ping.CorrectionRange = inf;
         }},
    };
    for (const Row& row : rows)
        for (const bool split : {false, true}) {
            OraclePing p(row.count, split);
            row.make(p);
            ExpectSameAsPlain(p.c, std::string(row.legend) + (split ? " (split beam)" : " (single beam)"));
        }
}

// Random pings: floors, echoes of every length and shape, double peaks,
// saturated words, random windows, pulses and settings.
TEST(TSDetectionMatchesPlain, GeneratedPings)
{
    // A fixed seed, so each generated ping comes back the same on every run; the legend gives its
    // index.
    std::mt19937 rng(20261213);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 1500; ++n) {
        const int count = integer(1, 4000);
        const bool split = integer(0, 1) == 1;
        OraclePing p(count, split);
        // One ping in three gets rising noise; the rest get a flat floor with 3 dB of jitter.
        if (integer(0, 2) == 0)
            p.RisingNoise(uniform(-200.0, -140.0), static_cast<unsigned>(rng()));
        else {
            const double floor = uniform(-130.0, -70.0);
            for (auto& s : p.c.power)
                s = rawpower::DbToRaw(floor + uniform(-3.0, 3.0));
        }
        const int echoes = integer(0, 150);
        for (int e = 0; e < echoes; ++e) {
            // Echo clips at the ping's edges, so any position is allowed.
            const int at = integer(0, count - 1);
            const int width = integer(1, 14);
            p.Echo(at, uniform(-75.0, -20.0), integer(-60, 60), integer(-60, 60), width);
            // One echo in five gets a second, narrower echo that starts one to three samples past
            // the first's half-width.
            if (integer(0, 4) == 0)  // a second peak close behind
                p.Echo(at + width / 2 + integer(1, 3), uniform(-75.0, -20.0), integer(-60, 60), integer(-60, 60),
                       integer(1, 6));
            if (split && integer(0, 3) == 0)  // a noisy phase
                for (int k = at; k < std::min(at + width, count); ++k)
                    p.c.angles[static_cast<std::size_t>(k)] ^= static_cast<std::uint16_t>(rng() & 0x0F0F);
        }
        // One ping in ten gets a run of up to 20 samples at the highest or lowest word.
        if (integer(0, 9) == 0) {
            const int at = integer(0, count - 1);
            for (int k = at; k < std::min(at + integer(1, 20), count); ++k)
                p.c.power[static_cast<std::size_t>(k)] =
                    integer(0, 1) ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::int16_t>::min();
        }
        p.c.ping.SampleDistance = uniform(0.01, 0.4);
        // One pulse in ten has zero duration.
        p.c.ping.PulseDuration = integer(0, 9) == 0 ? 0.0 : uniform(0.0001, 0.002);
        p.c.ping.FirstRange = uniform(-5.0, 20.0);
        // The window covers up to 1.2 times the samples, so some windows reach past the last
        // sample and some are empty.
        p.c.ping.WindowEnd = p.c.ping.FirstRange + uniform(0.0, 1.2) * count * p.c.ping.SampleDistance;
        p.c.ping.MinimumTS = uniform(-90.0, -30.0);
        // One ping in four gets a correction range other than 1 m.
        p.c.ping.CorrectionRange = integer(0, 3) == 0 ? uniform(0.5, 100.0) : 1.0;
        if (split) {
            p.c.ping.AlongSensitivity = uniform(10.0, 30.0);
            p.c.ping.AthwartSensitivity = uniform(10.0, 30.0);
            p.c.ping.AlongOffset = uniform(-0.5, 0.5);
            p.c.ping.AthwartOffset = uniform(-0.5, 0.5);
            p.c.ping.AlongBeamWidth = uniform(3.0, 12.0);
            p.c.ping.AthwartBeamWidth = uniform(3.0, 12.0);
        }
        // These ranges must all be accepted, since ExpectSameAsPlain asserts that SetSettings
        // succeeds.
        if (integer(0, 1) == 0) {  // else the defaults
            p.c.settings.MinEchoLength = uniform(0.0, 5.0);
            p.c.settings.MaxEchoLength = uniform(0.0, 5.0);
            p.c.settings.MaxGainCompensation = uniform(0.0, 6.0);
            p.c.settings.MaxPhaseDeviation = uniform(0.0, 10.0);
        }
        ExpectSameAsPlain(p.c, "generated ping " + std::to_string(n));
        // Stops at the first fatal mismatch so that one failure is reported with its ping index
        // rather than repeated.
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
