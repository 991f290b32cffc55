/*
 * These are the column steps that BuildColumn applies to a resampled column of raw power words:
 * sub-bottom gain, noise offset and ping-to-ping median. Each step skips samples equal to
 * rawpower::kNoEcho. Every addition goes through AddLimited, which caps it and saturates the sum,
 * so no step can turn a sample into a no-data one.
 */
#include "display/EchogramColumnSteps.h"

#include "engine/RawPower.h"

#include <algorithm>

namespace {

// The addition is capped only from above, at kMaxAddition. The sum is saturated to 16 bits, and a
// result equal to kNoEcho is moved one unit away from it, in the direction of the addition.
std::int16_t AddLimited(std::int16_t sample, std::int64_t addition)
{
    if (addition > CEchogramColumnSteps::kMaxAddition)
        addition = CEchogramColumnSteps::kMaxAddition;
    std::int16_t v = rawpower::Saturate16(static_cast<std::int64_t>(sample) + addition);
    // Processing never makes a sample look like one without data.
    if (v == rawpower::kNoEcho)
        v = static_cast<std::int16_t>(addition < 0 ? rawpower::kNoEcho - 1 : rawpower::kNoEcho + 1);
    return v;
}

}  // namespace

void CEchogramColumnSteps::AddSubBottomGain(std::int16_t* column, int length, int bottomRow, double range,
                                            float gainDbPerMetre)
{
    // A bottom at row 0, or at or past the end of the column, leaves no sub-bottom part. This
    // check also keeps `length` from being a zero divisor below.
    if (length <= 0 || bottomRow <= 0 || bottomRow >= length)
        return;
    const double metresPerRow = range / length;
    for (int i = bottomRow; i < length; ++i) {
        if (column[i] == rawpower::kNoEcho)
            continue;
        // Example: a range of 100 m over 200 rows gives 0.5 m per row. Ten rows below the bottom
        // at 2 dB per metre then add 10 dB, truncated to raw units.
        const std::int64_t add =
            rawpower::Trunc((i - bottomRow) * metresPerRow * gainDbPerMetre * rawpower::kUnitsPerDb);
        column[i] = AddLimited(column[i], add);
    }
}

void CEchogramColumnSteps::AddOffset(std::int16_t* column, int length, double offsetDb)
{
    const std::int64_t add = rawpower::Trunc(offsetDb * rawpower::kUnitsPerDb);
    for (int i = 0; i < length; ++i)
        if (column[i] != rawpower::kNoEcho)
            column[i] = AddLimited(column[i], add);
}

void CEchogramColumnSteps::PingToPingMedian(std::int16_t* column, int length, const std::int16_t* h1,
                                            const std::int16_t* h2, const std::int16_t* h3)
{
    for (int i = 0; i < length; ++i) {
        if (column[i] == rawpower::kNoEcho)
            continue;
        const std::int16_t a = h1[i], b = h2[i], c = h3[i];
        // Only three samples with data give a median; otherwise the sample
        // keeps its value rather than taking a marker or a missing ping.
        if (a == rawpower::kNoEcho || b == rawpower::kNoEcho || c == rawpower::kNoEcho)
            continue;
        // This expression is the median of three: a=5, b=9, c=7 gives max(5, min(9, 7)) = 7.
        column[i] = std::max(std::min(a, b), std::min(std::max(a, b), c));
    }
}
