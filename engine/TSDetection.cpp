#include "engine/TSDetection.h"

#include "base/Archive.h"
#include "engine/DetectionDialogs.h"
#include "engine/RawPower.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using rawpower::kDbPerUnit;
using rawpower::kUnitsPerDb;
using rawpower::Round;
using rawpower::Trunc;

namespace {

constexpr double kPhaseStep = 180.0 / 128.0;  // electrical degrees per phase unit
constexpr int kSplitLevels[] = {87, 172, 257, 342, 427};
constexpr int kHysteresis = 42;
constexpr int kOwnMaximumCut = 512;  // 6.02 dB

int ClampInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30));
}

double Linear(int raw)
{
    return std::pow(10.0, raw * kDbPerUnit / 10.0);
}

struct AxisStats
{
    double Mean = 0.0;
    double Deviation = 0.0;
};

AxisStats Stats(const std::uint16_t* angles, int from, int to, int shift)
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

// The samples of a pass that are neither below its threshold nor blanked,
// one bit each, 64 to a word: most of a ping lies below the threshold, and
// a word at a time steps over 64 such samples where a byte a sample
// stepped over one. Bits at and behind the window's end stay 0, so a scan
// that runs off the end sees empty samples, as the detection wants.
using Word = std::uint64_t;
constexpr int kWordBits = 64;

Word Bit(int i)
{
    return Word{1} << (i % kWordBits);
}

// Bits of [from, to) within one word.
Word Span(int from, int to)
{
    const Word below = to % kWordBits == 0 ? ~Word{0} : Bit(to) - 1;
    return below & ~(Bit(from) - 1);
}

Word AboveBits(const std::int16_t* s, int n, int threshold)
{
    Word w = 0;
    for (int k = 0; k < n; ++k)
        w |= static_cast<Word>(s[k] >= threshold) << k;
    return w;
}

// Bit i set where power[i] >= threshold, for i < n; the rest of the last
// word cleared.
void MarkAbove(const std::int16_t* power, int n, int threshold, Word* bits)
{
    const int full = n / kWordBits;
    int w = 0;
    if (threshold <= -32768) {
        std::fill_n(bits, full, ~Word{0});
        w = full;
    } else if (threshold > 32767) {
        std::fill_n(bits, full, Word{0});
        w = full;
    }
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi16(static_cast<std::int16_t>(std::clamp(threshold, -32768, 32767)));
    for (; w < full; ++w) {
        const std::int16_t* s = power + w * kWordBits;
        Word below = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k + 8));
            const __m128i lt = _mm_packs_epi16(_mm_cmplt_epi16(lo, t), _mm_cmplt_epi16(hi, t));
            below |= static_cast<Word>(static_cast<std::uint16_t>(_mm_movemask_epi8(lt))) << (16 * k);
        }
        bits[w] = ~below;
    }
#else
    for (; w < full; ++w)
        bits[w] = AboveBits(power + w * kWordBits, kWordBits, threshold);
#endif
    if (n % kWordBits != 0)
        bits[full] = AboveBits(power + full * kWordBits, n % kWordBits, threshold);
}

void ClearBits(Word* bits, int from, int to)
{
    if (from >= to)
        return;
    const int first = from / kWordBits, last = (to - 1) / kWordBits;
    if (first == last) {
        bits[first] &= ~Span(from, to);
        return;
    }
    bits[first] &= ~Span(from, (first + 1) * kWordBits);
    std::fill(bits + first + 1, bits + last, Word{0});
    bits[last] &= ~Span(last * kWordBits, to);
}

// The first index in [from, to) whose bit is `set`, or to.
template <bool set>
[[gnu::always_inline]] inline int Find(const Word* bits, int from, int to)
{
    if (from >= to)
        return to;
    int w = from / kWordBits;
    Word word = (set ? bits[w] : ~bits[w]) & ~(Bit(from) - 1);
    const int last = (to - 1) / kWordBits;
    while (word == 0) {
        if (++w > last)
            return to;
        word = set ? bits[w] : ~bits[w];
    }
    return std::min(w * kWordBits + std::countr_zero(word), to);
}

bool AnySet(const Word* bits, int from, int to)
{
    return Find<true>(bits, from, to) < to;
}

// Bit j of starts: bits j .. j + length - 1 are all set (bits behind the
// last word count as clear). Most runs of a ping are noise of a sample or
// a few, shorter than any echo; the walk seeks only runs of at least the
// minimum echo length from here and steps over the rest unseen.
void MarkRunStarts(const Word* bits, int words, int length, Word* starts)
{
    std::copy_n(bits, words, starts);
    // Doubling the covered length each step, then the remainder.
    auto fold = [&](int shift) {
        if (words == 0)
            return;
        for (int w = 0; w + 1 < words; ++w)
            starts[w] &= (starts[w] >> shift) | (starts[w + 1] << (kWordBits - shift));
        starts[words - 1] &= starts[words - 1] >> shift;
    };
    int covered = 1;
    while (covered * 2 <= length) {
        fold(covered);
        covered *= 2;
    }
    if (covered < length)
        fold(length - covered);
}

}  // namespace

bool CTSDetection::IsValid(const Settings& s)
{
    auto in = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    return in(s.MinEchoLength, 0.0, 5.0) && in(s.MaxEchoLength, 0.0, 5.0) && in(s.MaxGainCompensation, 0.0, 6.0) &&
           in(s.MaxPhaseDeviation, 0.0, 10.0);
}

bool CTSDetection::SetSettings(const Settings& s)
{
    if (!IsValid(s))
        return false;
    std::lock_guard lock(m_lock);
    m_settings = s;
    return true;
}

CTSDetection::Settings CTSDetection::GetSettings() const
{
    std::lock_guard lock(m_lock);
    return m_settings;
}

bool CTSDetection::OnSettings()
{
    if (!m_dialogs)
        return false;
    Settings s = GetSettings();
    if (m_dialogs->RunTSDetection(s))
        SetSettings(s);
    return true;
}

void CTSDetection::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const Settings s = GetSettings();
        ar << s.MinEchoLength << s.MaxEchoLength << s.MaxGainCompensation << s.MaxPhaseDeviation;
        return;
    }
    Settings s;
    ar >> s.MinEchoLength >> s.MaxEchoLength >> s.MaxGainCompensation >> s.MaxPhaseDeviation;
    // Values no dialog could have produced leave the detector as it was.
    SetSettings(s);
}

CTSDetection::EchoSizes CTSDetection::ComputeSizes(double pulseDuration, double d) const
{
    return ComputeSizes(GetSettings(), pulseDuration, d);
}

CTSDetection::EchoSizes CTSDetection::ComputeSizes(const Settings& settings, double pulseDuration, double d)
{
    EchoSizes e;
    if (!(d > 0.0) || !std::isfinite(pulseDuration))
        return e;
    e.Pulse = std::max(ClampInt(Round(1500.0 * pulseDuration / 2.0 / d)), 0);
    e.MinEcho = std::max(ClampInt(Round(settings.MinEchoLength * e.Pulse)), 2);
    e.MaxEcho = ClampInt(Round(settings.MaxEchoLength * e.Pulse));
    return e;
}

int CTSDetection::BeamCompensation(double along, double athwart, double alongWidth, double athwartWidth)
{
    if (!(alongWidth != 0.0) || !(athwartWidth != 0.0))
        return 0;
    const double x = along / (alongWidth / 2.0);
    const double y = athwart / (athwartWidth / 2.0);
    return ClampInt(Round(512.0 * (x * x + y * y - 0.18 * x * x * y * y)));
}

int CTSDetection::RefinePeak(const std::int16_t* w, int count, int peak)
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

bool CTSDetection::HasMultiplePeaks(const std::int16_t* w, int n, int peak)
{
    n = std::min(n, kMaxEchoWindow);
    for (const int level : kSplitLevels) {
        const int threshold = peak - level;
        bool above = false;
        int phase = 0;  // 0 before the first run, 1 in it, 2 in the gap after it
        for (int i = 0; i < n; ++i) {
            above = above ? (w[i] >= threshold - kHysteresis) : (w[i] >= threshold);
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

int CTSDetection::Detect(const std::int16_t* power, const std::uint16_t* angles, int count,
                         const TSPingParameters& ping, SingleTargetRecord& table) const
{
    table.Count = 0;
    table.Targets.fill(TSTarget{});
    if (ping.BottomDepth != 0.0 && ping.BottomDepth < ping.SurfaceReference)
        return 0;
    const bool split = ping.SplitBeam;
    if (split && (ping.AlongSensitivity == 0.0 || ping.AthwartSensitivity == 0.0 || ping.AlongBeamWidth == 0.0 ||
                  ping.AthwartBeamWidth == 0.0 || angles == nullptr))
        return 0;
    const double d = ping.SampleDistance;
    if (power == nullptr || count <= 0 || !(d > 0.0))
        return 1;

    const Settings settings = GetSettings();
    const EchoSizes sizes = ComputeSizes(settings, ping.PulseDuration, d);
    const int p = sizes.Pulse;
    const int end = static_cast<int>(std::clamp<std::int64_t>(Round((ping.WindowEnd - ping.FirstRange) / d), 0, count));
    const int T = ClampInt(Trunc(ping.MinimumTS * kUnitsPerDb));
    const int G = ClampInt(Trunc(2.0 * settings.MaxGainCompensation * kUnitsPerDb));
    const int thresholds[3] = {T - G - 512, T - (G + 512) / 2, T};
    const int correction =
        ping.CorrectionRange > 0.0 ? ClampInt(Trunc(20.0 * std::log10(ping.CorrectionRange) * kUnitsPerDb)) : 0;

    // Each pass marks what lies above its threshold, then blanks the
    // targets entered before it; the 6 dB cut of a run clears its bits in
    // place, where the gap test of a later echo looks back at them.
    const int words = (end + kWordBits - 1) / kWordBits;
    // The masks of a thread's pings share one buffer, which grows to the
    // longest ping and stays: no allocation a ping.
    thread_local std::vector<Word> masks;
    if (masks.size() < 2 * static_cast<std::size_t>(words))
        masks.resize(2 * static_cast<std::size_t>(words));
    Word* const bits = masks.data();
    Word* const starts = bits + words;
    // Runs shorter than the minimum echo length are dropped untouched, so
    // the walk may skip them; up to 32 samples are checked ahead.
    const int seek = std::clamp(sizes.MinEcho, 1, kWordBits / 2);
    std::array<std::pair<int, int>, SingleTargetRecord::kMaxTargets> entered;
    std::size_t enteredCount = 0;
    auto clip = [end](std::int64_t q) { return static_cast<int>(std::clamp<std::int64_t>(q, 0, end)); };

    for (const int threshold : thresholds) {
        MarkAbove(power, end, threshold, bits);
        for (const auto& [a, b] : std::span(entered.data(), enteredCount))
            ClearBits(bits, clip(std::int64_t{a} - p), clip(std::int64_t{b} + p));

        MarkRunStarts(bits, words, seek, starts);

        // i is always 0 or the empty sample behind a run, so the first
        // start at or behind it begins a run.
        for (int i = Find<true>(starts, 0, end); i < end; i = Find<true>(starts, i, end)) {
            const int rs = i;
            i = Find<false>(bits, i, end);
            const int re = i;
            const int len = re - rs;
            if (len < sizes.MinEcho || (len > 4 * std::int64_t{p} && len >= sizes.MaxEcho))
                continue;
            const int mx = *std::max_element(power + rs, power + re);
            for (int q = rs; q < re; ++q)
                if (power[q] < mx - kOwnMaximumCut)
                    bits[q / kWordBits] &= ~Bit(q);

            for (int q = Find<true>(bits, rs, re); q < re; q = Find<true>(bits, q, re)) {
                const int a = q;
                q = Find<false>(bits, q, re);
                const int b = q;
                const int sl = b - a;
                if (sl < sizes.MinEcho || sl > sizes.MaxEcho)
                    continue;
                // A pulse length of empty samples on each side; the ends of
                // the window count as empty.
                if (AnySet(bits, clip(std::int64_t{a} - p), a) || AnySet(bits, b, clip(std::int64_t{b} + p)))
                    continue;
                if (table.Count >= SingleTargetRecord::kMaxTargets)
                    return 1;

                const int pk = static_cast<int>(std::max_element(power + a, power + b) - power);
                const int peak = power[pk];
                const int wa = std::max(a - p, 0);
                const int wb = static_cast<int>(
                    std::min<std::int64_t>({std::int64_t{b} + p, end, std::int64_t{wa} + kMaxEchoWindow}));

                double along = 0.0, athwart = 0.0;
                int compensation = 0;
                if (split) {
                    const AxisStats al = Stats(angles, a, b, 8);
                    const AxisStats at = Stats(angles, a, b, 0);
                    if (al.Deviation > settings.MaxPhaseDeviation || at.Deviation > settings.MaxPhaseDeviation)
                        continue;
                    along = al.Mean * kPhaseStep / ping.AlongSensitivity - ping.AlongOffset;
                    athwart = at.Mean * kPhaseStep / ping.AthwartSensitivity - ping.AthwartOffset;
                    compensation = BeamCompensation(along, athwart, ping.AlongBeamWidth, ping.AthwartBeamWidth);
                    if (compensation >= G)
                        continue;
                }
                if (HasMultiplePeaks(power + wa, wb - wa, peak))
                    continue;
                const int ts = RefinePeak(power, count, pk) - correction + compensation;
                const double tsDb = ts * kDbPerUnit;
                if (!(tsDb > ping.MinimumTS))
                    continue;

                // Backscattering: the samples within 12 dB of the peak on
                // each side, at most a maximum echo length each way.
                const int cut = peak - ClampInt(Trunc(12.0 * kUnitsPerDb));
                double sum = 0.0;
                for (int k = pk, steps = 0; k >= 0 && power[k] > cut && steps < std::max(sizes.MaxEcho, 1);
                     --k, ++steps)
                    sum += Linear(power[k] - correction);
                for (int k = pk + 1, steps = 0; k < end && power[k] > cut && steps < sizes.MaxEcho; ++k, ++steps)
                    sum += Linear(power[k] - correction);

                TSTarget& t = table.Targets[static_cast<std::size_t>(table.Count)];
                t.Range = a * d + ping.FirstRange;
                t.TS = tsDb;
                t.TSUncompensated = (peak - correction) * kDbPerUnit;
                t.AlongAngle = split ? along : 0.0;
                t.AthwartAngle = split ? athwart : 0.0;
                t.Backscattering = rawpower::kFourPiNmiSquared * d * sum;
                ++table.Count;
                entered[enteredCount++] = {a, b};
            }
        }
    }
    return 1;
}
