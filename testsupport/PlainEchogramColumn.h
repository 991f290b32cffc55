// Echogram columns written the plain way, a division for every sample and
// pixel and a pow() for every sample's power: the oracle the stepped and
// interleaved column code must match word for word.
#pragma once

#include "engine/RawPower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plaincolumn {

// Fills n pixels that cover the depths start to start+length of a column whose samples lie d
// apart. m is the number of samples in that span, and a pixel with no sample behind it stays
// kNoEcho.
inline void ResampleColumn(const std::int16_t* samples, int count, double d, double start, double length,
                           std::int16_t* out, int n)
{
    std::fill_n(out, n, rawpower::kNoEcho);
    // The negated comparisons also reject a NaN length or spacing. In that case, and with no
    // samples, the column stays all kNoEcho.
    if (!(length > 0.0) || !(d > 0.001) || count <= 0)
        return;
    const double range = count * d;
    if (start >= range || start + length <= 0.0)
        return;
    // Spans shorter than 1 are widened to 1. For example, length 5 with d 0.1 gives m 50.
    const double span = std::max(length, 1.0);
    std::int64_t m = rawpower::Round(span / d);
    if (m <= 0)
        m = 100;
    m = std::min<std::int64_t>(m, 1'000'000'000);
    const std::int64_t startSample = rawpower::Round(start / d);
    const std::int64_t first = std::max<std::int64_t>(startSample, 0);
    const std::int64_t last = std::min<std::int64_t>(rawpower::Round(std::min(start + span, range) / d), count);
    if (last <= first)
        return;
    // The pixel where the first sample lands. A negative start leaves the pixels above depth 0
    // empty: start -2, span 10 and n 100 give pixel0 20.
    const std::int64_t pixel0 = start < 0.0 ? rawpower::Trunc(-start * n / span) : (first - startSample) * n / m;
    // With fewer than two samples per pixel, each sample is ramped toward the next over width
    // pixels. For n 100 and m 25, width is 4, and sample j fills pixels pixel0+4j onward with a,
    // then a+(b-a)/4, and so on.
    if (m < 2 * std::int64_t{n}) {
        const std::int64_t width = (n + m - 1) / m;
        for (std::int64_t j = 0; j < last - first; ++j) {
            const std::int64_t p = pixel0 + j * n / m;
            if (p >= n)
                break;
            const int a = samples[first + j];
            const int b = (first + j + 1 < count) ? samples[first + j + 1] : a;
            for (std::int64_t t = 0; t < width && p + t < n; ++t)
                out[p + t] = static_cast<std::int16_t>(a + (b - a) * t / width);
        }
        return;
    }
    // Otherwise each pixel averages its samples lo to hi as linear power and converts back to
    // units. A pixel whose samples are all kNoEcho is left untouched.
    for (std::int64_t p = pixel0; p < n; ++p) {
        const std::int64_t lo = first + (p - pixel0) * m / n;
        const std::int64_t hi = std::min(first + (p - pixel0 + 1) * m / n, last);
        if (lo >= hi)
            break;
        double sum = 0.0;
        bool any = false;
        for (std::int64_t i = lo; i < hi; ++i) {
            any |= samples[i] != rawpower::kNoEcho;
            sum += std::pow(10.0, samples[i] * rawpower::kDbPerUnit / 10.0);
        }
        if (any)
            out[p] = rawpower::Saturate16(
                rawpower::Trunc(rawpower::kUnitsPerDecade * std::log10(sum / static_cast<double>(hi - lo))));
    }
}

}  // namespace plaincolumn
