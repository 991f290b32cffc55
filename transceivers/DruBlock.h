// One sample block of the ISA card, as its driver hands it over: 604 bytes,
// 302 little-endian words in two halves of 151. Each half is six groups of
// 25 words (four times four high-frequency samples and one low-frequency
// sample, then four high-frequency samples, then one word of auxiliary
// stream k for group k) and a status word: status word 1 in the first half,
// the ping counter in the second. A sample word with its top bit set marks
// the start of a ping: what the block held before it is dropped.
#pragma once

#include "platform/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

class CDruBlock
{
public:
    static constexpr std::size_t kBytes = 604;
    static constexpr int kWords = 302;
    static constexpr int kHighSamples = 240;
    static constexpr int kLowSamples = 48;
    static constexpr int kAuxStreams = 6;
    static constexpr int kAuxWords = 2;  // of each stream in a block
    static constexpr int kTableEntries = 4096;
    // The ping counter runs from 1 to this; 0 marks the block a ping starts in.
    static constexpr std::uint16_t kMaxCounter = 16383;

    using Table = std::array<std::int16_t, kTableEntries>;

    // Decodes a block through the power tables of the two channels; false
    // when the block is bad (its words break the card's format), and out is
    // then of no use.
    static bool Decode(const BYTE* block, const Table& highTable, const Table& lowTable, CDruBlock& out);

    // The counter expected after one.
    static std::uint16_t NextCounter(std::uint16_t counter) { return counter >= kMaxCounter ? 1 : counter + 1; }

    std::array<std::int16_t, kHighSamples> highPower{};
    std::array<std::int16_t, kHighSamples> highRaw{};
    int highCount = 0;
    std::array<std::int16_t, kLowSamples> lowPower{};
    std::array<std::int16_t, kLowSamples> lowRaw{};
    int lowCount = 0;
    std::array<std::array<std::uint16_t, kAuxWords>, kAuxStreams> aux{};
    std::array<int, kAuxStreams> auxCount{};
    std::uint16_t status1 = 0;
    std::uint16_t pingCounter = 0;
    // A ping started within the block.
    bool pingStart = false;
};
