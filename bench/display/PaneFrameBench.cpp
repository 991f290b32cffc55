// What one ping costs the user-interface thread in the narrow panes beside
// the echograms, from the document's hand-off to the pixels on the screen:
// the ping's update of the view, then the paint that the update asked for,
// on a shown window of the offscreen platform. Side by side for a scope pane
// (100 x 500, A-scope) and an echo trace pane (400 x 500, histogram and
// trace): Arg 0 a ping that leaves the picture as it was (the same echoes
// again), Arg 1 a ping that changes it. The copies counter is the pixels
// the paints copied to the window each ping; compared and converted are the
// surface rows compared with the window's picture and converted again.
#include "bench/OffscreenApp.h"
#include "bench/display/PaneBench.h"
#include "display/EchoTraceDoc.h"
#include "display/EchogramDoc.h"
#include "display/tests/StubEchogramChannel.h"
#include "display/ui/EchoTraceView.h"
#include "display/ui/ScopeView.h"
#include "engine/Channel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using panebench::DirectViews;
using panebench::PingEachIteration;
using panebench::Show;

// A column of echoes over every row; `shift` moves them one row a ping.
class ShiftingChannel : public CStubEchogramChannel
{
public:
    bool GetPingSamples(std::int16_t* out, int n, double, double, int, int) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<std::int16_t>(-6000 + ((i + offset) * 37) % 6000);
        offset += shift;
        return true;
    }
    int shift = 0;
    int offset = 0;
};

// The scope's reading of the channel: a colour scale over the ramp.
struct ScaleOnly : IScopeViewChannel
{
    void GetColorScale(CColorScaleSettings& scale) override
    {
        for (int selector = 0; selector <= 4; ++selector)
            scale.SetValueBySelector(selector, -70.0);
        scale.SetInterval(3.0);
    }
    ChannelParameters GetParameters() override { return {}; }
    void GetMotion(double (&motion)[6]) override { std::fill_n(motion, 6, 0.0); }
    double GetNoiseLevel() override { return -150.0; }
    bool GetBottom(double&) override { return false; }
    int GetBeamType() override { return 1; }
    bool GetSlopeAngle(double&) override { return false; }
    void GetPingRecord(ChannelPingRecord&, double, int) override {}
    void AddEchogramSamples(std::int16_t* out, int n, double, int, int) override { std::fill_n(out, n, -20000); }
    void AddEchogramAngles(std::uint16_t* out, int n, double, int) override { std::fill_n(out, n, 0); }
    int GetScopeTrace(CChannel::TraceKind, int, double*, int, double, double, double&) override { return 0; }
    void GetBottomCandidates(SBottomCandidate (&out)[IBottomDetector::kMaxCandidates]) override
    {
        for (auto& c : out)
            c = {};
    }
    IBottomDetector::Limits GetBottomLimits() override { return {}; }
    void GetBottomSamplesDb(double* out, int n, int) override { std::fill_n(out, n, -100.0); }
    int RangeToSample(double, double) override { return 0; }
    double GetScopeSampleTime() override { return 0.0; }
};

void CountRows(benchmark::State& state, const CSCView::SFrameCounts& before, const CSCView::SFrameCounts& after)
{
    state.counters["compared"] = benchmark::Counter(static_cast<double>(after.comparedRows - before.comparedRows),
                                                    benchmark::Counter::kAvgIterations);
    state.counters["converted"] = benchmark::Counter(static_cast<double>(after.convertedRows - before.convertedRows),
                                                     benchmark::Counter::kAvgIterations);
}

void BM_ScopePanePing100x500(benchmark::State& state)
{
    OffscreenApp();
    DirectViews views;
    SDisplayContext context;
    context.viewUpdates = &views;
    ShiftingChannel samples;
    samples.shift = static_cast<int>(state.range(0));
    CChannel channel{CChannel::Construction{}};
    CEchogramDoc doc(context);
    doc.SetChannel(&channel);
    doc.SetEchogramChannel(&samples);
    doc.m_range = 100.0;
    ScaleOnly access;
    CScopeView view(&doc);
    view.SetChannelAccess(&access);
    Show(view, 100, 500);
    doc.SetColumnLength(500);
    CSCView::SFrameCounts before;
    const double copies = PingEachIteration(state, doc, view, 3, [&] { before = view.GetFrameCounts(); });
    state.counters["copies"] = benchmark::Counter(copies, benchmark::Counter::kAvgIterations);
    CountRows(state, before, view.GetFrameCounts());
}
BENCHMARK(BM_ScopePanePing100x500)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 30 targets over the window and the beam; `moving` turns them a little
// every ping.
struct TraceChannel : IEchoTraceChannel
{
    TraceChannel()
    {
        scale.SetValueBySelector(2, -60.0);
        scale.SetInterval(3.0);
        record.Count = 30;
    }
    int GetSingleTargets(SingleTargetRecord& out) override
    {
        const int turn = moving ? pings : 0;
        for (int i = 0; i < record.Count; ++i) {
            TSTarget& t = record.Targets[static_cast<std::size_t>(i)];
            t.Range = 10.0 + 0.5 * i;
            t.TS = -60.0 + (i * 7) % 36;
            t.AlongAngle = ((i + turn) % 9) - 4.0;
            t.AthwartAngle = ((i + 2 * turn) % 7) - 3.0;
        }
        out = record;
        return 1;
    }
    bool GetBottom(double& depth) override
    {
        depth = 100.0;
        return true;
    }
    int GetPingCount() override { return ++pings; }
    void GetColorScale(CColorScaleSettings& s) override { s = scale; }
    void GetBeam(int& type, double& along, double& athwart) override
    {
        type = 1;
        along = 7.0;
        athwart = 7.0;
    }
    CTSDetection* GetDetection() override { return nullptr; }
    SingleTargetRecord record;
    CColorScaleSettings scale;
    int pings = 0;
    bool moving = false;
};

void BM_EchoTracePanePing400x500(benchmark::State& state)
{
    OffscreenApp();
    TraceChannel channel;
    channel.moving = state.range(0) != 0;
    DirectViews views;
    SDisplayContext context;
    context.viewUpdates = &views;
    CEchogramDoc echogram(context);
    echogram.m_rangeReference = CEchogramDoc::SURFACE;
    echogram.m_start = 10.0;
    echogram.m_range = 30.0;
    echogram.SetViewCount(1000);
    CEchoTraceDoc doc(context);
    doc.SetEchoTraceChannel(&channel);
    doc.SetCompanion(&echogram);
    doc.m_presentation = CEchoTraceDoc::kBoth;
    CEchoTraceView view(&doc);
    Show(view, 400, 500);
    // Past the first histogram window, so that the same echoes again leave
    // the picture as it was.
    CSCView::SFrameCounts before;
    const double copies = PingEachIteration(state, doc, view, 1200, [&] { before = view.GetFrameCounts(); });
    state.counters["copies"] = benchmark::Counter(copies, benchmark::Counter::kAvgIterations);
    CountRows(state, before, view.GetFrameCounts());
}
BENCHMARK(BM_EchoTracePanePing400x500)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
