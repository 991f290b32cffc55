// What one ping costs the user-interface thread in a channel's depth row,
// from the document's hand-off to the pixels on the screen: the ping's
// update of the view, then the paint that the update asked for, on a shown
// window of the offscreen platform, 480 x 40 (the one-line layout). Arg 0:
// the same depth again; Arg 1: a depth that moves by a centimetre a ping
// (mostly one digit changes); Arg 2: one that jumps by metres (most of the
// text changes). The painted counter is the pixels the paints covered each
// ping.
#include "bench/OffscreenApp.h"
#include "bench/display/PaneBench.h"
#include "display/DepthDoc.h"
#include "display/ui/DepthView.h"
#include "engine/Channel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using panebench::DirectViews;
using panebench::PingEachIteration;
using panebench::Show;

struct MovingBottom : IDepthChannel
{
    bool GetBottom(double& d) override
    {
        depth += step;
        if (depth > 400.0)
            depth = 10.0;
        d = depth;
        return true;
    }
    bool GetCorrectedDepth(double&) override { return false; }
    bool IsDepthFilterOn() const override { return false; }
    double depth = 12.34;
    double step = 0.0;
};

struct Row : IDepthViewChannel
{
    std::string GetTitle() const override { return "T38 38 kHz"; }
    std::string GetSecondName() const override { return {}; }
    std::string GetTransceiverName() const override { return "T38 1"; }
    bool GetSlope(double&) const override { return false; }
    bool GetTrawl(double&) const override { return false; }
    bool IsDepthHeld() const override { return false; }
};

void BM_DepthPanePing480x40(benchmark::State& state)
{
    OffscreenApp();
    DirectViews views;
    SDisplayContext context;
    context.viewUpdates = &views;
    CChannel channel{CChannel::Construction{}};
    MovingBottom bottom;
    bottom.step = state.range(0) == 0 ? 0.0 : state.range(0) == 1 ? 0.01 : 3.17;
    Row row;
    CDepthDoc doc(context);
    doc.SetChannel(&channel);
    doc.SetDepthChannel(&bottom);
    CDepthView view(&doc);
    view.SetChannelAccess(&row);
    Show(view, 480, 40);
    const double painted = PingEachIteration(state, doc, view, 3);
    state.counters["painted"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DepthPanePing480x40)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
