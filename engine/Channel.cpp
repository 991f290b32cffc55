/*
 * Holds one transceiver channel: its beam and calibration values, the settings in force, four TVG
 * tables and three sonar-equation constants built from them, and the last ping taken from the
 * input buffer. AddPing moves the buffered samples into m_ping, applies settings staged by
 * SetChannelParameters, and clears per-ping flags. Echograms, bottom detection and single-target
 * detection then run lazily, at most once per ping, when a reader first asks. Nearly all state is
 * read and written under m_lock. Dialogs, depth reports and message boxes run after the lock is
 * released, so the ping-data thread is not held up and callbacks do not run under it.
 */
#include "engine/Channel.h"

#include "base/AppIds.h"
#include "base/Archive.h"
#include "base/ModelTable.h"
#include "engine/BottomDetector.h"
#include "engine/CalibrateRun.h"
#include "engine/ColorScaleDialogs.h"
#include "engine/EchogramColumn.h"
#include "engine/Noise.h"
#include "engine/RawPower.h"
#include "engine/Slope.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

using rawpower::kNoEcho;
using rawpower::Round;
using rawpower::Trunc;

namespace {

constexpr double kPi = 3.14159265;
// Speed used in the wavelength term and the pulse-length term of the constants. The TVG range
// offset uses 1500 instead, and the sound velocity kept per channel is derived separately.
constexpr double kWaveSpeed = 1470.6;

double SafeLog10(double x)
{
    // A record with a zero power, frequency or pulse must not turn every
    // constant into infinity; the smallest positive double keeps the
    // result finite and the 16-bit conversions saturate.
    return std::log10(std::max(x, 1e-300));
}

// 20·log10(c / (4π·f)). For f = 38000 Hz: 1470.6 / 477522 ≈ 0.00308, log10 ≈ -2.511, so the term
// is about -50.2 dB. The constants negate their sum, so this term raises each of them by about 50
// dB.
double WavelengthTerm(double frequency)
{
    return 20.0 * SafeLog10(kWaveSpeed / (4.0 * kPi * std::max(frequency, 1e-300)));
}

// The four TVG tables of a channel are a log per sample over the whole
// sample range, and every channel made or set up again builds them; most of
// them repeat tables built before (the same settings, a unit made again, a
// channel set back). The last few are kept, and a table of the same
// arguments is copied instead of computed: the result is the same word for
// word.
class CTvgTableMemo
{
public:
    // `table` must hold `size` words. The search and the copy run under the lock. A miss builds
    // the table outside the lock, so other channels are not blocked during the log loop, then
    // stores it. Two threads missing the same key may both build it and both insert it; either
    // entry gives the same words.
    void Build(std::int16_t* table, int size, double k, double alpha, double frequency, double pulse, double d,
               double limitDb, double range)
    {
        const Key key{size, k, alpha, frequency, pulse, d, limitDb, range};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const Entry& e : m_entries) {
                if (e.key == key) {
                    std::copy(e.table.begin(), e.table.end(), table);
                    return;
                }
            }
        }
        CChannel::BuildTvgTable(table, size, k, alpha, frequency, pulse, d, limitDb, range);
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_entries.size() >= kEntries)
            m_entries.pop_back();
        // Newest entries go to the front and the back one is dropped. A hit does not reorder
        // entries, so eviction follows insertion order, not last use.
        m_entries.push_front({key, std::vector<std::int16_t>(table, table + size)});
    }

private:
    struct Key
    {
        int size;
        double k, alpha, frequency, pulse, d, limitDb, range;
        // NaN never equals itself: such a table is built every time.
        bool operator==(const Key&) const = default;
    };
    struct Entry
    {
        Key key;
        std::vector<std::int16_t> table;
    };
    // Four tables for each of a few channels.
    static constexpr std::size_t kEntries = 16;
    std::mutex m_lock;
    std::deque<Entry> m_entries;
};

// A function-local static, built once on first use and shared by every channel in the process.
CTvgTableMemo& TvgTables()
{
    static CTvgTableMemo memo;
    return memo;
}

// Removes the first "Replay " from the name, so a replayed source matches the external depth
// source of the live one. "Replay ABC" becomes "ABC". A name containing "Replay" with no following
// space is returned unchanged.
std::string StripReplay(const std::string& name)
{
    static const std::string tag = "Replay ";
    if (name.find("Replay") == std::string::npos)
        return name;
    std::string s = name;
    const auto pos = s.find(tag);
    if (pos != std::string::npos)
        s.erase(pos, tag.size());
    return s;
}

}  // namespace

// m_roles is the caller's roles when given, otherwise the channel's own. The TVG tables are sized
// to kMaxSamples and the echogram buffers are filled with kNoEcho before any ping arrives. The
// tables are built before the constants; both read m_params.
CChannel::CChannel(const Construction& c)
    : m_transceiver(c.Transceiver),
      m_channelId(c.ChannelId),
      m_channelName(c.ChannelName),
      m_sourceName(c.SourceName),
      m_frequency(c.Frequency),
      m_beamTerm(c.BeamTerm),
      m_correction{c.Correction[0], c.Correction[1]},
      m_beamType(c.BeamType),
      m_beamWidthAlong(c.BeamWidthAlongship),
      m_beamWidthAthwart(c.BeamWidthAthwartship),
      m_beamAngle(c.BeamAngle),
      m_sensitivityAlong(c.AngleSensitivityAlongship),
      m_sensitivityAthwart(c.AngleSensitivityAthwartship),
      m_offsetAlong(c.AngleOffsetAlongship),
      m_offsetAthwart(c.AngleOffsetAthwartship),
      m_roles(c.Roles ? *c.Roles : m_ownRoles),
      m_params(c.Parameters),
      m_pending(c.Parameters),
      m_input(kMaxSamples),
      m_ping(kMaxSamples),
      m_colorScale(c.ChannelName),
      m_tsDetection(m_roles.Dialogs->GetDetectionDialogs())
{
    for (auto& t : m_tvg)
        t.assign(kMaxSamples, 0);
    for (auto& e : m_echo)
        e.assign(kMaxSamples, kNoEcho);
    BuildTvgTables();
    BuildConstants();
    const double si = m_params.SampleInterval;
    // Two-way distance over time. For example, 0.075 m per sample at 0.0001 s gives 1500 m/s. When
    // the interval is zero or negative, 1500 m/s is used instead of dividing by it.
    m_soundVelocity.store(si > 0.0 ? 2.0 * m_params.SampleDistance / si : 1500.0);
    // Without the standard parts, the bottom, noise and slope calls fall back: bottom samples read
    // as kNoEchoDb, candidates and limits are empty, and the layouts are serialized from the
    // channel's own fields.
    if (c.StandardParts)
        AttachStandardParts();
}

void CChannel::AttachStandardParts()
{
    CBottomDetector::Construction b;
    b.SourceName = m_sourceName;
    b.SampleDistance = m_params.SampleDistance;
    b.Model = m_roles.Application->GetModel();
    const TRoleLink<IExternalDepthStore>& externalDepth = m_roles.ExternalDepth;
    // Captures the link by reference, not a copy. The detector therefore reads whatever the link
    // points at when it calls, and the link must outlive the detector.
    b.ExternalDepth = [&externalDepth](int index, std::string& name, double& depth) {
        return externalDepth->GetSourceAt(index, name, depth);
    };
    b.Dialogs = m_roles.Dialogs->GetDetectionDialogs();
    b.SettingsFolder = m_roles.Application->GetSettingsFolder();
    SetBottomDetector(std::make_unique<CBottomDetector>(b));
    SetNoiseEstimator(std::make_unique<CNoise>());
    SetSlopeTracker(std::make_unique<CSlope>(m_roles.Dialogs->GetDetectionDialogs()));
}

// The pointer is read under the lock, and the dialog runs without it, so pings keep being
// processed meanwhile. Returns false when no detector is attached.
bool CChannel::RunBottomDetectorDialog(bool& bottomLostWarning, bool& minAlarm, bool& maxAlarm, double& minAlarmDepth,
                                       double& maxAlarmDepth)
{
    IBottomDetector* detector;
    {
        Lock lock(m_lock);
        detector = m_detector.get();
    }
    // The channel may be deleted in the dialog's nested loop: nothing of it
    // is touched once the dialog returns.
    return detector != nullptr &&
           detector->RunDialog(bottomLostWarning, minAlarm, maxAlarm, minAlarmDepth, maxAlarmDepth);
}

// Writes n values starting at sample `first`. Without a detector, every value is kNoEchoDb.
void CChannel::GetBottomSamplesDb(double* out, int n, int first) const
{
    Lock lock(m_lock);
    if (m_detector) {
        m_detector->GetBottomSamplesDb(out, n, first);
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = rawpower::kNoEchoDb;
}

// Without a detector, every candidate slot is value-initialised.
void CChannel::GetBottomCandidates(SBottomCandidate (&out)[IBottomDetector::kMaxCandidates]) const
{
    Lock lock(m_lock);
    if (m_detector) {
        m_detector->GetCandidates(out);
        return;
    }
    for (SBottomCandidate& c : out)
        c = {};
}

// Default-constructed limits when no detector is attached.
IBottomDetector::Limits CChannel::GetBottomLimits() const
{
    Lock lock(m_lock);
    return m_detector ? m_detector->GetLimits() : IBottomDetector::Limits{};
}

CChannel::~CChannel() = default;

// The previous part is destroyed while the lock is still held, so no reader can be using it.
void CChannel::SetBottomDetector(std::unique_ptr<IBottomDetector> detector)
{
    Lock lock(m_lock);
    m_detector = std::move(detector);
}

void CChannel::SetNoiseEstimator(std::unique_ptr<INoiseEstimator> noise)
{
    Lock lock(m_lock);
    m_noiseEstimator = std::move(noise);
}

void CChannel::SetSlopeTracker(std::unique_ptr<ISlopeTracker> slope)
{
    Lock lock(m_lock);
    m_slope = std::move(slope);
}

// With a detector, the detector's own format is used. Otherwise three doubles are stored and
// loaded in the same order, so the archive layout matches either way. A load reads into a
// temporary before the copy.
void CChannel::SerializeBottomDetector(CArchive& ar)
{
    Lock lock(m_lock);
    if (m_detector) {
        m_detector->Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar << m_bottomLayout[0] << m_bottomLayout[1] << m_bottomLayout[2];
        return;
    }
    double v[3];
    ar >> v[0] >> v[1] >> v[2];
    std::copy_n(v, 3, m_bottomLayout);
}

// The fallback stores the two slope layout values as LONGs, in a fixed order.
void CChannel::SerializeSlope(CArchive& ar)
{
    Lock lock(m_lock);
    if (m_slope) {
        m_slope->Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_slopeLayout[0]) << static_cast<LONG>(m_slopeLayout[1]);
        return;
    }
    LONG v[2];
    ar >> v[0] >> v[1];
    m_slopeLayout[0] = v[0];
    m_slopeLayout[1] = v[1];
}

void CChannel::SerializeColorScale(CArchive& ar)
{
    Lock lock(m_lock);
    m_colorScale.Serialize(ar);
}

// ---- Sonar equation -------------------------------------------------------

double CChannel::ComputeTsConstant(double power, double gain, double frequency)
{
    return -(10.0 * SafeLog10(power) + 2.0 * gain + WavelengthTerm(frequency));
}

// Adds the beam term psi and 10·log(τ·c/2) to the sum. For τ = 0.001 s: 0.735 m gives -1.34 dB.
// With the values of the TS example and psi = -20.6: 82 - 20.6 - 1.34 - 50.2 ≈ 9.8, so the
// constant is about -9.8 dB.
double CChannel::ComputeSvConstant(double power, double gain, double frequency, double psi, double pulse)
{
    return -(10.0 * SafeLog10(power) + 2.0 * gain + psi + 10.0 * SafeLog10(pulse * kWaveSpeed / 2.0) +
             WavelengthTerm(frequency));
}

// The TS sum plus psi, with no pulse term. BuildConstants keeps it as the point constant, which is
// used by the bottom and point echograms.
double CChannel::ComputeTsConstantEx(double power, double gain, double frequency, double psi)
{
    return -(10.0 * SafeLog10(power) + 2.0 * gain + psi + WavelengthTerm(frequency));
}

void CChannel::BuildTvgTable(std::int16_t* table, int size, double k, double alpha, double frequency, double pulse,
                             double d, double limitDb, double range)
{
    // Every word is written: words the gain never reaches stay 0.
    std::fill_n(table, size, std::int16_t{0});
    // The negated test also catches a NaN distance, which leaves the whole table at zero.
    if (!(d > 0.0))
        return;
    const double r0 = (frequency > 0.0 ? 12.6 / frequency * 1500.0 * 0.5 : 0.0) + 1500.0 * pulse * 0.25;
    // Samples at or within 1 m, or within r0 when that is larger, keep gain 0.
    const double rs = r0 > 1.0 ? r0 : 1.0;
    // The 1e-9 keeps an exact multiple, such as range/d = 400 computed as 399.9999999, from
    // truncating one sample short.
    const std::int64_t n = std::min<std::int64_t>(Trunc(range / d + 1e-9), size);
    const std::int16_t limitWord = rawpower::Saturate16(Trunc(limitDb * rawpower::kUnitsPerDb));
    for (std::int64_t i = 0; i < n; ++i) {
        const double r = static_cast<double>(i + 1) * d;
        if (!(r > rs))
            continue;
        const double x = r - r0;
        const double g = k * std::log10(x) + 2.0 * alpha * x;
        // Just past rs the log turns negative. For example, r0 = 0.62 and r = 1.1 give x = 0.48
        // and about -6.4 dB, which is stored as 0.
        if (g < 0.0)
            table[i] = 0;
        else if (g >= limitDb)
            table[i] = limitWord;
        else
            table[i] = rawpower::Saturate16(Trunc(g * rawpower::kUnitsPerDb));
    }
}

// Reads m_params, so callers assign new settings before calling. AddPing calls it only when pulse
// length or transmit power change.
void CChannel::BuildConstants()
{
    const auto& p = m_params;
    m_tsConstant = ComputeTsConstant(p.TransmitPower, p.Gain, m_frequency);
    m_svConstant = ComputeSvConstant(p.TransmitPower, p.Gain, m_frequency, m_beamTerm, p.PulseLength);
    m_pointConstant = ComputeTsConstantEx(p.TransmitPower, p.Gain, m_frequency, m_beamTerm);
}

void CChannel::BuildTvgTables()
{
    const auto& p = m_params;
    const double d = p.SampleDistance;
    // Every table is built out to kMaxSamples - 100 samples. The last 100 words of each table stay
    // 0.
    const double range = (kMaxSamples - 100) * d;
    // The 40 log table is limited at 100 dB only when the model has limit regulation and the
    // colour scale's switch is on; otherwise the limit is 300 dB. GetTvgRecord repeats this
    // choice, and the two must agree.
    const bool limit40 = ModelRow(m_roles.Application->GetModel()).hasLimitRegulation && m_colorScale.GetLimit40Log();
    CTvgTableMemo& tables = TvgTables();
    // Through the memo, a rebuild with unchanged arguments copies the earlier result instead of
    // recomputing the logs.
    tables.Build(m_tvg[kTvg20].data(), kMaxSamples, 20.0, p.Absorption, m_frequency, p.PulseLength, d, 300.0, range);
    tables.Build(m_tvg[kTvg30].data(), kMaxSamples, 30.0, p.Absorption, m_frequency, p.PulseLength, d, 300.0, range);
    tables.Build(m_tvg[kTvgBottom].data(), kMaxSamples, 20.0, p.Absorption, m_frequency, p.PulseLength, d, 80.0, range);
    tables.Build(m_tvg[kTvg40].data(), kMaxSamples, 40.0, p.Absorption, m_frequency, p.PulseLength, d,
                 limit40 ? 100.0 : 300.0, range);
}

CChannel::TvgRecord CChannel::GetTvgRecord(int echogramType) const
{
    // As BuildTvgTables makes them: every table runs from the transducer to
    // its last sample, limited at 300 dB (the 40 log table of an RM30 with
    // its limit switch at 100 dB).
    Lock lk(m_lock);
    const double to = (kMaxSamples - 100) * m_params.SampleDistance;
    switch (echogramType) {
    case Sv:
    case Point20Log:
    case Point30Log:
        return {0.0, to, 300.0};
    case TS: {
        const bool limit40 =
            ModelRow(m_roles.Application->GetModel()).hasLimitRegulation && m_colorScale.GetLimit40Log();
        return {0.0, to, limit40 ? 100.0 : 300.0};
    }
    default:
        // The bottom type and unknown types report an empty record.
        return {};
    }
}

// For each sample i below n = min(round(range/d), size): out = in + tvg[t] + c when in >
// threshold, otherwise kNoEcho. Here t = i + tvgOffset, clamped to the table. The threshold is
// compared with the raw power word, not with the gained sum. Nothing is written when the arguments
// are unusable or n ≤ 0.
void CChannel::FilterRawSamples(std::int16_t* out, const std::int16_t* in, int size, const std::int16_t* tvg,
                                int tvgSize, double d, double thresholdDb, double constantDb, double range,
                                const FilterSwitches& sw, int tvgOffset)
{
    if (!(d > 0.0) || !out || !in || !tvg || tvgSize <= 0)
        return;
    const int n = static_cast<int>(std::min<std::int64_t>(Round(range / d), size));
    if (n <= 0)
        return;
    const int thr = rawpower::Saturate16(Trunc(thresholdDb * rawpower::kUnitsPerDb));
    const int c = rawpower::Saturate16(Trunc(constantDb * rawpower::kUnitsPerDb));
    const int lastTvg = tvgSize - 1;

    // Without median or compression, the samples split into three runs: before `from`, which uses
    // tvg[0]; up to `direct`, which uses tvg[i + offset]; and the rest, which uses the last word.
    // For example, offset -3, tvgSize 10 and n 20 give from = 3 and direct = 13. Samples 3..12
    // then use tvg[0..9].
    if (!sw.Median && !sw.Compression) {
        // The common case, kept free of branches so that it vectorises:
        // every echogram of every ping runs through here.
        const std::int64_t direct = std::clamp<std::int64_t>(std::int64_t{lastTvg} - tvgOffset + 1, 0, n);
        const int from = static_cast<int>(std::clamp<std::int64_t>(-std::int64_t{tvgOffset}, 0, direct));
        auto one = [&](int i, int t) {
            const int sum = std::clamp(tvg[t] + in[i] + c, -32768, 32767);
            out[i] = static_cast<std::int16_t>(in[i] > thr ? sum : kNoEcho);
        };
        for (int i = 0; i < from; ++i)
            one(i, 0);
        calibrate::CalibrateRun(out + from, in + from, tvg + (from + tvgOffset), static_cast<int>(direct) - from, thr,
                                c);
        for (int i = static_cast<int>(direct); i < n; ++i)
            one(i, lastTvg);
        return;
    }

    // The window is clamped to the 50-word buffer, and a width of zero is treated as 1.
    const int width = std::clamp(sw.MedianWidth, 1, 50);
    std::int16_t window[50];

    for (int i = 0; i < n; ++i) {
        const int raw = in[i];
        if (raw <= thr) {
            out[i] = kNoEcho;
            continue;
        }
        int v = raw;
        if (sw.Median) {
            // The window starts (width-1)/2 before i and is cut short at n. Near the end it holds
            // fewer words, and below the threshold the samples still count in it.
            const int lo = std::max(0, i - (width - 1) / 2);
            const int hi = std::min(n, lo + width);
            const int w = hi - lo;
            std::copy(in + lo, in + hi, window);
            // Picks the middle for an odd count and the lower middle for an even one. w = 5 gives
            // index 2; w = 4 gives Trunc(1.5) = 1.
            const int mid = static_cast<int>(Trunc(w * 0.5 - 0.5));
            std::nth_element(window, window + mid, window + w);
            v = window[mid];
        }
        const std::int64_t t = std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{i} + tvgOffset, 0), lastTvg);
        std::int64_t sum = std::int64_t{tvg[t]} + v + c;
        if (sw.Compression) {
            // Turns the gained level back to linear power, scales it by CompressionScale·1000,
            // caps it at 20, and adds the result as dB. A -60 dB sample with scale 1 gains 0.001
            // dB; a strong sample gains at most 20 dB.
            double x =
                std::pow(10.0, rawpower::Saturate16(sum) * rawpower::kDbPerUnit / 10.0) * sw.CompressionScale * 1000.0;
            x = std::min(x, 20.0);
            sum += Trunc(x * rawpower::kUnitsPerDb);
        }
        out[i] = rawpower::Saturate16(sum);
    }
}

// Clearing the computed flags makes the next read of each echogram refilter the current ping with
// the new switches.
void CChannel::SetFilterSwitches(const FilterSwitches& sw)
{
    Lock lock(m_lock);
    m_switches = sw;
    m_computed.fill(false);
}

// True until TakeFilterValues succeeds, and again after RequestFilterValues.
bool CChannel::WantsFilterValues() const
{
    Lock lock(m_lock);
    return !m_filterValuesTaken;
}

bool CChannel::TakeFilterValues(const std::array<int, kFilterValueCount>& values)
{
    Lock lock(m_lock);
    // Two documents of one channel may both see it wanting them; the first
    // one's values stand.
    if (m_filterValuesTaken)
        return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        m_filterValues[i] = values[i];
    m_filterValuesTaken = true;
    return true;
}

void CChannel::RequestFilterValues()
{
    Lock lock(m_lock);
    m_filterValuesTaken = false;
}

CChannel::FilterValues CChannel::GetFilterValues() const
{
    Lock lock(m_lock);
    return m_filterValues;
}

// ---- Intake ---------------------------------------------------------------

const std::int16_t* CChannel::SetSampleBlock(std::uint32_t blockId, int stride, int count, const std::int16_t* words,
                                             int availableWords)
{
    return m_input.SetSampleBlock(blockId, stride, count, words, availableWords);
}

void CChannel::AddPowerSamples(const std::int16_t* words, int n, int blockNumber)
{
    // Samples are dropped while m_previousRequested is negative. AddPing copies m_requested into
    // it, and RequestRangeLocked and AddPing keep that value at zero or above.
    if (m_previousRequested.load(std::memory_order_relaxed) < 0)
        return;
    m_input.AddPowerSamples(words, n, blockNumber);
}

void CChannel::AddFloatSamples(const float* first, const float* second, const std::uint32_t* third, float floatValue,
                               int n, double doubleValue)
{
    if (m_previousRequested.load(std::memory_order_relaxed) < 0)
        return;
    m_input.AddFloatSamples(first, second, third, floatValue, n, doubleValue);
}

void CChannel::AddAngleSamples(const std::uint16_t* words, int n, int blockNumber)
{
    if (m_previousRequested.load(std::memory_order_relaxed) < 0)
        return;
    m_input.AddAngleSamples(words, n, blockNumber);
}

void CChannel::ExchangePowerSamples(std::vector<std::int16_t>& words, int n, int blockNumber)
{
    if (m_previousRequested.load(std::memory_order_relaxed) < 0)
        return;
    m_input.ExchangePowerSamples(words, n, blockNumber);
}

void CChannel::ExchangeAngleSamples(std::vector<std::uint16_t>& words, int n, int blockNumber)
{
    if (m_previousRequested.load(std::memory_order_relaxed) < 0)
        return;
    m_input.ExchangeAngleSamples(words, n, blockNumber);
}

void CChannel::SetInputHeader(const std::uint32_t words[8])
{
    m_input.SetInputHeader(words);
}
void CChannel::SetInputParameters(const std::uint32_t words[12])
{
    m_input.SetInputParameters(words);
}
bool CChannel::SetDiagnostics(int adCount, const std::uint32_t* w)
{
    return m_input.SetDiagnostics(adCount, w);
}
bool CChannel::SetAdDiagnostics(int adCount, const std::uint32_t* w)
{
    return m_input.SetAdDiagnostics(adCount, w);
}

void CChannel::SetSecondLayer(bool on)
{
    Lock lock(m_lock);
    if (m_detector)
        m_detector->SetSecondLayerOn(on);
}

bool CChannel::IsSecondLayerOn() const
{
    Lock lock(m_lock);
    return m_detector && m_detector->IsSecondLayerOn();
}

void CChannel::MakeSimplePingerChannel()
{
    // exchange makes a repeated call see true and return, so " Pinger" is appended only once.
    if (m_simplePinger.exchange(true))
        return;
    m_channelName += " Pinger";
}

// Staged only. AddPing applies them at the next ping; until then GetNextParameters and
// GetStatusValues already show them. A second call before that ping replaces the first.
void CChannel::SetChannelParameters(const ChannelParameters& params)
{
    Lock lock(m_lock);
    m_pending = params;
    m_pendingSet = true;
}

// ---- Ping -----------------------------------------------------------------

void CChannel::AddPing(std::uint64_t pingTime)
{
    // The whole ping set-up runs under the channel lock, so readers see either the old ping or the
    // new one complete.
    Lock lock(m_lock);
    m_pingCount.fetch_add(1, std::memory_order_relaxed);
    m_hasPing = true;
    m_newPing.store(true, std::memory_order_release);
    // The count asked over the ping just ended is kept, both for ComputeSampleCount and for the
    // sample gate. The range is derived with the sample distance of the old settings, before any
    // staged ones are applied.
    m_previousRequested.store(m_requested, std::memory_order_relaxed);
    m_previousRange = m_requested * m_params.SampleDistance;
    // These flags make each echogram, the bottom, single targets, the record and the first type be
    // computed once for this ping.
    m_computed.fill(false);
    m_processed = false;
    m_requested = 0;
    m_recordTaken = false;
    m_recordStart = 0;
    m_firstType = 0;
    m_firstTypeSet = false;
    m_detected = false;

    const double sv = m_soundVelocity.load(std::memory_order_relaxed);
    // A velocity outside 1400–2000 m/s is not passed on; the input keeps its last one.
    if (sv > 1400.0 && sv < 2000.0)
        m_input.SetSoundVelocity(sv);

    IPingerLink& pingerLink = *m_roles.Pinger;
    pingerLink.OnPingTime(pingTime);
    const bool timing = pingerLink.IsPingTimingOn();
    m_input.SetPingInfoRecording(timing);
    if (timing)
        m_input.AddPingInfo(pingTime, pingerLink.GetPingTimingRange());
    else
        m_input.AddPingInfo(pingTime, 0.0);

    // Pinger processing goes through pinger mode; adapt it to the input's hook.
    // The pinger listens on the first channel of the first unit only; the
    // others keep their samples (and take the pinger's TVG offset).
    struct PingerAdapter final : IPingerSamples
    {
        IPingerLink& l;
        double interval;
        std::uint64_t time;
        PingerAdapter(IPingerLink& link, double sampleInterval, std::uint64_t pingTime)
            : l(link), interval(sampleInterval), time(pingTime)
        {}
        int ProcessSamples(std::int16_t* s, int n) override { return l.ProcessPingerSamples(s, n, interval, time); }
    } pinger(pingerLink, m_params.SampleInterval, pingTime);
    // Only channel 0 hands its samples to the pinger, and only while the pinger is active. Other
    // channels pass no hook.
    const bool pingerChannel = GetChannelId() == 0 && pingerLink.IsPingerActive();
    // The samples are taken with the sample interval of the settings in force before this ping.
    // Staged settings are applied after the take.
    m_input.TakePing(m_ping, m_params.SampleInterval, pingerChannel ? &pinger : nullptr);
    m_firstChannelPingTime = m_roles.PingRound.NoteChannelPing(pingTime, m_ping.PingTime);
    if (m_ping.TraceCount > 0) {
        m_traceCounterBefore = m_traceCounterAtPing;
        // Counts pings with traces up to 2, and keeps the previous ping's counter word.
        m_tracedPings = std::min(m_tracedPings + 1, 2);
    }
    m_traceCounterAtPing = m_ping.Trace3.empty() ? 0u : m_ping.Trace3[0];

    // Motion at the transmit and receive times is looked up only while ping timing is on.
    // Otherwise m_ping keeps the motion words from the input.
    if (timing)
        UpdateMotionLocked();

    if (m_pendingSet) {
        const ChannelParameters& o = m_params;
        const ChannelParameters& n = m_pending;
        // TVG tables depend on absorption, distance and pulse. The constants here are rebuilt on
        // pulse or power changes only. The sound velocity is rederived when the distance changes.
        const bool tvgChange =
            o.Absorption != n.Absorption || o.SampleDistance != n.SampleDistance || o.PulseLength != n.PulseLength;
        const bool constChange = o.PulseLength != n.PulseLength || o.TransmitPower != n.TransmitPower;
        const bool distanceChange = o.SampleDistance != n.SampleDistance;
        m_params = m_pending;
        if (distanceChange && m_params.SampleInterval > 0.0)
            m_soundVelocity.store(2.0 * m_params.SampleDistance / m_params.SampleInterval, std::memory_order_relaxed);
        // TakeChangeFlag runs first, so the colour-scale flag is cleared even when tvgChange alone
        // would rebuild. With the operands swapped, short-circuiting would leave the flag set and
        // cause a second rebuild on the next ping.
        if (m_colorScale.TakeChangeFlag() || tvgChange)
            BuildTvgTables();
        if (constChange)
            BuildConstants();
        m_pendingSet = false;
    } else if (m_colorScale.TakeChangeFlag()) {
        BuildTvgTables();
    }

    const double d = m_params.SampleDistance;
    // The estimator receives the previous level and the ping's full range, 0 to PowerCount·d.
    if (m_noiseEstimator && m_ping.PowerCount > 0)
        m_noise = m_noiseEstimator->GetNoiseLevel(m_ping.Power.data(), m_ping.PowerCount, m_noise, d, 0.0,
                                                  m_ping.PowerCount * d);
    // With the switch off, the threshold is -200 dB. With it on, the threshold is the noise level
    // plus the margin. EchogramLocked passes it to every echogram filtered for this ping.
    m_noiseThreshold = m_noiseSwitch ? m_noise + m_noiseMargin : -200.0;
}

// Samples motion at the ping time and at the time the echo of the last bottom returns. The bottom
// depth is the previous ping's, since this ping is not processed yet. At 100 m and 1500 m/s the
// travel is 0.133 s, so the delay is 1,333,333 when multiplied by 1e7.
void CChannel::UpdateMotionLocked()
{
    const std::uint64_t t = m_ping.PingTime;
    if (t == 0)
        return;
    const double sv = m_soundVelocity.load(std::memory_order_relaxed);
    const double travel = sv > 0.0 ? 2.0 * GetBottomDepth() / sv : 0.0;
    double atTx[4] = {};
    double atRx[4] = {};
    // The channel's transducer offsets are Z down, X along and Y athwart.
    const TransducerOffsets transducer{m_params.TransducerZ, m_params.TransducerX, m_params.TransducerY};
    IMotionSensor& motion = *m_roles.Motion;
    if (!motion.GetMotionAtTime(t, transducer, atTx))
        return;  // no motion sensor: the unit's own motion words stay
    const auto delay = static_cast<std::uint64_t>(std::clamp(travel * 1.0e7, 0.0, 1.0e12));
    if (!motion.GetMotionAtTime(t + delay, transducer, atRx))
        std::copy_n(atTx, 4, atRx);
    // Slots 0 and 5 are averaged over transmit and receive. Slots 1 and 2 come from transmit, 3
    // and 4 from receive. Slot 5 is what ProcessPingLocked uses as heave.
    m_ping.Motion[0] = (atTx[0] + atRx[0]) * 0.5;
    m_ping.Motion[1] = atTx[1];
    m_ping.Motion[2] = atTx[2];
    m_ping.Motion[3] = atRx[1];
    m_ping.Motion[4] = atRx[2];
    m_ping.Motion[5] = (atTx[3] + atRx[3]) * 0.5;
}

// Maps a type to its cache slot, TVG table and constant, filters once per ping, and returns the
// cached buffer after that. Any other type returns the raw power samples, unfiltered.
const std::int16_t* CChannel::EchogramLocked(int echogramType)
{
    int index;
    int tvg;
    double constant;
    switch (echogramType) {
    case 0x100:
        index = kBottom;
        tvg = kTvgBottom;
        constant = m_pointConstant;
        break;  // internal: bottom
    case Sv:
        index = kSv;
        tvg = kTvg20;
        constant = m_svConstant;
        break;
    // Target strength has no beam term: with the point constant's two-way
    // beam angle a -45 dB target would show some 20 dB too strong.
    case TS:
        index = kTs;
        tvg = kTvg40;
        constant = m_tsConstant;
        break;
    case Point20Log:
        index = kPoint20;
        tvg = kTvg20;
        constant = m_pointConstant;
        break;
    case Point30Log:
        index = kPoint30;
        tvg = kTvg30;
        constant = m_pointConstant;
        break;
    default:
        return m_ping.Power.data();
    }
    if (!m_computed[static_cast<std::size_t>(index)]) {
        IPingerLink& pinger = *m_roles.Pinger;
        const double d = m_params.SampleDistance;
        int offset = 0;
        // With the pinger active, the TVG is read from the pinger's range onward. A pinger range
        // of 2 m at d = 0.1 m gives an offset of 20, so sample 0 takes tvg[20].
        if (pinger.IsPingerActive() && d > 0.0)
            offset = rawpower::ClampToInt(Round(pinger.GetPingerRange() / d));
        FilterRawSamples(m_echo[static_cast<std::size_t>(index)].data(), m_ping.Power.data(), m_ping.PowerCount,
                         m_tvg[static_cast<std::size_t>(tvg)].data(), kMaxSamples, d, m_noiseThreshold, constant,
                         m_ping.PowerCount * d, m_switches, offset);
        m_computed[static_cast<std::size_t>(index)] = true;
    }
    return m_echo[static_cast<std::size_t>(index)].data();
}

// Detection runs under the lock. The depth report is delivered only after the lock is released, so
// its receivers do not run under the channel lock.
bool CChannel::ProcessPing(double* depth, double* levelDb)
{
    std::optional<DepthReport> report;
    bool found;
    double outDepth;
    double outLevel;
    {
        Lock lock(m_lock);
        found = ProcessPingLocked(report);
        outDepth = m_bottomDepth.load(std::memory_order_relaxed);
        outLevel = m_bottomLevel;
    }
    if (report)
        DeliverDepth(*report);
    if (depth)
        *depth = outDepth;
    if (levelDb)
        *levelDb = outLevel;
    return found;
}

// Reads the last result without processing the current ping.
bool CChannel::GetProcessedBottom(double& depth, double* levelDb) const
{
    Lock lock(m_lock);
    depth = m_bottomDepth.load(std::memory_order_relaxed);
    if (levelDb)
        *levelDb = m_bottomLevel;
    return m_found;
}

bool CChannel::ProcessPingLocked(std::optional<DepthReport>& report)
{
    // A second call in the same ping, or a call before any ping, returns the stored result without
    // detecting again.
    if (m_processed || !m_hasPing)
        return m_found;
    // Resetting the count makes the first AccumulateFlag call after this point clear the
    // accumulated flags.
    m_accumulateCalls = 0;
    const std::int16_t* w = EchogramLocked(0x100);
    m_processed = true;
    m_bottomProcessed = true;

    const double depthOffset = m_roles.Application->GetDepthOffset();
    const double d = m_params.SampleDistance;
    const double heave = m_ping.Motion[5];
    // The detector measures below the transducer. Draught, the averaged heave and the
    // application's depth offset are added to give depth from the surface.
    const double offset = m_params.Draught() + heave + depthOffset;
    const double range = m_ping.PowerCount * d;

    double depth = 0.0;
    double level = -99.0;
    double next = m_nextRange;
    bool found = false;
    if (m_detector && m_ping.PowerCount > 0 && d > 0.0)
        found =
            m_detector->DetectBottom(w, m_ping.PowerCount, offset, m_params.PulseLength, d, range, depth, level, next);
    // The detector's range for the next ping is kept for ComputeSampleCount, even when no bottom
    // was found.
    m_nextRange = next;

    IWaterModel& water = *m_roles.WaterModel;
    m_realSvp = water.IsRealSvp() != FALSE;
    double corrected = depth;
    if (found && m_realSvp && m_detector) {
        // With a real sound-speed profile, depth is recomputed from one-way travel time. For
        // example, bottom index + 1 = 1000 at an interval of 0.0001 s gives 0.05 s.
        const double oneWay = m_detector->GetBottomIndexPlusOne() * m_params.SampleInterval * 0.5;
        corrected = water.GetDepthFromTravelTime(oneWay, offset + m_detector->GetNegatedFraction());
        depth = corrected;
    }

    if (m_detector && m_detector->IsBottomSmoothingOn() && !m_detector->IsAlternativeDetectorOn()) {
        if (!found) {
            // After a good bottom, the next four misses in a row repeat it as found (miss counts 0
            // to 3). The fifth miss clears the held values to 0 and -99 dB.
            if (m_missCount < 4 && m_lastDepth != 0.0) {
                depth = m_lastDepth;
                level = m_lastLevel;
                corrected = m_lastCorrected;
                found = true;
            } else {
                depth = corrected = m_lastDepth = 0.0;
                level = m_lastLevel = -99.0;
            }
            // On each miss, the detector is told the bottom it should track: depth minus offset
            // when the depth lies below the offset, otherwise the depth as it is.
            m_detector->SetTrackedBottom(offset < depth ? depth - offset : depth, level);
            ++m_missCount;
        } else {
            m_missCount = 0;
            m_lastDepth = depth;
            m_lastLevel = level;
            m_lastCorrected = corrected;
        }
    }
    if (!found) {
        depth = 0.0;
        corrected = 0.0;
        level = -99.0;
    }

    m_found = found;
    m_bottomDepth.store(depth, std::memory_order_relaxed);
    m_bottomLevel = level;
    m_correctedDepth = corrected;

    if (m_slope) {
        double knots = 0.0;
        // Knots to m/s: 10 kn × 1852 / 3600 ≈ 5.14 m/s. A miss adds depth 0 to the slope history.
        const double speed = m_roles.Speed->GetSpeedKnots(knots) ? knots * 1852.0 / 3600.0 : 0.0;
        m_slope->AddPoint(depth, speed, m_ping.PingTime);
    }

    // A report is built for every processed ping. Without a bottom, its depth and level are 0,
    // where the channel keeps -99 dB.
    DepthReport r;
    r.SourceName = m_sourceName;
    r.ChannelId = GetChannelId();
    r.PingTime = m_ping.PingTime;
    r.FirstChannelPingTime = m_firstChannelPingTime;
    r.Depth = found ? depth : 0.0;
    r.BottomLevel = found ? level : 0.0;
    r.DraughtAndOffset = m_params.Draught() + depthOffset;
    r.Heave = heave;
    r.Frequency = m_frequency;
    r.TransducerDepth = m_params.TransducerDepth;
    r.FurtherValue = GetSoundVelocity();
    r.Excluded = m_params.IsExcludedFromDepthOutputs();
    report = std::move(r);
    return m_found;
}

// Excluded channels still reach the depth outputs, but not the bottom-depth users.
void CChannel::DeliverDepth(const DepthReport& report)
{
    if (!report.Excluded)
        m_roles.BottomDepthUsers->TakeDepth(report);
    m_roles.DepthOutputs->TakeDepth(report);
}

// Returns false only when no window exists for the source. It returns true even when no samples
// were taken or delivered.
bool CChannel::ProcessPingData()
{
    const std::string name = StripReplay(m_sourceName);
    ExternalDepthWindow window;
    if (!m_roles.ExternalDepth->FindDepthWindow(name, window))
        return false;
    std::int16_t block[kMaxExternalSamples];
    const int n = std::clamp(window.SampleCount, 0, kMaxExternalSamples);
    if (n > 0 && GetPingSamples(block, n, window.Length, window.Start, window.EchogramType, External))
        m_roles.ExternalDepth->TakeSourceSamples(name, block, n);
    return true;
}

// ---- Single targets ---------------------------------------------------------

void CChannel::SetLinkFlag(bool on)
{
    Lock lock(m_lock);
    // Turning the link on marks the parameters to be sent with the next hand-over. Turning it off
    // leaves the mark as it is.
    if (on)
        m_parametersPending = true;
    m_linkFlag.store(on);
}

void CChannel::SetCalibrationHandOver(ICalibrationHandOver* handOver)
{
    Lock lock(m_lock);
    m_handOver = handOver;
}

// Detection runs once per ping under the lock. The depth report it may produce, and any hand-over
// message, go out after the lock is released.
int CChannel::GetSingleTargets(SingleTargetRecord& out)
{
    std::optional<DepthReport> report;
    SCalibrationHandOverResult handOver;
    int result;
    {
        Lock lock(m_lock);
        if (!m_detected && m_hasPing)
            DetectSingleTargetsLocked(report, handOver);
        out = m_singleTargets;
        result = m_detectionResult;
    }
    if (report)
        DeliverDepth(*report);
    // A failure of the hand-over is told without stopping the pings: the box
    // is posted once the lock is free and nobody waits for it.
    if (!handOver.boxCaption.empty())
        PostMessageBox(0, handOver.boxText, handOver.boxCaption, MB_OK | MB_ICONSTOP);
    return result;
}

void CChannel::DetectSingleTargetsLocked(std::optional<DepthReport>& report, SCalibrationHandOverResult& handOver)
{
    // The targets' strength comes from the TS samples, whose 40 log R
    // already holds the range: the detection corrects no further.
    const std::int16_t* ts = EchogramLocked(TS);
    // The TS echogram is filtered before bottom processing. Its buffer is its own cache slot, so
    // filtering the bottom slot leaves it unchanged.
    const bool found = ProcessPingLocked(report);
    IChannelApplication& application = *m_roles.Application;
    const double d = m_params.SampleDistance;
    // Unlike the bottom offset, the target reference also adds the tide.
    const double surface = m_params.Draught() + m_ping.Motion[5] + application.GetDepthOffset() + application.GetTide();
    const bool split = m_beamType != 0;
    // A split beam, meaning a nonzero beam type, uses angles, so only samples that have both power
    // and angle are searched.
    const int count = split ? std::min(m_ping.PowerCount, m_ping.AngleCount) : m_ping.PowerCount;

    TSPingParameters p;
    p.FirstRange = surface;
    p.WindowEnd = surface + count * d;
    p.SampleDistance = d;
    p.PulseDuration = m_params.PulseLength;
    // Targets weaker than the colour scale's selector-2 value are not reported.
    p.MinimumTS = m_colorScale.GetValueBySelector(2);
    p.SurfaceReference = surface;
    p.BottomDepth = found ? m_bottomDepth.load(std::memory_order_relaxed) : 0.0;
    p.SplitBeam = split;
    p.AlongSensitivity = m_sensitivityAlong;
    p.AthwartSensitivity = m_sensitivityAthwart;
    p.AlongOffset = m_offsetAlong;
    p.AthwartOffset = m_offsetAthwart;
    p.AlongBeamWidth = m_beamWidthAlong;
    p.AthwartBeamWidth = m_beamWidthAthwart;
    m_detectionResult = m_tsDetection.Detect(ts, split ? m_ping.Angles.data() : nullptr, count, p, m_singleTargets);
    m_detected = true;

    // Telegrams and hand-overs happen only for models with the lobe interface. The hand-over also
    // needs the link flag on and a hand-over object set.
    if (!ModelRow(application.GetModel()).hasLobeInterface)
        return;
    m_roles.EchoTraceTelegrams->SendTelegram(GetChannelId(), m_ping.PingTime, m_singleTargets);
    if (!m_linkFlag.load() || !m_handOver)
        return;
    SCalibrationChannelValues v;
    v.Frequency = m_frequency;
    v.Power = m_params.TransmitPower;
    v.BeamWidthAlong = m_beamWidthAlong;
    v.BeamWidthAthwart = m_beamWidthAthwart;
    v.BeamType = m_beamType;
    v.Gain = m_params.Gain;
    v.TwoWayBeamAngle = m_params.TwoWayBeamAngle;
    v.SensitivityAlong = m_sensitivityAlong;
    v.SensitivityAthwart = m_sensitivityAthwart;
    v.OffsetAlong = m_offsetAlong;
    v.OffsetAthwart = m_offsetAthwart;
    v.PulseLength = m_params.PulseLength;
    v.SampleDistance = d;
    v.MinimumTS = p.MinimumTS;
    v.Detection = m_tsDetection.GetSettings();
    v.Absorption = m_params.Absorption;
    handOver = m_handOver->HandOver(*this, v, m_parametersPending, m_singleTargets, m_ping.PingTime);
    // The pending mark is cleared only once the parameters went out. A failed send retries on the
    // next ping.
    if (handOver.parametersSent)
        m_parametersPending = false;
    if (handOver.linkOff)
        m_linkFlag.store(false);
}

// ---- Ranges ---------------------------------------------------------------

int CChannel::RangeToSample(double range, double distance) const
{
    // A distance of zero, negative or NaN takes the channel's own; the lock is taken only then. If
    // that is also unusable, the result is 0. Otherwise: range 10 m at 0.19 m gives round(52.6) =
    // 53.
    double d = distance;
    if (!(d > 0.0)) {
        Lock lock(m_lock);
        d = m_params.SampleDistance;
    }
    if (!(d > 0.0))
        return 0;
    return rawpower::ClampToInt(Round(range / d));
}

double CChannel::SampleToRange(int index, double distance) const
{
    // Unlike RangeToSample, there is no guard: an unusable channel distance is multiplied in as it
    // is.
    double d = distance;
    if (!(d > 0.0)) {
        Lock lock(m_lock);
        d = m_params.SampleDistance;
    }
    return index * d;
}

void CChannel::RequestRange(double range)
{
    Lock lock(m_lock);
    RequestRangeLocked(range);
}

// Keeps the largest count asked during the ping; AddPing resets it to 0. At d = 0.2 m, asking 150
// m gives 750 samples, and a later 100 m ask leaves 750. Channels at or below 30 kHz are capped at
// the model's range limit when one is set.
void CChannel::RequestRangeLocked(double range)
{
    double r = range;
    const double limit = ModelRow(m_roles.Application->GetModel()).lowFrequencyRangeLimit;
    if (m_frequency <= 30000.0 && limit > 0.0)
        r = std::min(range, limit);
    const double d = m_params.SampleDistance;
    if (!(d > 0.0))
        return;
    const std::int64_t s = std::clamp<std::int64_t>(Round(r / d), 0, kMaxSamples);
    m_requested = std::max(m_requested, static_cast<int>(s));
}

int CChannel::ComputeSampleCount(double distance, bool* recordTaken, int* recordStart)
{
    IChannelApplication& application = *m_roles.Application;
    double fixedTime = 0.0;
    // Application and water-model values are read before the channel lock is taken.
    const bool fixedRange = application.GetFixedRangeTime(fixedTime);
    const double soundVelocity = fixedRange ? m_roles.WaterModel->GetSoundVelocity() : 0.0;

    Lock lock(m_lock);
    const double d = m_params.SampleDistance;
    const double given = distance > 0.0 ? distance : d;
    auto toSample = [](double r, double dist) -> std::int64_t { return dist > 0.0 ? Round(r / dist) : 0; };
    std::int64_t count = 0;
    if (fixedRange) {
        // The fixed time and sound velocity give a range that also becomes the detector's maximum
        // depth. 0.2 s at 1500 m/s gives 1.9 × 0.2 × 750 = 285 m, or 1425 samples at 0.2 m.
        const double r = 1.9 * fixedTime * soundVelocity * 0.5;
        if (m_detector)
            m_detector->SetMaximumDepth(r);
        count = toSample(r, given);
    } else {
        // The units size the next ping on the trigger thread while the
        // ping-data thread handles this one: right after its AddPing its
        // readers have not asked yet and its bottom is not processed, and a
        // ping sized from that alone would end above the bottom. So the
        // range asked over this ping and the one before counts (a shorter
        // one takes a ping longer), and the last bottom processed.
        if (!ModelRow(application.GetModel()).runsWideBandUnits) {
            const double range = std::max(m_requested * d, m_previousRange);
            // Rounds half up into samples of the given distance.
            count = (range > 0.0 && given > 0.0) ? Trunc(range / given + 0.5) : 0;
        } else {
            count = std::max(m_previousRequested.load(std::memory_order_relaxed), 0);
        }
        if (m_bottomProcessed && m_detector) {
            // Once ProcessPingLocked has run, the ping reaches at least the detector's next range
            // after a hit, or its maximum depth after a miss.
            const double r = m_found ? m_nextRange : m_detector->GetMaximumDepth();
            count = std::max(count, toSample(r, d));
        }
    }
    const double limit = ModelRow(application.GetModel()).lowFrequencyRangeLimit;
    if (m_frequency <= 30000.0 && limit > 0.0)
        count = std::min(count, toSample(limit, d));
    const std::int64_t draughtSamples = toSample(m_params.Draught(), d);
    // The samples covering the draught are taken off both the count and the record start, clamped
    // at zero. A 5 m draught at 0.2 m removes 25 samples.
    count -= draughtSamples;
    count = std::clamp<std::int64_t>(count, 0, kMaxSamples);
    if (recordTaken)
        *recordTaken = m_recordTaken;
    if (recordStart)
        *recordStart = static_cast<int>(std::max<std::int64_t>(m_recordStart - draughtSamples, 0));
    return static_cast<int>(count);
}

// ---- Outputs --------------------------------------------------------------

void CChannel::GetChannelParameters(ParameterCopy& out) const
{
    Lock lock(m_lock);
    out.Parameters = m_params;
    out.Frequency = m_frequency;
    std::copy_n(m_ping.Motion, 6, out.Motion);
    std::copy_n(m_ping.Header, 8, out.Header);
    // Only the samples of the last ping are copied, PowerCount and AngleCount words.
    out.Power.assign(m_ping.Power.begin(), m_ping.Power.begin() + m_ping.PowerCount);
    out.Angles.assign(m_ping.Angles.begin(), m_ping.Angles.begin() + m_ping.AngleCount);
}

void CChannel::GetPingMotion(double (&out)[6]) const
{
    Lock lock(m_lock);
    std::copy_n(m_ping.Motion, 6, out);
}

void CChannel::GetTraceBuffers(TraceCopy& out) const
{
    Lock lock(m_lock);
    const auto n = static_cast<std::size_t>(m_ping.TraceCount);
    out.First.assign(m_ping.Trace1.begin(), m_ping.Trace1.begin() + static_cast<std::ptrdiff_t>(n));
    out.Second.assign(m_ping.Trace2.begin(), m_ping.Trace2.begin() + static_cast<std::ptrdiff_t>(n));
    out.Third.assign(m_ping.Trace3.begin(), m_ping.Trace3.begin() + static_cast<std::ptrdiff_t>(n));
    out.Value = m_ping.TraceFloat;
    // Turns the trace time step into a one-way distance: 0.0001 s at 1500 m/s gives 0.075 m.
    out.SampleDistance = m_ping.TraceDouble * m_soundVelocity.load(std::memory_order_relaxed) * 0.5;
}

// The first two arguments are not used. The mode and text are kept even without a detector, for
// the display getters.
void CChannel::SetBottomDetectorMode(int, const std::string&, int mode, const std::string& text)
{
    Lock lock(m_lock);
    m_displayMode = mode;
    m_displayText = text;
    if (m_detector)
        m_detector->SetDisplayMode(mode, text);
}

int CChannel::GetDisplayMode() const
{
    Lock lock(m_lock);
    return m_displayMode;
}

std::string CChannel::GetDisplayText() const
{
    Lock lock(m_lock);
    return m_displayText;
}

ChannelParameters CChannel::GetParameters() const
{
    Lock lock(m_lock);
    return m_params;
}

ChannelParameters CChannel::GetNextParameters() const
{
    Lock lock(m_lock);
    return m_pendingSet ? m_pending : m_params;
}

CChannel::StatusValues CChannel::GetStatusValues() const
{
    Lock lock(m_lock);
    StatusValues v;
    // The settings in force from the next ping: a change made in a dialog
    // shows as soon as it is told, not a ping later.
    const ChannelParameters& p = m_pendingSet ? m_pending : m_params;
    v.Draught = p.Draught();
    v.Power = p.TransmitPower;
    v.PulseLength = p.PulseLength;
    // Without a detector, the limits come from the layout that SerializeBottomDetector loaded.
    const IBottomDetector::Limits limits =
        m_detector ? m_detector->GetLimits()
                   : IBottomDetector::Limits{m_bottomLayout[1], m_bottomLayout[0], m_bottomLayout[2]};
    v.MinimumDepth = limits.minimumDepth;
    v.MaximumDepth = limits.maximumDepth;
    v.BackStep = limits.backstep;
    v.TvgType = m_statusTvgType;
    return v;
}

void CChannel::GetPingCounters(std::uint32_t& low, std::uint32_t& high) const
{
    Lock lock(m_lock);
    // The ping time is split into its low and high 32 bits.
    low = static_cast<std::uint32_t>(m_ping.PingTime);
    high = static_cast<std::uint32_t>(m_ping.PingTime >> 32);
}

std::uint64_t CChannel::GetPingTime() const
{
    Lock lock(m_lock);
    return m_ping.PingTime;
}

bool CChannel::GetCorrectedBottomDepth(double& depth) const
{
    Lock lock(m_lock);
    depth = m_correctedDepth;
    // The depth is always written. The return value tells whether it came from a real sound-speed
    // profile.
    return m_realSvp;
}

double CChannel::GetBottomLevelValue() const
{
    Lock lock(m_lock);
    return m_found ? m_bottomLevel : 0.0;
}

double CChannel::GetLastPingValue() const
{
    Lock lock(m_lock);
    // The heave averaged by UpdateMotionLocked, or the input's own word when timing is off.
    return m_ping.Motion[5];
}

void CChannel::GetStatusWords(std::uint32_t out[8]) const
{
    Lock lock(m_lock);
    std::copy_n(m_ping.Header, 8, out);
}

void CChannel::GetStatusWords12(std::uint32_t out[12]) const
{
    Lock lock(m_lock);
    // Copies the bytes of m_ping.Motion as they lie. The caller's twelve words must hold sizeof
    // m_ping.Motion bytes.
    std::memcpy(out, m_ping.Motion, sizeof m_ping.Motion);
}

void CChannel::GetStatusRecord17(AdDiagnostics& out) const
{
    Lock lock(m_lock);
    out = m_ping.Diagnostics;
}

void CChannel::GetStatusRecord9(AdValues& out) const
{
    Lock lock(m_lock);
    out = m_ping.Values;
}

double CChannel::GetNoiseLevel() const
{
    Lock lock(m_lock);
    return m_noise;
}

// Takes effect at the next AddPing, where the threshold is derived.
void CChannel::SetNoiseThresholdSwitch(bool on, double marginDb)
{
    Lock lock(m_lock);
    m_noiseSwitch = on;
    m_noiseMargin = marginDb;
}

int CChannel::GetSampleCount() const
{
    Lock lock(m_lock);
    return m_ping.PowerCount;
}

double CChannel::GetTsConstant() const
{
    Lock lock(m_lock);
    return m_tsConstant;
}

double CChannel::GetSvConstant() const
{
    Lock lock(m_lock);
    return m_svConstant;
}

double CChannel::GetPointConstant() const
{
    Lock lock(m_lock);
    return m_pointConstant;
}

// ---- Slope ----------------------------------------------------------------

bool CChannel::GetSlopeAngle(double& degrees) const
{
    Lock lock(m_lock);
    // Zeroed first, so a false return, with or without a tracker, leaves 0.
    degrees = 0.0;
    return m_slope && m_slope->GetSlopeAngle(degrees);
}

bool CChannel::GetSlopeHistoryValue(int placesBack, double& value) const
{
    Lock lock(m_lock);
    return m_slope && m_slope->GetHistoryValue(placesBack, value);
}

double CChannel::GetSlopeDistance(int a, int b) const
{
    Lock lock(m_lock);
    return m_slope ? m_slope->GetDistance(a, b) : 0.0;
}

int CChannel::GetSlopeHalfPointCount() const
{
    Lock lock(m_lock);
    return m_slope ? m_slope->GetHalfPointCount() : 0;
}

void CChannel::UpdateSlopeValidity(bool valid)
{
    Lock lock(m_lock);
    if (m_slope)
        m_slope->UpdateValidity(valid);
}

bool CChannel::IsSlopeValid() const
{
    Lock lock(m_lock);
    return m_slope && m_slope->IsValid();
}

void CChannel::SetSlopeHistorySize(int columns)
{
    Lock lock(m_lock);
    if (m_slope)
        m_slope->SetHistorySize(columns);
}

bool CChannel::IsSlopeEnabled() const
{
    Lock lock(m_lock);
    return m_slope && m_slope->IsEnabled();
}

bool CChannel::EditSlopeSettings()
{
    // The dialog runs modally on the user-interface thread: not under the
    // channel lock, which the ping-data thread needs meanwhile; the tracker
    // applies the dialog's values under a lock of its own. The channel may be
    // deleted in the dialog's nested loop: nothing of it is touched after.
    ISlopeTracker* slope;
    {
        Lock lock(m_lock);
        slope = m_slope.get();
    }
    return slope && slope->EditSettings();
}

// ---- Colour scale and echogram document values ------------------------------

double CChannel::GetValueBySelector(int selector) const
{
    Lock lock(m_lock);
    return m_colorScale.GetValueBySelector(selector);
}

void CChannel::SetValueBySelector(int selector, double levelDb)
{
    Lock lock(m_lock);
    m_colorScale.SetValueBySelector(selector, levelDb);
}

int CChannel::GetColorIndex(double valueDb, int selector) const
{
    Lock lock(m_lock);
    return m_colorScale.GetColorIndex(valueDb, selector);
}

void CChannel::GetColorScale(CColorScaleSettings& scale) const
{
    Lock lock(m_lock);
    scale = m_colorScale;
}

void CChannel::SetLimit40Log(bool on)
{
    Lock lock(m_lock);
    m_colorScale.SetLimit40Log(on);
}

// Returns 0 when there are no dialogs, when the owner was deleted during the dialog, or when the
// dialog returns -1. It returns 1 otherwise, including on cancel. Values are copied out and back
// under the lock, while the dialog itself runs without it.
int CChannel::OnColorScale()
{
    IColorScaleDialogs* dialogs = m_roles.Dialogs->GetColorScaleDialogs();
    if (!dialogs)
        return 0;
    ColorScaleDialogValues v;
    {
        Lock lock(m_lock);
        v = m_colorScale.MakeDialogValues(ColorScaleDialogOf(m_roles.Application->GetModel()));
    }
    // The pings go on while the dialog runs; its nested loop may delete the
    // sounder and this channel with it, whose record then ends the dialog.
    CModalSession session(m_colorScale.DialogSlot());
    const int result = dialogs->RunColorScale(v, session.Opened());
    if (session.OwnerGone() || result == -1)
        return 0;
    // Only OK applies the edited values; any other result discards them.
    if (result == IDOK) {
        Lock lock(m_lock);
        m_colorScale.TakeDialogValues(v);
    }
    return 1;
}

void CChannel::SetEchogramInfo(bool sidescan, bool publish, const std::string& partner, bool slantCorrection)
{
    Lock lock(m_lock);
    m_sidescan = sidescan;
    m_publish = publish;
    m_partner = partner;
    m_slantCorrection = slantCorrection;
}

std::string CChannel::GetSecondName() const
{
    Lock lock(m_lock);
    // The partner name is given only for a published sidescan echogram; otherwise the result is
    // empty.
    return m_sidescan && m_publish ? m_partner : std::string();
}

void CChannel::SetEchogramValue(double v)
{
    Lock lock(m_lock);
    m_echogramValue = v;
}

double CChannel::GetEchogramValue() const
{
    Lock lock(m_lock);
    return m_echogramValue;
}

void CChannel::AccumulateFlag(int flag)
{
    Lock lock(m_lock);
    // The first call after bottom processing starts a fresh set, and later calls OR their bits in.
    if (m_accumulateCalls++ == 0)
        m_accumulated = 0;
    m_accumulated |= flag;
}

int CChannel::GetAccumulatedFlag() const
{
    Lock lock(m_lock);
    return m_accumulated;
}

void CChannel::SetFirstEchogramType(int type)
{
    bool changed = false;
    {
        Lock lock(m_lock);
        // Only the first call of each ping counts; AddPing clears m_firstTypeSet.
        if (m_firstTypeSet)
            return;
        m_firstType = type;
        m_firstTypeSet = true;
        changed = type != m_statusTvgType;
        m_statusTvgType = type;
    }
    // The status window shows it as the channel's TVG: it is told when the
    // first ping makes it known and when the echogram's type changes.
    if (changed)
        PostMessage(GetMainWindow(), app::WM_ES_UPDATECHANNELSTATUS, 0, 0);
}

int CChannel::GetFirstEchogramType() const
{
    Lock lock(m_lock);
    return m_firstType;
}

void CChannel::SetEchogramStartRange(double r)
{
    Lock lock(m_lock);
    m_echogramStart = r;
}

void CChannel::SetEchogramStopRange(double r)
{
    Lock lock(m_lock);
    m_echogramStop = r;
}

void CChannel::SetEchogramMode(int mode)
{
    Lock lock(m_lock);
    m_echogramMode = mode;
}

// Returns the mode stored by SetEchogramMode.
int CChannel::GetEchogramSide() const
{
    Lock lock(m_lock);
    return m_echogramMode;
}
