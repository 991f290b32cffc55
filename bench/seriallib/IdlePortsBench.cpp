// Nine serial ports as the program keeps them while nothing comes or goes:
// lines open but quiet (each with a receive-and-transmit protocol, as a
// sensor has), and ports set to "NONE". What they cost the process while it
// waits, over one second of wall time an iteration: CPU as a share of one
// core, and wake-ups a second (the context switches of all the process's
// threads, from getrusage).
//
//   bench_seriallib_idle_ports [--benchmark_filter=...]
#include "seriallib/NMEA.h"
#include "seriallib/Sercor32.h"

#include "platform/SerialBackendFake.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Name()
{
    static std::atomic<int> n{0};
    return "FAKE_BENCH_IDLE" + std::to_string(++n);
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long ContextSwitches()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_nvcsw + r.ru_nivcsw;
}

void IdlePorts(benchmark::State& state, bool none)
{
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<CFakeSerialLine>> lines;
    std::vector<std::unique_ptr<CSercor32>> ports;
    std::vector<std::unique_ptr<CNMEA>> protocols;
    for (int i = 0; i < count; ++i) {
        auto port = std::make_unique<CSercor32>();
        std::string name = CSercor::s_szPortNone;
        if (!none) {
            lines.push_back(CFakeSerialLine::Create(Name()));
            name = lines.back()->Name();
        }
        if (!port->CreateEx(name.c_str(), 4800, 8, NOPARITY, ONESTOPBIT, TRUE)) {
            state.SkipWithError("a port did not open");
            return;
        }
        protocols.push_back(std::make_unique<CNMEA>(port.get(), PROT_RXTX, 0));
        ports.push_back(std::move(port));
    }
    double cpu = 0.0, wall = 0.0;
    long switches = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const long switches0 = ContextSwitches();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        cpu += ProcessCpuSeconds() - cpu0;
        switches += ContextSwitches() - switches0;
        wall += seconds;
    }
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
    state.counters["wakes_per_s"] = static_cast<double>(switches) / wall;
    protocols.clear();
}
BENCHMARK_CAPTURE(IdlePorts, quiet_lines, false)->Arg(9)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IdlePorts, none, true)->Arg(9)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
