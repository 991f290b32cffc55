// One sample block of the simulated DRU card, as the card hands it to its
// driver: 604 bytes, 302 little-endian words in two halves of 151.
//
//   half 0, words 0-150:   groups 0-5 of 25 words, then status word 1
//   half 1, words 151-301: groups 0-5 of 25 words, then the ping counter
//   group k (25 words):    H H H H L  H H H H L  H H H H L  H H H H L  H H H H A
//                          H: high-frequency sample (20 per group, 240 per block)
//                          L: low-frequency sample (4 per group, 48 per block)
//                          A: a word of auxiliary stream k (one per half)
//
// Sample and auxiliary words carry 12 bits; the sample at which a ping
// starts carries bit 15 as well. Status word 1 carries 8 bits, and the
// ping counter 14 bits under the mark 01 in its two top bits:
//
//   0x8123   high-frequency sample 0x123, the first of a ping
//   0x4000   ping counter 0: the block in which a ping starts
//
// Written from the block format apart from the program's decoder, so that
// each checks the other.
#pragma once

#include "platform/WinTypes.h"

#include <array>
#include <cstddef>

class CDruBlockEncoder
{
public:
    static constexpr std::size_t kBytes = 604;
    static constexpr std::size_t kWords = 302;
    static constexpr std::size_t kHalfWords = 151;
    static constexpr std::size_t kHighSamples = 240;
    static constexpr std::size_t kLowSamples = 48;
    static constexpr std::size_t kStreams = 6;
    static constexpr std::size_t kStreamWords = 2;  // per block: one in each half
    static constexpr WORD kSampleMask = 0x0FFF;
    static constexpr WORD kStartBit = 0x8000;
    static constexpr WORD kCounterMark = 0x4000;
    static constexpr WORD kCounterMask = 0x3FFF;
    static constexpr WORD kMaxCounter = 16383;
    static constexpr std::size_t kNoStart = kHighSamples;

    using Block = std::array<BYTE, kBytes>;

    struct Content
    {
        std::array<WORD, kHighSamples> high{};
        std::array<WORD, kLowSamples> low{};
        std::array<std::array<WORD, kStreamWords>, kStreams> aux{};
        BYTE status1 = 0;
        WORD counter = 0;
        // The high-frequency sample that starts a ping, kNoStart for none.
        std::size_t startSample = kNoStart;
    };

    // Ways a block can break the format, as a failing card or bus makes it.
    enum class Flaw {
        NoCounterMark,   // the last word's two top bits are 00
        StatusHighByte,  // status word 1 has a bit of its high byte set
        SampleBits,      // a sample word has bits 12-14 set
    };

    static Block Encode(const Content& content);
    static void Spoil(Block& block, Flaw flaw);

    // Word positions in the block.
    static std::size_t HighWord(std::size_t sample);
    static std::size_t LowWord(std::size_t sample);
    static std::size_t AuxWord(std::size_t stream, std::size_t half);
    static constexpr std::size_t kStatusWord = kHalfWords - 1;
    static constexpr std::size_t kCounterWord = kWords - 1;
};
