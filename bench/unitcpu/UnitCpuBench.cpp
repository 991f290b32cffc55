// The CPU the network units' own threads take while a unit sits idle and
// while it pings 20 times a second: the receive thread and the thread that
// turns samples into pings, measured from the scheduler's run time of each,
// over a window of wall-clock time. The simulated units' threads and the
// bench's own thread, which plays the sounder, are left out. Counters:
// cpu_ms_per_s (milliseconds of CPU per second of wall clock, both unit
// threads together) and pings.
#include "bench/UnitBenchSupport.h"
#include "engine/Channel.h"
#include "platform/FileTime.h"
#include "sim/geo/GeoSimulator.h"
#include "sim/nvu/NvuSimulator.h"
#include "sim/qy42/QY42Simulator.h"
#include "testsupport/qy42/QY42LinkFixture.h"
#include "testsupport/qy42/QY42SimulatorLink.h"
#include "transceivers/GEO.h"
#include "transceivers/NVU.h"
#include "transceivers/QY42.h"
#include "transceivers/UdpDatagramLink.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// Each case runs one iteration, so cpu_ms_per_s comes from a single window of about three seconds.
constexpr auto kWindow = std::chrono::seconds(3);

// Returns the ids of the process's threads, read from the names of the entries of /proc/self/task
// and skipping "." and "..", which start with a dot; the set is empty if the directory cannot be
// opened.
std::set<int> Threads()
{
    std::set<int> ids;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(std::stoi(e->d_name));
        ::closedir(d);
    }
    return ids;
}

// Nanoseconds the threads have run.
double RunTime(const std::set<int>& ids)
{
    double sum = 0.0;
    for (int id : ids) {
        // The first field of a thread's schedstat is its time on a CPU in nanoseconds; a thread
        // that has ended, or whose file cannot be read, adds nothing.
        std::ifstream in("/proc/self/task/" + std::to_string(id) + "/schedstat");
        double ns = 0.0;
        if (in >> ns)
            sum += ns;
    }
    return sum;
}

// The threads present now but not in `before`; taken around a unit's constructor, these are the
// threads started between the two calls.
std::set<int> Since(const std::set<int>& before)
{
    std::set<int> added;
    for (int id : Threads())
        if (!before.count(id))
            added.insert(id);
    return added;
}

// Runs the window: idle, or a ping every 50 ms through ping(); reports the
// unit threads' CPU.
template <typename Ping>
void Measure(benchmark::State& state, const std::set<int>& unitThreads, bool pinging, Ping ping)
{
    int pings = 0;
    for (auto _ : state) {
        const double cpu0 = RunTime(unitThreads);
        const Clock::time_point t0 = Clock::now();
        // `next` moves by fixed steps from t0, so sleep_until keeps to absolute times: a ping that
        // takes 10 ms still leaves the next one at t0 + 100 ms, and one that overruns lets the
        // loop continue at once to catch up. At 50 ms steps that is about 60 pings in the window.
        Clock::time_point next = t0;
        while (Clock::now() - t0 < kWindow) {
            if (pinging) {
                pings += ping() ? 1 : 0;
                next += std::chrono::milliseconds(50);
            } else {
                // While idle, the bench thread only wakes every 250 ms to check the clock; it is
                // not in unitThreads, so its run time is not counted.
                next += std::chrono::milliseconds(250);
            }
            std::this_thread::sleep_until(next);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        // Run time is in nanoseconds: dividing by 1e6 gives milliseconds, and dividing by the
        // window gives a rate. For example, 45e6 ns over 3.0 s gives 15 ms per second.
        state.counters["cpu_ms_per_s"] = (RunTime(unitThreads) - cpu0) / 1e6 / wall;
    }
    // Only pings whose hand-over arrived within WaitFor's limit are counted.
    state.counters["pings"] = pings;
    state.counters["threads"] = static_cast<double>(unitThreads.size());
}

// Waits until the unit has handed over one more ping than before.
template <typename Done>
bool WaitFor(Done done)
{
    // Polls every 200 µs for up to 500 ms; the result is a last call of done(), so a condition met
    // just as the deadline passes still counts.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
    while (!done() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return done();
}

void BM_QY42Threads(benchmark::State& state)
{
    // An argument of 0 means idle and any other value means pinging; the rate itself comes from
    // Measure's 50 ms step.
    const bool pinging = state.range(0) != 0;
    CQY42Simulator sim(CQY42Simulator::Settings{});
    auto link = std::make_unique<zv::test::CQY42SimulatorLink>(sim);
    CTestTransceiverServices services;
    // Taken after the simulator and link exist, so only threads started from here on count as the
    // unit's.
    const std::set<int> before = Threads();
    // The set-up's steps short, the receive wait the unit's own.
    UnitTimings timings = zv::test::QY42FastTimings();
    timings.receiveWaitMs = UnitTimings{}.receiveWaitMs;
    CQY42 unit(zv::test::QY42Info(0x7F000001), zv::test::QY42Capability(), nullptr, services, timings, std::move(link));
    const std::set<int> threads = Since(before);
    unitbench::COwner owner;
    unit.SetEchoSounder(&owner);
    // Two rounds of WaitFor give the unit up to about a second to become ready.
    if (!WaitFor([&] { return unit.IsReady(); }) && !WaitFor([&] { return unit.IsReady(); })) {
        state.SkipWithError("unit not set up");
        return;
    }
    // Each ping requests the next one, starts and triggers the unit, then waits for the owner's
    // counter to pass its earlier value; ProcessPing runs whether or not the ping arrived.
    Measure(state, threads, pinging, [&] {
        const int before = owner.pings.load();
        unit.RequestNextPing();
        std::int64_t duration = 0;
        unit.Start(duration);
        unit.Trigger(0);
        const bool done = WaitFor([&] { return owner.pings.load() > before; });
        unit.ProcessPing(CFileTime::Now());
        return done;
    });
}
BENCHMARK(BM_QY42Threads)->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NvuThreads(benchmark::State& state)
{
    const bool pinging = state.range(0) != 0;
    CNvuSimulator::Settings s;
    s.address = 0x7F000002;
    s.port = 0;
    s.tftpPort = 0;
    s.channels = 1;
    CNvuSimulator sim(s);
    // If the simulator fails to start, the case is skipped before any file is written.
    if (!sim.Start()) {
        state.SkipWithError("no simulated unit");
        return;
    }
    // The unit's default filter, which goes out for each channel.
    const std::filesystem::path software =
        std::filesystem::temp_directory_path() / ("zvbenchnvu" + std::to_string(::getpid()));
    // The directory name carries the process id, so two bench processes use different folders.
    std::filesystem::create_directories(software / "filter" / "NVU_200000");
    std::ofstream(software / "filter" / "NVU_200000" / "rxfilter.txt") << "1 0 1 1.0\n1 0\n";
    CTestTransceiverServices services;
    services.model = SounderModel::QYNVU;
    services.softwareFolder = software.string();
    UnitTimings timings;
    // Takes the TFTP port from the simulator after Start, since the settings gave 0.
    timings.tftpPort = sim.GetTftpPort();
    // The set-up waits are cut to 2 ms each, with the configured wait left at 20 ms.
    timings.stepDelayMs = 2;
    timings.nvuHaltWaitMs = 2;
    timings.nvuHardwareWaitMs = 2;
    timings.nvuReceiveConfigureWaitMs = 2;
    timings.nvuUploadWaitMs = 2;
    timings.nvuSynchroniseWaitMs = 2;
    timings.nvuConfiguredWaitMs = 20;
    timings.timeoutLogPath.clear();
    timings.lastPingDumpPath.clear();
    InstalledTransceiverInfo info;
    info.type = TransceiverType::NVU;
    info.transceiverId = "BENCH-N";
    info.unitAddress = s.address;
    info.channelCount = 1;
    TransceiverChannelRecord c;
    c.channelNo = 1;
    c.frequency = 200000.0;
    c.txPowerMax = 1000.0;
    // Pulse lengths double from 0.1 ms: 0.1, 0.2, 0.4, 0.8 and 1.6 ms, each with a 0.1 ms sample
    // interval.
    for (int k = 0; k < 5; ++k) {
        c.pulseLength[k] = 0.0001 * (1 << k);
        c.sampleInterval[k] = 0.0001;
    }
    const std::set<int> before = Threads();
    CNVU unit(info, {c}, nullptr, services, services, timings,
              CUdpDatagramLink::Open(SocketAddress(s.address, sim.GetPort()), "NVU"));
    const std::set<int> threads = Since(before);
    unitbench::COwner owner;
    unit.SetEchoSounder(&owner);
    // Up to 20 rounds of at most 500 ms each, about ten seconds in all; the loop stops as soon as
    // the unit is ready.
    for (int tries = 0; tries < 20 && !unit.IsReady(); ++tries)
        WaitFor([&] { return unit.IsReady(); });
    if (!unit.IsReady()) {
        state.SkipWithError("unit not set up");
        return;
    }
    Measure(state, threads, pinging, [&] {
        const int before = owner.pings.load();
        unit.RequestNextPing();
        std::int64_t duration = 0;
        unit.Start(duration);
        unit.Trigger(0);
        const bool done = WaitFor([&] { return owner.pings.load() > before; });
        unit.ProcessPing(CFileTime::Now());
        return done;
    });
    // The error_code overload keeps a failed clean-up from throwing.
    std::error_code error;
    std::filesystem::remove_all(software, error);
}
BENCHMARK(BM_NvuThreads)->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeoThreads(benchmark::State& state)
{
    const bool pinging = state.range(0) != 0;
    CTestTransceiverServices services;
    UnitTimings timings;
    timings.geoStartPauseMs = 0;
    InstalledTransceiverInfo info;
    info.type = TransceiverType::GEO;
    info.transceiverId = "BENCH-G";
    auto link = std::make_unique<unitbench::CRoad>();
    // The pointer is kept before the link moves into the unit, so each ping's data can be pushed
    // into the link the unit reads.
    unitbench::CRoad* road = link.get();
    const std::set<int> before = Threads();
    CGEO unit(info, unitbench::Channels(2), nullptr, services, services, timings, std::move(link));
    const std::set<int> threads = Since(before);
    unitbench::COwner owner;
    unit.SetEchoSounder(&owner);
    CGeoSimulator::Settings s;
    s.samples = 2000;
    CGeoSimulator sim(s);
    // Sequence numbers start at 1 and rise by one per ping.
    std::int32_t sequence = 0;
    Measure(state, threads, pinging, [&] {
        const int before = owner.pings.load();
        std::int64_t duration = 0;
        unit.Start(duration);
        unit.RequestNextPing();
        // The encoded pieces of one ping go into the link in order; no simulator thread is
        // involved.
        for (auto& d : sim.EncodePing(++sequence))
            road->Push(std::move(d));
        const bool done = WaitFor([&] { return owner.pings.load() > before; });
        // Both channel slots made by Channels(2) get the ping added after the wait, whether or not
        // it arrived.
        for (int slot = 0; slot < 2; ++slot)
            unit.GetSlotChannel(slot)->AddPing(1);
        return done;
    });
}
BENCHMARK(BM_GeoThreads)->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
