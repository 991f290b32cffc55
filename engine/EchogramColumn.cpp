#include "engine/EchogramColumn.h"

#include "engine/RawPower.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

namespace echogram {

using rawpower::kNoEcho;
using rawpower::Round;

namespace {

// k * num / den for k = k0, k0 + 1, ... (num >= 0, den > 0, k0 >= 0), one
// addition a step instead of a division: the quotient and remainder of
// num / den are added and the remainder carried.
class CQuotientStep
{
public:
    CQuotientStep(std::int64_t num, std::int64_t den, std::int64_t k0 = 0)
        : m_den(den),
          m_stepQuotient(num / den),
          m_stepRemainder(num % den),
          m_quotient(k0 * num / den),
          m_remainder(k0 * num % den)
    {}
    std::int64_t Quotient() const { return m_quotient; }
    void Next()
    {
        m_quotient += m_stepQuotient;
        m_remainder += m_stepRemainder;
        if (m_remainder >= m_den) {
            m_remainder -= m_den;
            ++m_quotient;
        }
    }

private:
    std::int64_t m_den, m_stepQuotient, m_stepRemainder, m_quotient, m_remainder;
};

// log2 of a positive normal double from its exponent, a table of 256
// mantissa steps and five terms of the series of log2(1 + t), |t| < 1/512:
// within 1e-13 of std::log2 without a call into the maths library.
double TableLog2(double x)
{
    struct Steps
    {
        std::array<double, 256> inverse{}, log2{};
    };
    static const Steps steps = [] {
        Steps s;
        for (int i = 0; i < 256; ++i) {
            const double m0 = 1.0 + (i + 0.5) / 256.0;
            s.inverse[static_cast<std::size_t>(i)] = 1.0 / m0;
            s.log2[static_cast<std::size_t>(i)] = std::log2(m0);
        }
        return s;
    }();
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF)
        return std::log2(x);
    const auto index = static_cast<std::size_t>((bits >> 44) & 0xFF);
    const double m = std::bit_cast<double>((bits & 0x000F'FFFF'FFFF'FFFFULL) | 0x3FF0'0000'0000'0000ULL);
    const double t = m * steps.inverse[index] - 1.0;
    constexpr double kInvLn2 = 1.4426950408889634074;
    const double series = t * (1.0 + t * (-0.5 + t * (1.0 / 3.0 + t * (-0.25 + t * 0.2))));
    return (biased - 1023) + steps.log2[index] + series * kInvLn2;
}

// Raw units of a mean linear power: kUnitsPerDecade * log10(mean)
// truncated, as the plain formula gives it, at a fraction of its cost.
// log10 is only taken where the fast value lies so near a whole unit that
// the two could truncate apart; they differ by far less than that margin.
std::int16_t MeanPowerToRaw(double mean)
{
    constexpr double kLog10Of2 = 0.30102999566398119521;
    constexpr double kUnitsPerOctave = rawpower::kUnitsPerDecade * kLog10Of2;
    const double units = kUnitsPerOctave * TableLog2(mean);
    if (!(std::fabs(units) < 1e9))
        return rawpower::Saturate16(rawpower::Trunc(rawpower::kUnitsPerDecade * std::log10(mean)));
    const auto whole = static_cast<std::int64_t>(units);
    const double fraction = std::fabs(units - static_cast<double>(whole));
    constexpr double kMargin = 1e-6;
    if (fraction < kMargin || fraction > 1.0 - kMargin)
        return rawpower::Saturate16(rawpower::Trunc(rawpower::kUnitsPerDecade * std::log10(mean)));
    return rawpower::Saturate16(whole);
}

// Pixels waiting to be averaged, kLanes at a time.
class CPixelLanes
{
public:
    CPixelLanes(const std::int16_t* samples, std::int16_t* out)
        : m_samples(samples), m_out(out), m_lin(rawpower::LinearTable())
    {}
    void Add(std::int64_t pixel, std::int64_t lo, std::int64_t hi)
    {
        m_pixel[m_count] = pixel;
        m_lo[m_count] = lo;
        m_hi[m_count] = hi;
        if (++m_count == kLanes)
            Flush();
    }
    void Flush()
    {
        if (m_count == kLanes) {
            // Four chains in sample order over the samples all four pixels
            // have, then each pixel's remainder.
            std::int64_t common = m_hi[0] - m_lo[0];
            for (int k = 1; k < kLanes; ++k)
                common = std::min(common, m_hi[k] - m_lo[k]);
            const std::int16_t* a = m_samples + m_lo[0];
            const std::int16_t* b = m_samples + m_lo[1];
            const std::int16_t* c = m_samples + m_lo[2];
            const std::int16_t* d = m_samples + m_lo[3];
            double sa = 0.0, sb = 0.0, sc = 0.0, sd = 0.0;
            int echo = 0;
            for (std::int64_t i = 0; i < common; ++i) {
                echo |=
                    (a[i] != kNoEcho) | ((b[i] != kNoEcho) << 1) | ((c[i] != kNoEcho) << 2) | ((d[i] != kNoEcho) << 3);
                sa += m_lin[static_cast<std::uint16_t>(a[i])];
                sb += m_lin[static_cast<std::uint16_t>(b[i])];
                sc += m_lin[static_cast<std::uint16_t>(c[i])];
                sd += m_lin[static_cast<std::uint16_t>(d[i])];
            }
            const double sums[kLanes] = {sa, sb, sc, sd};
            for (int k = 0; k < kLanes; ++k)
                Finish(k, m_lo[k] + common, sums[k], (echo >> k) & 1);
        } else {
            for (int k = 0; k < m_count; ++k)
                Finish(k, m_lo[k], 0.0, false);
        }
        m_count = 0;
    }

private:
    static constexpr int kLanes = 4;
    // Pixel k's sum from sample `from` to its end, written when any sample
    // of it is an echo.
    void Finish(int k, std::int64_t from, double sum, bool any)
    {
        for (std::int64_t i = from; i < m_hi[k]; ++i) {
            const std::int16_t v = m_samples[i];
            any |= v != kNoEcho;
            sum += m_lin[static_cast<std::uint16_t>(v)];
        }
        if (any)
            m_out[m_pixel[k]] = MeanPowerToRaw(sum / static_cast<double>(m_hi[k] - m_lo[k]));
    }
    const std::int16_t* m_samples;
    std::int16_t* m_out;
    const double* m_lin;
    std::int64_t m_pixel[kLanes] = {};
    std::int64_t m_lo[kLanes] = {};
    std::int64_t m_hi[kLanes] = {};
    int m_count = 0;
};

}  // namespace

void ResampleColumn(const std::int16_t* samples, int count, double d, double start, double length, std::int16_t* out,
                    int n)
{
    if (n <= 0 || !out)
        return;
    std::fill_n(out, n, kNoEcho);
    if (!(length > 0.0) || !(d > 0.001) || !samples || count <= 0)
        return;
    const double range = count * d;
    if (start >= range || start + length <= 0.0)
        return;

    const double span = std::max(length, 1.0);
    std::int64_t m = Round(span / d);
    if (m <= 0)
        m = 100;
    // A window of absurd length from a damaged layout must not overflow the
    // pixel arithmetic below; no column is ever a billion samples long.
    m = std::min<std::int64_t>(m, 1'000'000'000);
    const std::int64_t startSample = Round(start / d);
    const std::int64_t first = std::max<std::int64_t>(startSample, 0);
    const std::int64_t last = std::min<std::int64_t>(Round(std::min(start + span, range) / d), count);
    const std::int64_t taken = last - first;
    if (taken <= 0)
        return;
    const std::int64_t pixel0 = start < 0.0 ? rawpower::Trunc(-start * n / span) : (first - startSample) * n / m;

    if (m < 2 * static_cast<std::int64_t>(n)) {
        // Fewer than two samples a pixel: draw each sample over ceil(n/m)
        // pixels, stepping towards its successor. Sample j starts at pixel
        // pixel0 + j * n / m and pixel t of its run takes a + (b - a) * t /
        // width; both are stepped, not divided, for every pixel.
        if (m == n) {
            // One sample a pixel: the words themselves.
            const std::int64_t k = std::min(taken, n - pixel0);
            if (k > 0)
                std::copy_n(samples + first, k, out + pixel0);
            return;
        }
        const std::int64_t width = (n + m - 1) / m;
        const auto w32 = static_cast<std::uint32_t>(width);
        CQuotientStep pixelOf(n, m);
        for (std::int64_t j = 0; j < taken; ++j, pixelOf.Next()) {
            const std::int64_t p = pixel0 + pixelOf.Quotient();
            if (p >= n)
                break;
            const int a = samples[first + j];
            if (width == 1) {
                out[p] = static_cast<std::int16_t>(a);
                continue;
            }
            const int b = (first + j + 1 < count) ? samples[first + j + 1] : a;
            const std::int64_t run = std::min(width, n - p);
            // The division truncates towards zero: step the magnitude. One
            // 32-bit division a sample gives the step; a pixel costs adds.
            const int sign = b < a ? -1 : 1;
            const auto magnitude = static_cast<std::uint32_t>((b - a) * sign);
            const std::uint32_t stepQuotient = magnitude / w32;
            const std::uint32_t stepRemainder = magnitude % w32;
            std::uint32_t quotient = 0;
            std::uint32_t remainder = 0;
            for (std::int64_t t = 0; t < run; ++t) {
                out[p + t] = static_cast<std::int16_t>(a + sign * static_cast<int>(quotient));
                quotient += stepQuotient;
                remainder += stepRemainder;
                if (remainder >= w32) {
                    remainder -= w32;
                    ++quotient;
                }
            }
        }
        return;
    }

    // Several samples a pixel: mean of linear power, back in raw units. A
    // pixel that only covers no-echo samples stays no echo. Pixel k of the
    // window covers samples first + k * m / n up to first + (k + 1) * m / n.
    // Pixels are summed kLanes at a time, each in its own chain in sample
    // order: the same sums as one pixel after the other, without waiting on
    // each addition.
    const std::int64_t p0 = std::max<std::int64_t>(pixel0, 0);
    CQuotientStep bound(m, n, p0 - pixel0);
    CPixelLanes lanes(samples, out);
    for (std::int64_t p = p0; p < n; ++p) {
        const std::int64_t lo = first + bound.Quotient();
        bound.Next();
        const std::int64_t hi = std::min(first + bound.Quotient(), last);
        if (lo >= hi)
            break;
        lanes.Add(p, lo, hi);
    }
    lanes.Flush();
}

void ResampleSlant(const std::int16_t* samples, int count, double d, double start, double length, double h,
                   std::int16_t* out, int n)
{
    if (n <= 0 || !out)
        return;
    std::fill_n(out, n, kNoEcho);
    if (!(length > 0.0) || !(d > 0.001) || !samples || count <= 0)
        return;
    for (int j = 0; j < n; ++j) {
        const double x = start + (j + 0.5) * length / n;
        if (x < 0.0)
            continue;
        const std::int64_t i = Round(std::sqrt(x * x + h * h) / d);
        if (i >= 0 && i < count)
            out[j] = samples[i];
    }
}

double FindLevelStep(const std::int16_t* samples, int count, int w)
{
    if (w < 1 || !samples || count <= 2 * w)
        return 0.0;
    // Prefix sums in dB make every window mean O(1).
    std::vector<double> prefix(static_cast<std::size_t>(count) + 1, 0.0);
    for (int i = 0; i < count; ++i)
        prefix[static_cast<std::size_t>(i) + 1] =
            prefix[static_cast<std::size_t>(i)] + samples[i] * rawpower::kDbPerUnit;
    auto mean = [&](int from, int to) {
        return (prefix[static_cast<std::size_t>(to)] - prefix[static_cast<std::size_t>(from)]) / (to - from);
    };
    double best = -600.0;
    double result = 0.0;
    for (int i = w; i < count - w; ++i) {
        const double a = mean(i, i + w);
        const double b = mean(i + w, std::min(i + 3 * w, count));
        const double score = a - 0.75 * b;
        if (score > best) {
            best = score;
            result = a;
        }
    }
    return result;
}

}  // namespace echogram
