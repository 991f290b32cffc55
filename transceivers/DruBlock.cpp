/*
 * Checks and unpacks one raw card block in two passes. The first masks each of the 302 words by
 * its role and rejects the block on any stray bit. The second walks the fixed layout, turning each
 * sample into a power value through its channel's table and a centred raw value, and collects the
 * auxiliary words and both status words.
 */
#include "transceivers/DruBlock.h"

namespace {

constexpr int kHalfWords = 151;
constexpr int kGroups = 6;
constexpr std::uint16_t kStartBit = 0x8000;
constexpr std::uint16_t kSampleBits = 0x0FFF;

std::uint16_t Word(const BYTE* block, int index)
{
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(block[2 * index] | block[2 * index + 1] << 8);
}

}  // namespace

bool CDruBlock::Decode(const BYTE* block, const Table& highTable, const Table& lowTable, CDruBlock& out)
{
    // The check pass: the sample and auxiliary words carry 12 bits and the
    // start bit, the status word 8 bits, the counter 14 bits under the mark 01.
    std::array<std::uint16_t, kWords> w{};
    for (int i = 0; i < kWords; ++i) {
        const std::uint16_t word = Word(block, i);
        const int inHalf = i % kHalfWords;
        // Index 301 is the counter and is tested first, so index 150 is the only status word.
        if (i == kWords - 1) {
            if ((word >> 14) != 1)
                return false;
            w[i] = word & 0x3FFF;
        } else if (inHalf == kHalfWords - 1) {
            if ((word & 0xFF00) != 0)
                return false;
            w[i] = word & 0x00FF;
        } else {
            // A sample word fails only when it has bits above the 12 sample bits other than the
            // start bit: 0x8FFF passes, 0x1000 fails.
            if (word > 4095 && (word & 0x7000) != 0)
                return false;
            w[i] = word & (kStartBit | kSampleBits);
        }
    }

    out.highCount = 0;
    out.lowCount = 0;
    out.auxCount.fill(0);
    out.pingStart = false;
    // A sample word with the start bit begins the ping: every buffer starts
    // again from there.
    auto sample = [&](std::uint16_t word) -> std::uint16_t {
        if ((word & kStartBit) != 0) {
            out.highCount = 0;
            out.lowCount = 0;
            out.auxCount.fill(0);
            out.pingStart = true;
        }
        return word & kSampleBits;
    };
    auto high = [&](std::uint16_t word) {
        const std::uint16_t s = sample(word);
        out.highPower[static_cast<std::size_t>(out.highCount)] = highTable[s];
        // Centres the 12-bit sample on 2048 and scales it to 16 bits: 0 gives -32768, 2048 gives
        // 0, 4095 gives 32752.
        out.highRaw[static_cast<std::size_t>(out.highCount)] = static_cast<std::int16_t>((s - 2048) * 16);
        ++out.highCount;
    };
    auto low = [&](std::uint16_t word) {
        const std::uint16_t s = sample(word);
        out.lowPower[static_cast<std::size_t>(out.lowCount)] = lowTable[s];
        out.lowRaw[static_cast<std::size_t>(out.lowCount)] = static_cast<std::int16_t>((s - 2048) * 16);
        ++out.lowCount;
    };
    // Each half walks 150 words from its start and never reaches its status word at 150. Per half
    // that is 120 high samples, 24 low ones and one word of each of the six auxiliary streams.
    for (int half = 0; half < 2; ++half) {
        int at = half * kHalfWords;
        for (int group = 0; group < kGroups; ++group) {
            for (int quad = 0; quad < 4; ++quad) {
                for (int k = 0; k < 4; ++k)
                    high(w[static_cast<std::size_t>(at++)]);
                low(w[static_cast<std::size_t>(at++)]);
            }
            for (int k = 0; k < 4; ++k)
                high(w[static_cast<std::size_t>(at++)]);
            const std::size_t stream = static_cast<std::size_t>(group);
            out.aux[stream][static_cast<std::size_t>(out.auxCount[stream]++)] =
                w[static_cast<std::size_t>(at++)] & kSampleBits;
        }
    }
    out.status1 = w[kHalfWords - 1];
    out.pingCounter = w[kWords - 1];
    return true;
}
