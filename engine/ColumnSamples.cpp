/*
 * Turns a column's staged samples into n pixels. It resamples or copies the first reach pixels and
 * fills the rest with no echo.
 */
#include "engine/ColumnSamples.h"

#include "engine/EchogramColumn.h"
#include "engine/RawPower.h"

#include <algorithm>

void SColumnSamples::Resample(std::int16_t* out, int n) const
{
    if (!out || n <= 0)
        return;
    // For example, reach 500 with n 300 gives m 300, and Empty gives m 0, so every pixel is no
    // echo.
    const int m = kind == Kind::Empty ? 0 : std::clamp(reach, 0, n);
    std::fill(out + m, out + n, rawpower::kNoEcho);
    const int count = static_cast<int>(samples.size());
    switch (kind) {
    case Kind::Column:
        echogram::ResampleColumn(samples.data(), count, d, start, length, out, m);
        break;
    case Kind::Slant:
        echogram::ResampleSlant(samples.data(), count, d, start, length, h, out, m);
        break;
    case Kind::Pixels:
        std::copy_n(samples.begin(), std::min(count, m), out);
        // When there are fewer stored pixels than m, the gap up to m is no echo.
        std::fill(out + std::min(count, m), out + m, rawpower::kNoEcho);
        break;
    case Kind::Empty:
        break;
    }
}
