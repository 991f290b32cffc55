// The survey control exchange while one host streams datagrams to its
// command port: how many of another host's queries are answered, and how
// many cycles each answer takes. The cycle is 100 ms instead of 990 ms, so
// the stream's datagrams a cycle stand for the same rate a second at the
// real pace (20 a cycle: 20 a second). All on loopback: the stream from
// 127.0.0.2, the survey program from 127.0.0.3.
//
//   bench_outputs_survey_control [--benchmark_filter=...]
#include "outputs/HBX.h"
#include "sounder/EchoSounder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A datagram of each kind the stream sends: one that does nothing, or a
// command of its own.
const std::vector<std::uint8_t>& StreamDatagram(bool doesNothing)
{
    static const std::vector<std::uint8_t> idle{'$', 'H', 'B', 'S', '0', '0'};
    static const std::vector<std::uint8_t> clock = [] {
        std::vector<std::uint8_t> d(32, 0);
        std::copy_n("HBXP20", 6, d.begin());
        return d;
    }();
    return doesNothing ? idle : clock;
}

std::vector<std::uint8_t> Command(const char* letters, std::uint16_t port = 0)
{
    std::vector<std::uint8_t> d(32, 0);
    std::copy_n("HBX", 3, d.begin());
    std::copy_n(letters, 3, d.begin() + 3);
    for (std::size_t at : {std::size_t{20}, std::size_t{22}}) {
        d[at] = static_cast<std::uint8_t>(port & 0xFF);
        d[at + 1] = static_cast<std::uint8_t>(port >> 8);
    }
    return d;
}

class CQuietHost final : public IHbxHost
{
public:
    void RequestPingMode(int, DWORD, int, double, int) override {}
    int StoredPingMode() override { return CEchoSounder::kMaximumRate; }
    bool IsRecording() override { return false; }
    void PostRecordToggle() override {}
    void PointNetworkOutput(std::uint32_t, std::uint16_t) override {}
    void StatusText(const std::string&) override {}
};

// Args: the stream's datagrams a cycle; 1 when they do nothing, 0 when they
// are clock requests of their own.
void BM_SurveyControlUnderStream(benchmark::State& state)
{
    const int perCycle = static_cast<int>(state.range(0));
    const bool doesNothing = state.range(1) != 0;
    constexpr int kAsks = 10;
    constexpr std::uint64_t kGiveUp = 60;  // cycles: a minute at the real pace
    double answered = 0.0, meanCycles = 0.0, mostCycles = 0.0;
    for (auto _ : state) {
        CQuietHost host;
        CEchoSounder sounder;
        sounder.SetMode(CEchoSounder::kMaximumRate, CEchoSounder::kTriggerInternal, 0, 0, 1);
        CSocket probe, announcements, stream, peer;
        probe.Create(CSocket::Udp);
        probe.Bind(SocketAddress(SocketAddress::kLoopback, 0));
        announcements.Create(CSocket::Udp);
        announcements.Bind(SocketAddress(SocketAddress::kLoopback, 0));
        stream.Create(CSocket::Udp);
        stream.Bind(SocketAddress(0x7F000002, 0));
        peer.Create(CSocket::Udp);
        peer.Bind(SocketAddress(0x7F000003, 0));
        CHBX::Options options;
        options.receivePort = probe.LocalAddress().port;
        probe.Close();
        options.announcement = announcements.LocalAddress();
        options.cycleMs = 100;
        CHBX hbx(host, sounder, SounderModel::QY310, options);
        const SocketAddress to(SocketAddress::kLoopback, options.receivePort);
        const auto cycles = [&](std::uint64_t n) {
            const std::uint64_t until = hbx.Cycles() + n;
            while (hbx.Cycles() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        cycles(2);  // survey control on: what waited is dropped
        std::atomic<bool> streaming{true};
        std::thread pacer([&] {
            const auto& d = StreamDatagram(doesNothing);
            for (std::uint64_t seen = hbx.Cycles(); streaming.load();) {
                if (hbx.Cycles() == seen) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                seen = hbx.Cycles();
                for (int k = 0; k < perCycle; ++k)
                    stream.SendTo(d.data(), d.size(), to);
            }
        });
        const std::uint16_t port = peer.LocalAddress().port;
        for (const auto& d : {Command("P00"), Command("PU0", port)}) {
            peer.SendTo(d.data(), d.size(), to);
            cycles(kGiveUp / 4);
        }
        int got = 0;
        double total = 0.0, most = 0.0;
        std::vector<std::uint8_t> buffer(70000);
        for (int ask = 0; ask < kAsks; ++ask) {
            while (peer.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 0) >= 0) {
            }
            const std::uint64_t at = hbx.Cycles();
            const auto query = Command("P03");
            peer.SendTo(query.data(), query.size(), to);
            while (hbx.Cycles() <= at + kGiveUp) {
                const int n = peer.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 20);
                if (n > 1 && buffer[0] == CHBX::kStartByte && buffer[1] == CHBX::kQueryReply) {
                    const double took = static_cast<double>(hbx.Cycles() - at);
                    ++got;
                    total += took;
                    most = std::max(most, took);
                    break;
                }
            }
        }
        streaming = false;
        pacer.join();
        answered = got;
        meanCycles = got ? total / got : 0.0;
        mostCycles = most;
    }
    state.counters["queries_answered_of_10"] = answered;
    state.counters["mean_cycles_to_answer"] = meanCycles;
    state.counters["most_cycles_to_answer"] = mostCycles;
}
BENCHMARK(BM_SurveyControlUnderStream)
    ->Args({20, 1})
    ->Args({5, 1})
    ->Args({2, 1})
    ->Args({20, 0})
    ->Args({5, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
