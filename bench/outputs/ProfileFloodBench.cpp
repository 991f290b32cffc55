// The network input under a rate of valid profiles, each different, with
// navigation telegrams between them: the share of telegrams decoded, the
// profile files written and the profiles dropped. The store writes real,
// synced files into a temporary folder.
//
//   bench_outputs_profile_flood [--benchmark_filter=...]
#include "outputs/QYNetPort.h"
#include "sensors/SvpProfileStore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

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
    double dropped = 0.0;
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string folderText = folder.string() + "/";
        struct CFolders final : ISvpProfileFolders
        {
            explicit CFolders(const std::string& f) : folder(f) {}
            std::string RecorderFolder() const override { return folder; }
            SounderModel Model() const override { return SounderModel::QY210; }
            const std::string& folder;
        } folders{folderText};
        const TFixedLink<ISvpProfileFolders> foldersLink(folders);
        CSvpProfileStore store(foldersLink);
        std::atomic<int> decoded{0};
        int sent = 0;
        {
            struct CPeer final : INmeaTelegrams, ISvpProfileImport
            {
                CPeer(CSvpProfileStore& s, std::atomic<int>& d) : store(s), decoded(d) {}
                void ParseNmeaTelegram(const std::string& text, std::uint64_t, SNmeaSource) override
                {
                    decoded += text[0] == '$';
                }
                bool StoreAndAnnounce(const CSvpProfile& profile) override { return store.Write(profile).has_value(); }
                CSvpProfileStore& store;
                std::atomic<int>& decoded;
            } peer(store, decoded);
            const TFixedLink<INmeaTelegrams> telegrams(peer);
            const TFixedLink<ISvpProfileImport> stored(peer);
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
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            n += entry.path().extension() == ".asvp" ? 1 : 0;
        files = static_cast<double>(n);
    }
    std::filesystem::remove_all(folder);
    state.counters["telegrams_decoded"] = decodedShare;
    state.counters["files"] = files;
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

}  // namespace

BENCHMARK_MAIN();
