// Single-target detection written the plain way, a byte of "empty" for every
// sample of every pass and each sample stepped over one at a time: the
// oracle the bit-mask detection must match target for target and bit for
// bit. It carries its own copies of the pieces (sizes, compensation, peak
// refinement, multiple-peak test), so a change to those in the detector is
// caught too.
#pragma once

#include "engine/RawPower.h"
#include "engine/TSDetection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace plaints {

using rawpower::kDbPerUnit;
using rawpower::kUnitsPerDb;
using rawpower::Round;
using rawpower::Trunc;

// Clamps to plus or minus 2^30 rather than to the int range, so sums such as T - G - 512 built
// from clamped values cannot overflow; 5e9 comes back as 1073741824.
inline int ClampInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30));
}

// Turns raw units into linear power through decibels: raw * kDbPerUnit gives dB, then 10^(dB/10),
// so raw 0 gives 1.0.
inline double Linear(int raw)
{
    return std::pow(10.0, raw * kDbPerUnit / 10.0);
}

struct AxisStats
{
    double Mean = 0.0;
    double Deviation = 0.0;
};

// Reads one angle axis from the packed word: shift 8 takes the high byte and shift 0 the low byte,
// each as a signed byte, so 0xFE counts as -2. An empty span gives zeros; fewer than three samples
// give deviation 0; fabs keeps rounding from making the variance negative.
inline AxisStats Stats(const std::uint16_t* angles, int from, int to, int shift)
{
    const int n = to - from;
    AxisStats s;
    if (n <= 0)
        return s;
    double sum = 0.0, sumSq = 0.0;
    for (int i = from; i < to; ++i) {
        const double a = static_cast<std::int8_t>((angles[i] >> shift) & 0xFF);
        sum += a;
        sumSq += a * a;
    }
    s.Mean = sum / n;
    s.Deviation = n < 3 ? 0.0 : std::sqrt(std::fabs(sumSq - sum * sum / n) / n);
    return s;
}

// The pulse length in samples is the range the pulse spans (1500 m/s times duration, halved) over
// the sample distance. A 0.4 ms pulse at 0.1 m gives 3 samples. MinEcho is never below 2. A
// non-positive distance or an infinite or NaN duration returns the default EchoSizes.
inline CTSDetection::EchoSizes Sizes(const CTSDetection::Settings& settings, double pulseDuration, double d)
{
    CTSDetection::EchoSizes e;
    if (!(d > 0.0) || !std::isfinite(pulseDuration))
        return e;
    e.Pulse = std::max(ClampInt(Round(1500.0 * pulseDuration / 2.0 / d)), 0);
    e.MinEcho = std::max(ClampInt(Round(settings.MinEchoLength * e.Pulse)), 2);
    e.MaxEcho = ClampInt(Round(settings.MaxEchoLength * e.Pulse));
    return e;
}

// The angles are scaled to half beam widths and the result is in raw units. An echo at half the
// along width with no athwart angle gives x = 1, y = 0 and so 512. A zero width gives 0.
inline int BeamCompensation(double along, double athwart, double alongWidth, double athwartWidth)
{
    if (!(alongWidth != 0.0) || !(athwartWidth != 0.0))
        return 0;
    const double x = along / (alongWidth / 2.0);
    const double y = athwart / (athwartWidth / 2.0);
    return ClampInt(Round(512.0 * (x * x + y * y - 0.18 * x * x * y * y)));
}

// Fits the peak in linear power and needs two samples on each side, or it keeps the raw peak. d is
// the curvature and must exceed 1% of p0. c is the height the fit adds. The fit is dropped unless
// both second neighbours lie at least 2c below p0. The result is truncated back to raw units.
inline int RefinePeak(const std::int16_t* w, int count, int peak)
{
    if (peak < 2 || peak + 2 >= count)
        return w[peak];
    const double p0 = Linear(w[peak]);
    const double m1 = Linear(w[peak - 1]);
    const double p1 = Linear(w[peak + 1]);
    const double m2 = Linear(w[peak - 2]);
    const double p2 = Linear(w[peak + 2]);
    const double d = 2.0 * p0 - m1 - p1;
    if (!(d > 0.01 * p0))
        return w[peak];
    const double c = (m1 - p1) * (m1 - p1) / (8.0 * d);
    if (p0 - m2 < 2.0 * c || p0 - p2 < 2.0 * c)
        return w[peak];
    return ClampInt(Trunc(10.0 * std::log10(p0 + c) * kUnitsPerDb));
}

// Checks each of five levels below the peak, with 42 units of hysteresis once above. Phase 0 is
// before the first rise, 1 is inside it and 2 is after it falls. A rise in phase 2 means a second
// peak. The window is capped at kMaxEchoWindow.
inline bool HasMultiplePeaks(const std::int16_t* w, int n, int peak)
{
    constexpr int kSplitLevels[] = {87, 172, 257, 342, 427};
    n = std::min(n, CTSDetection::kMaxEchoWindow);
    for (const int level : kSplitLevels) {
        const int threshold = peak - level;
        bool above = false;
        int phase = 0;
        for (int i = 0; i < n; ++i) {
            above = above ? (w[i] >= threshold - 42) : (w[i] >= threshold);
            if (above) {
                if (phase == 0)
                    phase = 1;
                else if (phase == 2)
                    return true;
            } else if (phase == 1) {
                phase = 2;
            }
        }
    }
    return false;
}

// Three passes, each thresholding a fresh byte copy of the window and
// walking it sample by sample.
inline int Detect(const CTSDetection::Settings& settings, const std::int16_t* power, const std::uint16_t* angles,
                  int count, const TSPingParameters& ping, SingleTargetRecord& table)
{
    // The table is cleared before any early return, so a rejected ping leaves no targets.
    table.Count = 0;
    table.Targets.fill(TSTarget{});
    // A bottom depth of 0 skips this check; otherwise a bottom above the surface reference gives
    // 0.
    if (ping.BottomDepth != 0.0 && ping.BottomDepth < ping.SurfaceReference)
        return 0;
    const bool split = ping.SplitBeam;
    if (split && (ping.AlongSensitivity == 0.0 || ping.AthwartSensitivity == 0.0 || ping.AlongBeamWidth == 0.0 ||
                  ping.AthwartBeamWidth == 0.0 || angles == nullptr))
        return 0;
    const double d = ping.SampleDistance;
    // Missing power, no samples or a bad distance give 1 with an empty table, unlike the 0 returns
    // above.
    if (power == nullptr || count <= 0 || !(d > 0.0))
        return 1;

    const CTSDetection::EchoSizes sizes = Sizes(settings, ping.PulseDuration, d);
    const int p = sizes.Pulse;
    // The number of samples up to WindowEnd, clamped to the range 0..count.
    const int end = static_cast<int>(std::clamp<std::int64_t>(Round((ping.WindowEnd - ping.FirstRange) / d), 0, count));
    const int T = ClampInt(Trunc(ping.MinimumTS * kUnitsPerDb));
    const int G = ClampInt(Trunc(2.0 * settings.MaxGainCompensation * kUnitsPerDb));
    // Thresholds rise pass by pass when G + 512 is not negative. T = -4000 and G = 1000 give
    // -5512, -4756 and -4000.
    const int thresholds[3] = {T - G - 512, T - (G + 512) / 2, T};
    // A range correction of 20 log10(range) in raw units. A range of zero or below adds none.
    const int correction =
        ping.CorrectionRange > 0.0 ? ClampInt(Trunc(20.0 * std::log10(ping.CorrectionRange) * kUnitsPerDb)) : 0;

    std::vector<std::uint8_t> empty(static_cast<std::size_t>(end));
    std::vector<std::pair<int, int>> entered;
    // Positions outside 0..end count as empty, so the clearance test below needs no bounds checks.
    auto isEmpty = [&](std::int64_t q) { return q < 0 || q >= end || empty[static_cast<std::size_t>(q)] != 0; };

    for (const int threshold : thresholds) {
        for (int i = 0; i < end; ++i)
            empty[static_cast<std::size_t>(i)] = power[i] < threshold ? 1 : 0;
        // Targets entered in earlier passes, with a pulse length on each side, are blanked so a
        // later pass cannot find them again.
        for (const auto& [a, b] : entered)
            for (std::int64_t q = std::max(a - p, 0); q < std::min<std::int64_t>(std::int64_t{b} + p, end); ++q)
                empty[static_cast<std::size_t>(q)] = 1;

        int i = 0;
        while (i < end) {
            if (isEmpty(i)) {
                ++i;
                continue;
            }
            const int rs = i;
            while (i < end && !isEmpty(i))
                ++i;
            const int re = i;
            const int len = re - rs;
            // Runs shorter than MinEcho are skipped. A long run is skipped only when it is both
            // over four pulses and at least MaxEcho.
            if (len < sizes.MinEcho || (len > 4 * std::int64_t{p} && len >= sizes.MaxEcho))
                continue;
            const int mx = *std::max_element(power + rs, power + re);
            // Samples more than 512 units below the run's maximum are blanked, which can split the
            // run into several sub-runs.
            for (int q = rs; q < re; ++q)
                if (power[q] < mx - 512)
                    empty[static_cast<std::size_t>(q)] = 1;

            int q = rs;
            while (q < re) {
                if (isEmpty(q)) {
                    ++q;
                    continue;
                }
                const int a = q;
                while (q < re && !isEmpty(q))
                    ++q;
                const int b = q;
                const int sl = b - a;
                if (sl < sizes.MinEcho || sl > sizes.MaxEcho)
                    continue;
                bool clear = true;
                // Needs p empty samples beyond each end of the sub-run; with p = 0 the test always
                // passes.
                for (std::int64_t k = 1; k <= p && clear; ++k)
                    clear = isEmpty(a - k) && isEmpty(b - 1 + k);
                if (!clear)
                    continue;
                // A full table ends the whole detection with 1.
                if (table.Count >= SingleTargetRecord::kMaxTargets)
                    return 1;

                const int pk = static_cast<int>(std::max_element(power + a, power + b) - power);
                const int peak = power[pk];
                const int wa = std::max(a - p, 0);
                // The multiple-peak window extends a pulse past each side, stopped by end and by
                // kMaxEchoWindow from wa.
                const int wb = static_cast<int>(std::min<std::int64_t>(
                    {std::int64_t{b} + p, end, std::int64_t{wa} + CTSDetection::kMaxEchoWindow}));

                double along = 0.0, athwart = 0.0;
                int compensation = 0;
                if (split) {
                    const AxisStats al = Stats(angles, a, b, 8);
                    const AxisStats at = Stats(angles, a, b, 0);
                    if (al.Deviation > settings.MaxPhaseDeviation || at.Deviation > settings.MaxPhaseDeviation)
                        continue;
                    along = al.Mean * (180.0 / 128.0) / ping.AlongSensitivity - ping.AlongOffset;
                    athwart = at.Mean * (180.0 / 128.0) / ping.AthwartSensitivity - ping.AthwartOffset;
                    compensation = BeamCompensation(along, athwart, ping.AlongBeamWidth, ping.AthwartBeamWidth);
                    if (compensation >= G)
                        continue;
                }
                if (HasMultiplePeaks(power + wa, wb - wa, peak))
                    continue;
                // The peak is refined against count, not end, so neighbours past the window end
                // can take part.
                const int ts = RefinePeak(power, count, pk) - correction + compensation;
                const double tsDb = ts * kDbPerUnit;
                // The negated test also rejects a NaN TS.
                if (!(tsDb > ping.MinimumTS))
                    continue;

                const int cut = peak - ClampInt(Trunc(12.0 * kUnitsPerDb));
                double sum = 0.0;
                // Sums linear power down from the peak, including it, then up from pk + 1, until a
                // sample is 12 dB or more below the peak. Each side is limited to MaxEcho steps,
                // and the downward side always takes at least one.
                for (int k = pk, steps = 0; k >= 0 && power[k] > cut && steps < std::max(sizes.MaxEcho, 1);
                     --k, ++steps)
                    sum += Linear(power[k] - correction);
                for (int k = pk + 1, steps = 0; k < end && power[k] > cut && steps < sizes.MaxEcho; ++k, ++steps)
                    sum += Linear(power[k] - correction);

                TSTarget& t = table.Targets[static_cast<std::size_t>(table.Count)];
                // The range is taken from the sub-run's first sample, not from the peak.
                t.Range = a * d + ping.FirstRange;
                t.TS = tsDb;
                t.TSUncompensated = (peak - correction) * kDbPerUnit;
                t.AlongAngle = split ? along : 0.0;
                t.AthwartAngle = split ? athwart : 0.0;
                t.Backscattering = rawpower::kFourPiNmiSquared * d * sum;
                ++table.Count;
                entered.emplace_back(a, b);
            }
        }
    }
    return 1;
}

}  // namespace plaints
