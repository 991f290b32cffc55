// A column's samples taken from a ping under the channel's lock, to be
// resampled into pixels later, away from the lock and from the ping's
// dispatch: the copy is a plain move of the ping's words, the resampling
// the costly part.
#pragma once

#include <cstdint>
#include <vector>

struct SColumnSamples
{
    enum class Kind {
        Empty,   // no column: every pixel is no echo
        Column,  // echogram::ResampleColumn over the ping's samples
        Slant,   // echogram::ResampleSlant over the ping's samples
        Pixels,  // the pixels themselves, resampled already
    };
    Kind kind = Kind::Empty;
    // The ping's samples (Column, Slant) or the pixels (Pixels).
    std::vector<std::int16_t> samples;
    double d = 0.0;
    double start = 0.0;
    double length = 0.0;
    double h = 0.0;
    // Pixels the samples are resampled into; those beyond are no echo.
    int reach = 0;

    // Writes n pixels, as the channel would have written them at the ping.
    void Resample(std::int16_t* out, int n) const;
};
