// The network input under a rate of valid profiles, each different, with
// navigation telegrams between them: the share of telegrams decoded, the
// profile files written with their bytes, and the profiles dropped. Then
// large CALC casts of 60,000 points (files of about 0.9 MB), each in 20
// datagrams handed to the port's datagram handling as its reader does: the
// files and bytes kept, and the reader's time a cast. The store writes real,
// synced files into a temporary folder.
//
//   bench_outputs_profile_flood [--benchmark_filter=...]
#include "outputs/QYNetPort.h"
#include "sensors/SvpProfileStore.h"
#include "testsupport/SvpCasts.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// The store of the benchmarks, files in a folder of their own (emptied
// first), and the port's import into it.
struct CStoreInFolder final : ISvpProfileFolders, ISvpProfileImport
{
    explicit CStoreInFolder(const std::filesystem::path& path) : folder(Emptied(path)) {}
    std::string RecorderFolder() const override { return folder; }
    SounderModel Model() const override { return SounderModel::QY210; }
    bool StoreAndAnnounce(const CSvpProfile& profile) override { return store.Write(profile).has_value(); }

    static std::string Emptied(const std::filesystem::path& path)
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }

    const std::string folder;
    const TFixedLink<ISvpProfileFolders> link{*this};
    CSvpProfileStore store{link};
};

// The ".asvp" files of a folder and their megabytes.
std::pair<double, double> ProfileFiles(const std::filesystem::path& folder)
{
    const auto [files, bytes] = zv::test::ProfileFilesAndBytes(folder);
    return {static_cast<double>(files), static_cast<double>(bytes) / 1e6};
}

// Args: profiles a second; telegrams go at 1000 a second.
void BM_NetworkInputUnderProfileRate(benchmark::State& state)
{
    const auto profileRate = static_cast<int>(state.range(0));
    constexpr int kTelegramRate = 1000;
    constexpr auto kSpan = std::chrono::seconds(2);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv-profile-flood-" + std::to_string(::getpid()));
    double decodedShare = 0.0;
    double files = 0.0;
    double megabytes = 0.0;
    double dropped = 0.0;
    for (auto _ : state) {
        CStoreInFolder store{folder};
        std::atomic<int> decoded{0};
        int sent = 0;
        {
            struct CPeer final : INmeaTelegrams
            {
                explicit CPeer(std::atomic<int>& d) : decoded(d) {}
                void ParseNmeaTelegram(const std::string& text, std::uint64_t, SNmeaSource) override
                {
                    decoded += text[0] == '$';
                }
                std::atomic<int>& decoded;
            } peer(decoded);
            const TFixedLink<INmeaTelegrams> telegrams(peer);
            const TFixedLink<ISvpProfileImport> stored(store);
            CQYNetPort port({.telegrams = telegrams, .profiles = stored});
            port.Create(0, SocketAddress::kLoopback);
            port.StartReader();
            CSocket sender;
            sender.Create(CSocket::Udp);
            const SocketAddress to(SocketAddress::kLoopback, port.LocalPort());
            const auto start = std::chrono::steady_clock::now();
            int profiles = 0;
            for (auto now = start; now - start < kSpan; now = std::chrono::steady_clock::now()) {
                const double elapsed = std::chrono::duration<double>(now - start).count();
                for (; profiles < elapsed * profileRate; ++profiles) {
                    const std::string p = "SV,120000,2,0.0,1500.0," + std::to_string(10 + profiles) + ".0,1490.0";
                    sender.SendTo(p.data(), p.size(), to);
                }
                for (; sent < elapsed * kTelegramRate; ++sent) {
                    const std::string t = "$GPGGA,120000," + std::to_string(sent) + ",5957.1,N,01045.6,E";
                    sender.SendTo(t.data(), t.size(), to);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            port.Close();
            port.WaitStored();
            dropped = static_cast<double>(port.DroppedProfiles());
        }
        decodedShare = sent ? static_cast<double>(decoded) / sent : 0.0;
        std::tie(files, megabytes) = ProfileFiles(folder);
    }
    std::filesystem::remove_all(folder);
    state.counters["telegrams_decoded"] = decodedShare;
    state.counters["files"] = files;
    state.counters["megabytes"] = megabytes;
    state.counters["profiles_dropped"] = dropped;
}
BENCHMARK(BM_NetworkInputUnderProfileRate)
    ->Arg(5)
    ->Arg(10)
    ->Arg(150)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: casts a second, for 5 s (43 a second: 600 casts in 14 s).
void BM_NetworkInputUnderLargeCasts(benchmark::State& state)
{
    const auto rate = static_cast<int>(state.range(0));
    constexpr auto kSpan = std::chrono::seconds(5);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv-cast-flood-" + std::to_string(::getpid()));
    double files = 0.0, megabytes = 0.0, dropped = 0.0, readerMs = 0.0;
    int casts = 0;
    for (auto _ : state) {
        CStoreInFolder store{folder};
        const TFixedLink<ISvpProfileImport> stored(store);
        CQYNetPort port({.profiles = stored});
        // Made ahead, so that only the port's work is paced.
        std::vector<std::vector<std::string>> made;
        for (int n = 0; n < 8; ++n)
            made.push_back(zv::test::CalcCastDatagrams(n, 60000, 45000));
        std::chrono::steady_clock::duration reading{};
        const auto start = std::chrono::steady_clock::now();
        for (casts = 0; std::chrono::steady_clock::now() - start < kSpan; ++casts) {
            std::this_thread::sleep_until(start + casts * std::chrono::microseconds(1'000'000 / rate));
            const auto begin = std::chrono::steady_clock::now();
            for (const std::string& d : made[static_cast<std::size_t>(casts) % made.size()])
                port.OnDatagram(d, 0);
            reading += std::chrono::steady_clock::now() - begin;
        }
        port.WaitStored();
        dropped = static_cast<double>(port.DroppedProfiles());
        readerMs = std::chrono::duration<double, std::milli>(reading).count() / casts;
        std::tie(files, megabytes) = ProfileFiles(folder);
    }
    std::filesystem::remove_all(folder);
    state.counters["casts"] = casts;
    state.counters["files"] = files;
    state.counters["megabytes"] = megabytes;
    state.counters["casts_dropped"] = dropped;
    state.counters["reader_ms_a_cast"] = readerMs;
}
BENCHMARK(BM_NetworkInputUnderLargeCasts)->Arg(43)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
