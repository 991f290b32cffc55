// The post-processing output's datagrams of a ping, and what the raw-data
// output adds to the recorder's thread per datagram, both to a loopback
// sink (drained outside the timing).
//
//   bench_outputs [--benchmark_filter=...]
#include "outputs/LX750.h"
#include "outputs/QYTriton.h"
#include "recording/Store.h"
#include "sensors/SpeedSource.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Loopback UDP receiver that the outputs send to. Its port goes into their settings, and Drain is
// called with timing paused, so reading the datagrams back is not counted and the socket's queue
// is emptied between timed stretches.
class CSink
{
public:
    CSink()
    {
        m_socket.Create(CSocket::Udp);
        // Port 0 lets the system choose a free port, which Port then reads back from the bound
        // address.
        m_socket.Bind(SocketAddress(SocketAddress::kLoopback, 0));
        // The 16 MiB buffer holds what is sent between drains; at most 64 × 40084 = 2,565,376
        // bytes, in BM_RawDataSend.
        m_socket.SetReceiveBufferSize(1 << 24);
    }
    std::uint16_t Port() const { return m_socket.LocalAddress().port; }
    void Drain()
    {
        // Each receive uses a zero timeout, and the loop ends at the first call that returns zero
        // or less, that is, once nothing more is read.
        while (m_socket.ReceiveFrom(m_buffer.data(), m_buffer.size(), nullptr, 0) > 0) {
        }
    }

private:
    CSocket m_socket;
    // 70000 bytes is more than the largest IPv4 UDP payload of 65507, so no datagram read here is
    // cut short.
    std::vector<char> m_buffer = std::vector<char>(70000);
};

// Four channels with 30 single targets each.
class CFourChannels : public IQYNetPingSource
{
public:
    // Builds a new round stamped with the current time, with all four channels marked as pinged.
    // It is kept in a member so the returned reference stays valid after the call.
    const CPingRound& GetRound() override
    {
        m_round = CPingRound(time, std::vector<CPingRound::SChannel>(4, {.pinged = true}));
        return m_round;
    }
    int GetChannelCount() override { return 4; }
    bool GetChannelPing(int i, SQYNetChannelPing& c) override
    {
        c.pingTime = time;
        // Values depend on the channel index. For channel 2 that gives 42 m at 38000 × 3 = 114000
        // Hz.
        c.depth = 40.0 + i;
        c.frequency = 38000.0 * (i + 1);
        c.transceiverSoundVelocity = 1490.0;
        c.pulseLength = 0.001024;
        c.transducer = "T38 38 kHz";
        return true;
    }
    bool GetSamples(int, std::int16_t* out, int n, double, double, int, int) override
    {
        // Writes the deterministic ramp 0, -1, -2, … into the n requested slots and ignores the
        // other arguments.
        for (int k = 0; k < n; ++k)
            out[k] = std::int16_t(-k);
        return true;
    }
    int GetSingleTargets(int, std::vector<std::array<float, 5>>& out) override
    {
        // Thirty identical five-value targets. The returned count matches the vector's size.
        out.assign(30, {31.0f, -45.0f, -46.0f, 1.5f, -2.0f});
        return 30;
    }
    double GetEnvironmentSoundVelocity() override { return 1490.0; }
    bool GetWaterTemperature(double&) override { return false; }
    // Ping time. The benchmark loop moves it on after each ping, so no two pings share a time.
    std::uint64_t time = 134'000'000'000'000'000ULL;

private:
    CPingRound m_round;
};

class CNoSpeed : public ISpeedSource
{
public:
    // Reports that no speed is available and leaves the value untouched.
    bool GetSpeedKnots(double&) const override { return false; }
};

// Per ping: PR (sound velocity once, then three per channel), Q of 500 + 200
// samples and E of 30 targets per channel: 18 datagrams.
void BM_PostProcessingPing(benchmark::State& state)
{
    CSink sink;
    CNoSpeed speed;
    CLX750 out(nullptr, speed);
    CLX750::Settings s;
    s.DestPort = sink.Port();
    s.EchoTraceDatagram = s.EchogramDatagram = s.ParameterDatagram = 1;
    s.EchogramSurfaceCount = 500;
    s.EchogramBottomCount = 200;
    out.ApplySettings(s);
    CFourChannels ping;
    for (auto _ : state) {
        out.SendPingDatagrams(ping);
        // Moves the ping time forward by 10,000,000 so the next ping differs from this one.
        ping.time += 10'000'000;
        state.PauseTiming();
        sink.Drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PostProcessingPing)->Unit(benchmark::kMicrosecond);

// Four channels of range(0) power and angle samples, recorded to no file.
class CStoreSounder : public zv::recording::IStoreSounder
{
public:
    // Power rises by 7 per sample and angle by 1 per sample, converted to int16. The same arrays
    // are handed out for every channel and every ping.
    explicit CStoreSounder(std::size_t samples) : m_power(samples), m_angle(samples)
    {
        for (std::size_t i = 0; i < samples; ++i) {
            m_power[i] = std::int16_t(i * 7);
            m_angle[i] = std::int16_t(i);
        }
    }
    bool IsReplaying() const override { return false; }
    int ReplaySaveDataOption() const override { return 0; }
    void GetReplayNames(std::string&, std::string&, std::string&, std::string&) const override {}
    std::string ProgramName() const override { return "BENCH"; }
    void MotionOffsets(double& x, double& y, double& z) const override { x = y = z = 0; }
    std::size_t ChannelCount() const override { return 4; }
    bool GetConfigChannel(std::size_t i, zv::recording::SConfigChannel& out) const override
    {
        out = zv::recording::SConfigChannel{};
        out.frequency = 38000.0 * double(i + 1);
        return true;
    }
    bool GetPingChannel(std::size_t, zv::recording::SSampleData& out) override
    {
        out = zv::recording::SSampleData{};
        out.header.time = ++time;
        // Vector assignment copies the range(0) power and angle samples on each call, so the copy
        // is part of the timed recording work.
        out.power = m_power;
        out.angle = m_angle;
        return true;
    }
    bool GetChannelDepth(std::size_t, zv::recording::SDepthEntry& out) override
    {
        out = zv::recording::SDepthEntry{10.0, 0.0};
        return true;
    }
    // Read by the side products only, which this recording leaves off.
    bool GetProductChannel(std::size_t, zv::recording::SProductChannel&) const override { return false; }
    bool GetPingSamples(std::size_t, std::int16_t*, int, double, double, int, int) override { return false; }
    // Every channel took a ping of the round.
    CPingRound Round() const { return CPingRound(time, std::vector<CPingRound::SChannel>(4, {.pinged = true})); }
    bool PositionAtTime(zv::recording::FileTime, double&, double&) const override { return false; }
    double HeadingAtTime(zv::recording::FileTime) const override { return 0.0; }
    double SoundVelocity() const override { return 1500.0; }
    std::string FileVersionText() const override { return {}; }
    // Advanced by one on each channel fetch. Round stamps the next round with its current value.
    zv::recording::FileTime time = 1;

private:
    std::vector<std::int16_t> m_power, m_angle;
};

// Discards every alarm, status, state and log event, so only recording work is measured.
class CQuietEvents : public zv::recording::IStoreEvents
{
public:
    void RaiseAlarm(const std::string&) override {}
    void PostStatusMessage(const std::string&) override {}
    void RecordingState(bool, int) override {}
    void SendLogLine(const std::string&) override {}
    void Notify(const std::string&) override {}
};

// Recorder that the raw-data output takes. Writing the configuration does nothing here.
class CNoConfiguration : public IRawDataRecorder
{
public:
    void WriteConfiguration() override {}
};

// The recorder recording raw files of four channels of range(0) power and
// angle samples, without (range(1) 0) and with (1) the raw-data output on:
// the difference per datagram is what the output adds to the recorder's
// thread. Items are sample datagrams.
void BM_RecorderPingRawData(benchmark::State& state)
{
    // mkdtemp rewrites the trailing XXXXXX in place with the created folder's name, so folder
    // holds the real path afterwards. On failure it returns null.
    std::string folder = "/tmp/zvbenchrawXXXXXX";
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    CSink sink;
    CNoConfiguration configuration;
    CQYTriton out(nullptr, configuration);
    // With range(1) = 1, the output is moved from its opened dialog values to the same values with
    // the sink's port set and enabled. With 0 it stays as constructed.
    if (state.range(1)) {
        const CQYTriton::DialogValues opened = out.GetDialogValues();
        CQYTriton::DialogValues on = opened;
        on.port = sink.Port();
        on.enabled = true;
        out.ApplyDialogValues(opened, on);
    }
    CStoreSounder sounder(std::size_t(state.range(0)));
    CQuietEvents events;
    zv::recording::SStoreSettings settings;
    settings.filePath = folder;
    settings.saveRawData = 1;
    {
        // The store lives in this block, so it is destroyed before remove_all deletes the folder.
        zv::recording::CStore store(sounder, events, &out, settings);
        // Logging is toggled once before the loop, so that the timed WritePing calls record to
        // files.
        store.OnToggleLogging();
        std::int64_t pings = 0;
        for (auto _ : state) {
            store.WritePing(sounder.Round());
            // Drains every 16 pings, which is 64 sample datagrams at four per ping. Every 1024
            // pings it also deletes the closed files.
            if (++pings % 16 == 0) {
                state.PauseTiming();
                sink.Drain();
                // Keep the disk use bounded: drop every file but the open one.
                if (pings % 1024 == 0)
                    for (const auto& e : std::filesystem::directory_iterator(folder))
                        if (e.path().string() != store.GetFilePath())
                            std::filesystem::remove(e.path());
                state.ResumeTiming();
            }
        }
        // Any failed raw-data send turns the result into an error instead of a timing.
        if (store.UdpFailedCount() != 0)
            state.SkipWithError("raw-data sends failed");
    }
    std::filesystem::remove_all(folder);
    // One sample datagram per channel, so four items per ping.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_RecorderPingRawData)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"samples", "output"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// One body of range(0) bytes through the raw-data output's socket.
void BM_RawDataSend(benchmark::State& state)
{
    CSink sink;
    CNoConfiguration configuration;
    CQYTriton out(nullptr, configuration);
    const CQYTriton::DialogValues opened = out.GetDialogValues();
    CQYTriton::DialogValues on = opened;
    on.port = sink.Port();
    on.enabled = true;
    out.ApplyDialogValues(opened, on);
    // The argument sizes 528, 4084 and 40084 give bodies of those byte counts, each filled with
    // the same byte.
    const std::vector<std::uint8_t> body(std::size_t(state.range(0)), 0x5A);
    int n = 0;
    for (auto _ : state) {
        out.Send(body);
        // Draining every 64 sends keeps the largest case at 64 × 40084 bytes, well inside the 16
        // MiB receive buffer.
        if (++n % 64 == 0) {
            state.PauseTiming();
            sink.Drain();
            state.ResumeTiming();
        }
    }
    // Counts body bytes only, not headers the output may add.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawDataSend)->Arg(528)->Arg(4084)->Arg(40084)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which parses the benchmark flags such as --benchmark_filter.
BENCHMARK_MAIN();
