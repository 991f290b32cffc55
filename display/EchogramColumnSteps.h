// The steps that post-process an echogram column once it is resampled,
// kept apart so that each can be checked alone. Samples are raw power
// words (85.0413592 per dB); a sample without data (rawpower::kNoEcho)
// is never changed and never made. Every addition saturates at the 16-bit
// limits instead of wrapping.
#pragma once

#include <cstdint>

class CEchogramColumnSteps
{
public:
    // A single gain or noise addition never adds more than this.
    static constexpr int kMaxAddition = 10000;

    // Below the bottom row, each sample gains its depth below the bottom
    // times the gain (dB per metre) over a column of `range` metres.
    static void AddSubBottomGain(std::int16_t* column, int length, int bottomRow, double range, float gainDbPerMetre);
    static void AddOffset(std::int16_t* column, int length, double offsetDb);
    // Each sample the median of the three history columns at its index
    // when all three have data.
    static void PingToPingMedian(std::int16_t* column, int length, const std::int16_t* h1, const std::int16_t* h2,
                                 const std::int16_t* h3);
};
