/*
 * Lays out one DRU block from its samples and can then damage it on purpose. HighWord, LowWord and
 * AuxWord map a sample or stream to its word position. Encode fills the 302 words through those
 * maps and writes each word at byte offset 2*i. Spoil rewrites one word of a block that is already
 * encoded.
 */
#include "sim/dru/DruBlockEncoder.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace {

constexpr std::size_t kGroups = 6;
constexpr std::size_t kGroupWords = 25;
constexpr std::size_t kHighPerGroup = 20;
constexpr std::size_t kLowPerGroup = 4;
constexpr std::size_t kRunWords = 5;  // four high-frequency samples, then one low

}  // namespace

std::size_t CDruBlockEncoder::HighWord(std::size_t sample)
{
    const std::size_t half = sample / (kHighSamples / 2);
    const std::size_t group = sample % (kHighSamples / 2) / kHighPerGroup;
    const std::size_t inGroup = sample % kHighPerGroup;
    // For example, sample 133 is in half 1, group 0, place 13 of that group. Its fourth run of
    // five starts at word 15, so the word is 151 + 15 + 1 = 167.
    return half * kHalfWords + group * kGroupWords + inGroup / 4 * kRunWords + inGroup % 4;
}

std::size_t CDruBlockEncoder::LowWord(std::size_t sample)
{
    const std::size_t half = sample / (kLowSamples / 2);
    const std::size_t group = sample % (kLowSamples / 2) / kLowPerGroup;
    // The low sample is the fifth word of its run. For example, sample 30 is in half 1, group 1,
    // run 2: 151 + 25 + 10 + 4 = 190.
    return half * kHalfWords + group * kGroupWords + sample % kLowPerGroup * kRunWords + 4;
}

std::size_t CDruBlockEncoder::AuxWord(std::size_t stream, std::size_t half)
{
    // The last word of group `stream`. For example, stream 2 in half 1 is 151 + 50 + 24 = 225.
    return half * kHalfWords + stream * kGroupWords + kGroupWords - 1;
}

CDruBlockEncoder::Block CDruBlockEncoder::Encode(const Content& content)
{
    std::array<WORD, kWords> words{};
    for (std::size_t i = 0; i < kHighSamples; ++i)
        words[HighWord(i)] =
            static_cast<WORD>((content.high[i] & kSampleMask) | (i == content.startSample ? kStartBit : 0));
    for (std::size_t j = 0; j < kLowSamples; ++j)
        words[LowWord(j)] = content.low[j] & kSampleMask;
    for (std::size_t k = 0; k < kStreams; ++k) {
        for (std::size_t half = 0; half < 2; ++half)
            words[AuxWord(k, half)] = content.aux[k][half] & kSampleMask;
    }
    // Six groups plus one word fill each half, so the status and counter words are the last word
    // of their half.
    static_assert(kGroups * kGroupWords + 1 == kHalfWords);
    words[kStatusWord] = content.status1;
    words[kCounterWord] = static_cast<WORD>(kCounterMark | (content.counter & kCounterMask));
    Block block{};
    CByteWriter w(block.data(), block.size());
    for (std::size_t i = 0; i < kWords; ++i)
        w.U16(2 * i, words[i]);
    return block;
}

void CDruBlockEncoder::Spoil(Block& block, Flaw flaw)
{
    CByteReader r(block.data(), block.size());
    CByteWriter w(block.data(), block.size());
    switch (flaw) {
    case Flaw::NoCounterMark:
        w.U16(2 * kCounterWord, r.U16(2 * kCounterWord) & kCounterMask);
        break;
    case Flaw::StatusHighByte:
        w.U16(2 * kStatusWord, r.U16(2 * kStatusWord) | 0x0100);
        break;
    case Flaw::SampleBits:
        // HighWord(120) is 151, the first sample word of half 1.
        w.U16(2 * HighWord(kHighSamples / 2), r.U16(2 * HighWord(kHighSamples / 2)) | 0x7000);
        break;
    }
}
