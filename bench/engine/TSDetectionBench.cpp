// Single-target detection of one split-beam ping of 10,000 samples, on the
// pings the program's CPU measurement replays: a generated recording of 4
// split-beam channels (38, 70, 120 and 200 kHz) x 10,000 samples, 3 targets
// a ping, a school in some pings, the bottom at 50-70 m and noise that the
// 40 log R of the TS samples lifts through the thresholds towards the end
// of the range. Each ping goes through a channel set up as the replay sets
// it up, and the detection runs on the channel's TS samples with the
// parameters the channel gives it; the benchmark cycles over 100 pings of
// each channel.
//
//   bench_engine_ts_detection
//   bench_engine_ts_detection --benchmark_filter=BM_TSDetect/0   (the plain detection beside it)
#include "engine/Channel.h"
#include "engine/TSDetection.h"
#include "engine/tests/PlainTSDetection.h"
#include "recording/ReplayReader.h"
#include "sim/recgen/RecordingGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace zv::recording;
namespace fs = std::filesystem;

namespace {

constexpr int kSamples = 10000;
constexpr int kPings = 100;

struct SDetectionInput
{
    std::vector<std::int16_t> ts;
    std::vector<std::uint16_t> angles;
    TSPingParameters ping;
};

// Each channel of the file as the replay builds it, fed each ping; after a
// ping, its TS samples and the detection's parameters are kept.
class CTsSink : public IReplaySink
{
public:
    explicit CTsSink(const SConfiguration& config)
    {
        for (std::size_t i = 0; i < config.channels.size(); ++i) {
            const SConfigChannel& cc = config.channels[i];
            CChannel::Construction c;
            c.ChannelId = static_cast<std::int32_t>(i);
            c.Frequency = cc.frequency;
            c.ChannelName = "T" + std::to_string(static_cast<int>(cc.frequency / 1000)) + " bench";
            c.SourceName = c.ChannelName;
            c.Parameters.Gain = cc.gain;
            c.Parameters.TwoWayBeamAngle = cc.twoWayBeamAngle;
            c.BeamType = static_cast<int>(cc.beamType);
            c.BeamWidthAlongship = cc.beamWidthAlong;
            c.BeamWidthAthwartship = cc.beamWidthAthwart;
            c.AngleSensitivityAlongship = cc.angleSensAlong;
            c.AngleSensitivityAthwartship = cc.angleSensAthwart;
            c.AngleOffsetAlongship = cc.angleOffsetAlong;
            c.AngleOffsetAthwartship = cc.angleOffsetAthwart;
            m_channels.push_back(std::make_unique<CChannel>(c));
            m_config.push_back(cc);
        }
        m_angles.resize(m_channels.size());
    }
    void OnPingStart(const SSampleView&) override {}
    void OnSample(const SSampleView& s) override
    {
        const std::size_t ch = s.header.channel - 1u;
        if (ch >= m_channels.size() || !s.power)
            return;
        CChannel& c = *m_channels[ch];
        ChannelParameters p = c.GetParameters();
        p.SampleInterval = s.header.sampleInterval;
        p.SampleDistance = s.header.sampleInterval * s.header.soundVelocity * 0.5;
        p.PulseLength = s.header.pulseDuration;
        p.TransmitPower = s.header.power;
        p.Absorption = s.header.absorption;
        c.SetChannelParameters(p);
        const std::vector<std::int16_t> power = s.PowerSamples();
        c.AddPowerSamples(power.data(), static_cast<int>(power.size()), 0);
        const std::vector<std::int16_t> angle = s.AngleSamples();
        m_angles[ch].assign(angle.begin(), angle.end());
        c.AddAngleSamples(m_angles[ch].data(), static_cast<int>(m_angles[ch].size()), 0);
        m_time = s.header.time;
    }
    void OnSentence(const std::string&, FileTime) override {}
    void OnAnnotation(const std::string&, FileTime) override {}
    void OnProfile(std::uint32_t, const std::string&, FileTime) override {}
    void OnUnknownDatagram(std::uint32_t) override {}

    void EndPing(std::vector<SDetectionInput>& inputs)
    {
        for (std::size_t i = 0; i < m_channels.size(); ++i) {
            CChannel& c = *m_channels[i];
            c.AddPing(m_time);
            const ChannelParameters params = c.GetParameters();
            const double d = params.SampleDistance;
            const int n = std::min(c.GetSampleCount(), static_cast<int>(m_angles[i].size()));
            SDetectionInput in;
            in.ts.resize(static_cast<std::size_t>(n));
            // One pixel a sample: the TS samples themselves.
            c.GetPingSamples(in.ts.data(), n, n * d, 0.0, CChannel::TS, CChannel::FromTransducer);
            in.angles.assign(m_angles[i].begin(), m_angles[i].begin() + n);
            const SConfigChannel& cc = m_config[i];
            TSPingParameters& p = in.ping;
            p.FirstRange = 0.0;
            p.WindowEnd = n * d;
            p.SampleDistance = d;
            p.PulseDuration = params.PulseLength;
            p.MinimumTS = -60.0;  // the colour scale's default
            p.SplitBeam = cc.beamType != 0;
            p.AlongSensitivity = cc.angleSensAlong;
            p.AthwartSensitivity = cc.angleSensAthwart;
            p.AlongOffset = cc.angleOffsetAlong;
            p.AthwartOffset = cc.angleOffsetAthwart;
            p.AlongBeamWidth = cc.beamWidthAlong;
            p.AthwartBeamWidth = cc.beamWidthAthwart;
            inputs.push_back(std::move(in));
        }
    }

private:
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<SConfigChannel> m_config;
    std::vector<std::vector<std::uint16_t>> m_angles;
    FileTime m_time = 0;
};

// The pings, made once for the process: channel after channel of each ping.
const std::vector<SDetectionInput>& Inputs()
{
    static const std::vector<SDetectionInput> inputs = [] {
        std::vector<SDetectionInput> out;
        std::string folder = "/tmp/zvbenchtsXXXXXX";
        if (!mkdtemp(folder.data()))
            return out;
        const std::string path = (fs::path(folder) / "ts.raw").string();
        zv::recgen::SRecGenScene scene;
        for (double f : {38000.0, 70000.0, 120000.0, 200000.0}) {
            zv::recgen::SRecGenChannel c;
            c.frequencyHz = f;
            c.samples = kSamples;
            scene.channels.push_back(c);
        }
        scene.pingInterval = 0.05;
        scene.pings = kPings;
        zv::recgen::CRecordingGenerator gen(scene);
        std::string error;
        CReplayReader reader;
        if (gen.Write(path, nullptr, &error) && reader.Open(path, &error)) {
            CTsSink sink(reader.Configuration());
            while (!reader.AtEnd())
                if (reader.ReadPing(sink).sawSample)
                    sink.EndPing(out);
            reader.Close();
        }
        fs::remove_all(folder);
        return out;
    }();
    return inputs;
}

// Arg 0: the plain detection of the tests' oracle; 1: the detector. Each
// iteration is one ping of one channel.
void BM_TSDetect(benchmark::State& state)
{
    const auto& inputs = Inputs();
    if (inputs.empty()) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    const bool plain = state.range(0) == 0;
    const CTSDetection detector;
    const CTSDetection::Settings settings = detector.GetSettings();
    SingleTargetRecord table;
    std::size_t k = 0;
    std::int64_t targets = 0;
    std::vector<std::int16_t> ts;
    std::vector<std::uint16_t> angles;
    for (auto _ : state) {
        // The channel has just written the TS samples when it detects: they
        // are in the cache, as the copy leaves them.
        state.PauseTiming();
        const SDetectionInput& in = inputs[k];
        ts = in.ts;
        angles = in.angles;
        state.ResumeTiming();
        const int n = static_cast<int>(ts.size());
        if (plain)
            plaints::Detect(settings, ts.data(), angles.data(), n, in.ping, table);
        else
            detector.Detect(ts.data(), angles.data(), n, in.ping, table);
        benchmark::DoNotOptimize(table);
        targets += table.Count;
        k = (k + 1) % inputs.size();
    }
    state.counters["targets_per_ping"] =
        benchmark::Counter(static_cast<double>(targets) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_TSDetect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
