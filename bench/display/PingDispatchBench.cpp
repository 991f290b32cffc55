// The ping-data thread's document loop as the program runs it: 4 channels
// of 10,000 samples, each with two 800-pixel echograms (100 m and 300 m),
// in one document list whose results are posted to the user-interface
// thread. The iteration time is the ping thread's time in the loop
// (Notify with 1), p99_us its 99th percentile; wakes is how often the
// user-interface thread was woken for the ping, take_us its time to take
// the eight results for the views.
#include "base/AppIds.h"
#include "display/ESDocList.h"
#include "display/EchogramDoc.h"
#include "engine/Channel.h"
#include "engine/RawPower.h"
#include "platform/MessageDispatcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kSamples = 10000;
constexpr int kChannels = 4;

std::vector<std::int16_t> Ping(int seed)
{
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::normal_distribution<double> noise(-150.0, 3.0);
    std::vector<std::int16_t> s(kSamples);
    for (auto& v : s)
        v = rawpower::DbToRaw(noise(rng));
    for (int i = 4000; i < 4400; ++i)
        s[static_cast<std::size_t>(i)] = rawpower::DbToRaw(-40.0 - (i - 4000) * 0.05);
    return s;
}

void BM_PingDocumentLoop8Echograms(benchmark::State& state)
{
    // The user-interface thread: this one, its wakes counted.
    std::atomic<int> wakes{0};
    SetWakeHook([&] { wakes.fetch_add(1); });
    const HWND window = CreateMessageWindow([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == app::WM_ES_UPDATEALLVIEWS)
            CAbstractESDoc::RunUpdatePayload(CurrentMessagePayload());
        return 1;
    });
    SetMainWindow(window);

    std::vector<std::unique_ptr<CChannel>> channels;
    std::vector<std::unique_ptr<CEchogramDoc>> docs;
    auto list = std::make_unique<CESDocList>();
    for (int c = 0; c < kChannels; ++c) {
        CChannel::Construction cc;
        cc.ChannelId = c + 1;
        cc.Parameters.SampleDistance = 0.05;
        cc.Parameters.SampleInterval = 0.05 * 2.0 / 1500.0;
        channels.push_back(std::make_unique<CChannel>(cc));
        for (double range : {100.0, 300.0}) {
            auto doc = std::make_unique<CEchogramDoc>();
            doc->SetChannel(channels.back().get());
            doc->m_rangeReference = CEchogramDoc::SURFACE;
            doc->m_range = range;
            doc->m_start = 0.0;
            doc->SetColumnLength(800);
            doc->SetTotalRows(800);
            doc->SetSource(list.get());
            doc->AttachToSource();
            docs.push_back(std::move(doc));
        }
    }
    const std::vector<std::int16_t> samples = Ping(7);
    auto feed = [&](std::uint64_t time) {
        for (auto& ch : channels) {
            ch->AddPowerSamples(samples.data(), kSamples, 0);
            ch->AddPing(time);
        }
    };

    std::atomic<bool> go{false}, done{false}, quit{false};
    double loop = 0.0;
    std::thread pings([&] {
        std::uint64_t time = 1;
        while (true) {
            while (!go.load() && !quit.load())
                std::this_thread::yield();
            if (quit.load())
                return;
            go.store(false);
            const std::uint64_t pingTime = time++ * 500000;
            feed(pingTime);
            // Every channel (ids 1 to kChannels) took a ping of the round.
            const CPingRound round(pingTime, std::vector<CPingRound::SChannel>(kChannels + 1, {.pinged = true}));
            const auto start = std::chrono::steady_clock::now();
            list->Notify(round);
            loop = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            done.store(true);
        }
    });
    double takes = 0.0;
    int pingsRun = 0;
    std::vector<double> loops;
    wakes = 0;
    for (auto _ : state) {
        done.store(false);
        go.store(true);
        while (!done.load())
            std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        ProcessPending();
        takes += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++pingsRun;
        state.SetIterationTime(loop);
        loops.push_back(loop);
    }
    quit.store(true);
    pings.join();
    for (auto& doc : docs)
        if (doc->GetWaitingPings() != 0)
            state.SkipWithError("a result was not taken");
    state.counters["wakes"] = static_cast<double>(wakes.load()) / std::max(1, pingsRun);
    state.counters["take_us"] = takes * 1e6 / std::max(1, pingsRun);
    std::sort(loops.begin(), loops.end());
    if (!loops.empty())
        state.counters["p99_us"] = loops[std::min(loops.size() - 1, loops.size() * 99 / 100)] * 1e6;
    for (auto& doc : docs)
        doc->DetachFromSource();
    docs.clear();
    list.reset();
    SetWakeHook({});
    SetMainWindow(0);
    DestroyWindow(window);
}
BENCHMARK(BM_PingDocumentLoop8Echograms)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
