// From a ping's hand-over to its depth datagram on the wire: the test unit's
// pings go through the sounder's own threads (trigger, unit, ping-data) into
// the network output, whose depth datagrams go to a loopback port this
// benchmark listens on. The clock starts when the unit hands the ping's
// samples over and stops when channel 1's depth datagram of that ping is
// received (the first of the ping's depth datagrams; every channel's is on).
//
// In the same run, between two pings, a bare control: one thread wakes
// another through a condition variable, which sends one datagram to
// loopback that a third thread receives. What the sounder adds to the
// wakes and the socket is p99_minus_control_us.
//
//   bench_engine_spine_depth_datagram [--benchmark_filter=...]
// Args: channels, ping interval in ms. The test unit makes its samples from
// a seeded generator, some 3 us a sample on a loaded machine: the intervals
// leave it room, so that the pings keep their pace (4 channels at 20 pings a
// second, as the program runs them).
#include "base/ReplayFileList.h"
#include "outputs/QYNet.h"
#include "platform/Socket.h"
#include "sounder/EchoSounder.h"
#include "sounder/tests/TestEchoSounderHost.h"
#include "transceivers/tests/TestTransceiver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Arrival times of the datagrams on one loopback socket that pass a test,
// taken by a thread of its own.
class CListener
{
public:
    explicit CListener(bool (*accept)(const char* data, int size)) : m_accept(accept)
    {
        m_socket.Create(CSocket::Udp);
        m_socket.Bind(SocketAddress(SocketAddress::kLoopback, 0));
        m_socket.SetReceiveBufferSize(1 << 20);
        m_thread = std::thread([this] {
            char buffer[256];
            while (true) {
                const int n = m_socket.ReceiveFrom(buffer, sizeof buffer, nullptr, -1);
                const auto now = Clock::now();
                if (n == CSocket::kStopped || n == CSocket::kError)
                    return;
                if (n < 0 || !m_accept(buffer, n))
                    continue;
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_arrivals.push_back(now);
                }
                m_cv.notify_all();
            }
        });
    }
    ~CListener() { Stop(); }
    void Stop()
    {
        m_socket.Stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    std::uint16_t Port() const { return m_socket.LocalAddress().port; }
    // The arrival of datagram index, when it came within the time-out.
    std::optional<Clock::time_point> Wait(std::size_t index, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> g(m_lock);
        if (!m_cv.wait_for(g, timeout, [&] { return m_arrivals.size() > index; }))
            return std::nullopt;
        return m_arrivals[index];
    }

private:
    bool (*m_accept)(const char*, int);
    CSocket m_socket;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Clock::time_point> m_arrivals;
    std::thread m_thread;
};

// The control: a thread woken through a condition variable sends one
// datagram to the listener.
class CWakeAndSend
{
public:
    explicit CWakeAndSend(std::uint16_t port) : m_to(SocketAddress::kLoopback, port)
    {
        m_socket.Create(CSocket::Udp);
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> g(m_lock);
            while (true) {
                m_cv.wait(g, [&] { return m_quit || m_pending > 0; });
                if (m_quit)
                    return;
                --m_pending;
                m_woken.push_back(Clock::now());
                g.unlock();
                const char datagram[] = "W";
                m_socket.SendTo(datagram, 1, m_to);
                g.lock();
            }
        });
    }
    ~CWakeAndSend()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_quit = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }
    void Wake()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            ++m_pending;
        }
        m_cv.notify_one();
    }
    // When the sending thread woke for round index.
    Clock::time_point Woken(std::size_t index)
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_woken.at(index);
    }

private:
    std::vector<Clock::time_point> m_woken;
    SocketAddress m_to;
    CSocket m_socket;
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_pending = 0;
    bool m_quit = false;
    std::thread m_thread;
};

// The program's way from the ping-data thread to the network output; it
// notes when the ping-data thread took each ping (its first call of a ping)
// and when the channels were done with it (the outputs' call).
class CNetworkHost final : public CTestEchoSounderHost
{
public:
    explicit CNetworkHost(CQYNet& net) : m_net(net) {}
    void AddPingToHistory(std::uint64_t) override { Note(taken); }
    void SendPingToOutputs(CEchoSounder& sounder, const CPingRound& round) override
    {
        Note(processed);
        m_net.TakePing({sounder, round, 1500.0, std::nullopt});
    }
    // The time noted for a ping, when it has been.
    std::optional<Clock::time_point> At(const std::vector<Clock::time_point>& marks, std::size_t ping)
    {
        std::lock_guard<std::mutex> g(m_lock);
        return ping < marks.size() ? std::optional(marks[ping]) : std::nullopt;
    }

    std::vector<Clock::time_point> taken, processed;

private:
    void Note(std::vector<Clock::time_point>& marks)
    {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(m_lock);
        marks.push_back(now);
    }
    CQYNet& m_net;
    std::mutex m_lock;
};

double Percentile(std::vector<double> v, int percent)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(percent) / 100)];
}

void BM_PingToDepthDatagram(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const auto interval = std::chrono::milliseconds(state.range(1));
    // Channel 1's binary depth datagram starts "D1,".
    CListener depths([](const char* d, int n) { return n >= 3 && d[0] == 'D' && d[1] == '1' && d[2] == ','; });
    CListener wakes([](const char*, int n) { return n == 1; });
    CWakeAndSend control(wakes.Port());

    CQYNet net;
    CQYNet::Settings s = net.GetSettings();
    s.DestAddr = "127.0.0.1";
    s.DestPort = depths.Port();
    s.DepthDatagram = {1, 1, 1, 1};
    net.ApplySettings(s);

    std::mutex lock;
    std::vector<Clock::time_point> handOvers;
    CNetworkHost host(net);
    CTestTransceiver::Options o;
    o.channels = channels;
    o.samplesPerPing = 2000;
    o.onPingComplete = [&] {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(lock);
        handOvers.push_back(now);
    };
    host.createReplay = [o](const CReplayFileList*, HKEY) {
        return std::unique_ptr<CTransceiver>(std::make_unique<CTestTransceiver>(o));
    };
    CEchoSounder::Context c;
    c.host = &host;
    c.workerStartDelayMs = 0;
    // The test unit is triggered on its own; were a trigger datagram sent,
    // it would stay on this machine.
    c.triggerDestination = "127.0.0.1";
    CReplayFileList files;
    files.AddTail("bench.raw");
    auto sounder = std::make_unique<CEchoSounder>();
    sounder->Create(
        {.context = c, .mode = CEchoSounder::kReplay, .rateMode = CEchoSounder::kInterval, .files = &files});
    sounder->SetMode(CEchoSounder::kInterval, CEchoSounder::kTriggerInternal, 0,
                     std::chrono::duration_cast<std::chrono::microseconds>(interval).count() * 10, 0);

    // The first pings warm the threads and the caches up.
    constexpr std::size_t kWarmUp = 10;
    std::size_t ping = kWarmUp;
    std::size_t round = 0;
    std::vector<double> pings, wakeups, taking, processing, sending, controlWaking, controlSending;  // seconds
    bool failed = false;
    for (auto _ : state) {
        const auto arrival = depths.Wait(ping, std::chrono::seconds(5));
        if (!arrival) {
            state.SkipWithError("a ping's depth datagram did not come");
            failed = true;
            break;
        }
        Clock::time_point handOver;
        {
            std::lock_guard<std::mutex> g(lock);
            handOver = handOvers.at(ping);
        }
        const double latency = std::chrono::duration<double>(*arrival - handOver).count();
        if (latency < 0.0) {
            state.SkipWithError("a depth datagram came before its ping's hand-over");
            failed = true;
            break;
        }
        pings.push_back(latency);
        const auto taken = host.At(host.taken, ping), processed = host.At(host.processed, ping);
        if (taken && processed) {
            taking.push_back(std::chrono::duration<double>(*taken - handOver).count());
            processing.push_back(std::chrono::duration<double>(*processed - *taken).count());
            sending.push_back(std::chrono::duration<double>(*arrival - *processed).count());
        }
        state.SetIterationTime(latency);
        ++ping;

        // The control, halfway to the next ping.
        std::this_thread::sleep_for(interval / 2);
        const auto woken = Clock::now();
        control.Wake();
        const auto received = wakes.Wait(round, std::chrono::seconds(5));
        if (!received) {
            state.SkipWithError("the control's datagram did not come");
            failed = true;
            break;
        }
        wakeups.push_back(std::chrono::duration<double>(*received - woken).count());
        controlWaking.push_back(std::chrono::duration<double>(control.Woken(round) - woken).count());
        controlSending.push_back(std::chrono::duration<double>(*received - control.Woken(round)).count());
        ++round;
    }
    sounder.reset();
    depths.Stop();
    wakes.Stop();
    if (failed)
        return;
    const double p99 = Percentile(pings, 99), controlP99 = Percentile(wakeups, 99);
    // The pace the pings kept: the interval asked, unless the unit was late.
    {
        std::lock_guard<std::mutex> g(lock);
        if (ping > kWarmUp + 1)
            state.counters["pace_ms"] =
                std::chrono::duration<double>(handOvers[ping - 1] - handOvers[kWarmUp]).count() * 1e3 /
                static_cast<double>(ping - 1 - kWarmUp);
    }
    state.counters["p50_us"] = Percentile(pings, 50) * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["max_us"] = Percentile(pings, 100) * 1e6;
    state.counters["control_p50_us"] = Percentile(wakeups, 50) * 1e6;
    state.counters["control_p99_us"] = controlP99 * 1e6;
    state.counters["p99_minus_control_us"] = (p99 - controlP99) * 1e6;
    // Where a ping's time goes: until the ping-data thread takes it, the
    // channels' processing, the network output to the arrival; the
    // control's wake and its datagram beside them.
    state.counters["take_p99_us"] = Percentile(taking, 99) * 1e6;
    state.counters["process_p99_us"] = Percentile(processing, 99) * 1e6;
    state.counters["send_p99_us"] = Percentile(sending, 99) * 1e6;
    state.counters["control_wake_p99_us"] = Percentile(controlWaking, 99) * 1e6;
    state.counters["control_send_p99_us"] = Percentile(controlSending, 99) * 1e6;
}
BENCHMARK(BM_PingToDepthDatagram)
    ->Args({1, 20})
    ->Args({4, 50})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
