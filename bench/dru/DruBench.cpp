// The ISA card's blocks as the card thread takes them: one block decoded
// through the two power tables, and whole pings of both channels (15,360
// high-frequency and 3,072 low-frequency samples, 64 blocks) taken in reads
// of eight blocks into the channels. Items are blocks; one block holds about
// 1.2 ms of the card's samples.
#include "engine/Channel.h"
#include "sim/dru/DruBlockEncoder.h"
#include "transceivers/DruBlock.h"
#include "transceivers/DruIntake.h"
#include "transceivers/DruPowerTable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPingBlocks = 64;
constexpr int kReadBlocks = 8;

// A ping as the card streams it: counter 0 and the start bit in the first
// block, samples of every value.
std::vector<BYTE> EncodePing()
{
    std::vector<BYTE> out;
    for (int b = 0; b < kPingBlocks; ++b) {
        CDruBlockEncoder::Content c;
        for (std::size_t i = 0; i < c.high.size(); ++i)
            c.high[i] = static_cast<WORD>((b * 240 + i) * 7 % 4096);
        for (std::size_t j = 0; j < c.low.size(); ++j)
            c.low[j] = static_cast<WORD>((b * 48 + j) * 13 % 4096);
        c.counter = static_cast<WORD>(b);
        if (b == 0)
            c.startSample = 0;
        const auto block = CDruBlockEncoder::Encode(c);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::unique_ptr<CChannel> MakeChannel(double frequency, double distance)
{
    CChannel::Construction c;
    c.Frequency = frequency;
    c.Parameters.SampleDistance = distance;
    return std::make_unique<CChannel>(c);
}

void BM_DruDecodeBlock(benchmark::State& state)
{
    const std::vector<BYTE> ping = EncodePing();
    CDruBlock block;
    int at = 0;
    for (auto _ : state) {
        const bool good = CDruBlock::Decode(ping.data() + static_cast<std::size_t>(at) * CDruBlock::kBytes,
                                            CDruPowerTable::Default(), CDruPowerTable::Default(), block);
        benchmark::DoNotOptimize(good);
        benchmark::DoNotOptimize(block.highPower.data());
        at = (at + 1) % kPingBlocks;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CDruBlock::kBytes));
}
BENCHMARK(BM_DruDecodeBlock);

void BM_DruIntake(benchmark::State& state)
{
    const std::vector<BYTE> ping = EncodePing();
    auto low = MakeChannel(38000.0, 0.01875);
    auto high = MakeChannel(200000.0, 0.00375);
    CDruIntake intake;
    intake.Install(CDruIntake::kLow, low.get());
    intake.Install(CDruIntake::kHigh, high.get());
    std::int64_t complete = 0;
    for (auto _ : state) {
        intake.Arm({kPingBlocks * CDruBlock::kLowSamples, kPingBlocks * CDruBlock::kHighSamples});
        for (int b = 0; b < kPingBlocks; b += kReadBlocks) {
            const CDruIntake::Report r =
                intake.TakeBlocks(ping.data() + static_cast<std::size_t>(b) * CDruBlock::kBytes, kReadBlocks, 1, false);
            complete += r.complete ? 1 : 0;
        }
        // The ping-data thread's part: the channels close the ping.
        state.PauseTiming();
        low->AddPing(1);
        high->AddPing(1);
        state.ResumeTiming();
    }
    if (complete != state.iterations())
        state.SkipWithError("a ping did not come whole");
    state.SetItemsProcessed(state.iterations() * kPingBlocks);
}
BENCHMARK(BM_DruIntake)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
