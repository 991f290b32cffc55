// Echogram assembly, ping record, scope traces and the level-step finder of
// CChannel: everything a reader fetches of the current ping.
#include "engine/Channel.h"

#include "engine/EchogramColumn.h"
#include "engine/RawPower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using rawpower::kNoEcho;
using rawpower::Round;
using rawpower::Trunc;

namespace {

// Builds the text handed to FatalError for a reference no case handles. The buffer holds the fixed
// words and any int, so the text is never cut short.
std::string UnknownTypeText(int reference)
{
    char text[64];
    std::snprintf(text, sizeof text, "Unknown Echogram Type (%d)", reference);
    return text;
}

}  // namespace

// Takes no lock of its own, so callers hold m_lock. It is the depth span of the current ping: for
// example, 2000 samples at 0.05 m each give 100 m.
double CChannel::PingRangeLocked() const
{
    return m_ping.PowerCount * m_params.SampleDistance;
}

// The samples are filled under m_lock, but any depth report the bottom step produced is delivered
// only after the lock is released. Whatever receives the report therefore never runs with the
// channel locked.
bool CChannel::GetPingSamples(std::int16_t* out, int n, double length, double start, int echogramType, int reference)
{
    std::optional<DepthReport> report;
    bool produced;
    {
        Lock lock(m_lock);
        produced = GetPingSamplesLocked(out, n, length, start, echogramType, reference, report);
    }
    if (report)
        DeliverDepth(*report);
    return produced;
}

bool CChannel::GetPingSamplesLocked(std::int16_t* out, int n, double length, double start, int echogramType,
                                    int reference, std::optional<DepthReport>& report)
{
    // A null buffer or a non-positive count writes nothing and yields false.
    if (!out || n <= 0)
        return false;
    const double d = m_params.SampleDistance;
    IChannelApplication& application = *m_roles.Application;
    switch (reference) {
    case FromTransducer:
    case FromTransducer2: {
        // The window's far end is requested before the echogram is fetched.
        RequestRangeLocked(start + length);
        const std::int16_t* src = EchogramLocked(echogramType);
        echogram::ResampleColumn(src, m_ping.PowerCount, d, start, length, out, n);
        return true;
    }
    case FromBottom: {
        // Bottom-referenced columns need a detected bottom. Without one, the whole output is
        // kNoEcho and false is returned.
        const bool found = ProcessPingLocked(report);
        if (!found) {
            std::fill_n(out, n, kNoEcho);
            return false;
        }
        const double bottom = m_bottomDepth.load(std::memory_order_relaxed);
        RequestRangeLocked(bottom - start + length);
        const std::int16_t* src = EchogramLocked(echogramType);
        // b is the bottom measured from the transducer: the bottom depth minus the draught, the
        // ping's Motion[5] and the application's depth offset. For example, 50 - 5 - 0.5 - 0 gives
        // 44.5, so start 10 puts the window's top at 34.5 m. A b at or below zero gives an empty
        // column but still returns true.
        const double b = bottom - m_params.Draught() - m_ping.Motion[5] - application.GetDepthOffset();
        if (b > 0.0)
            echogram::ResampleColumn(src, m_ping.PowerCount, d, b - start, length, out, n);
        else
            std::fill_n(out, n, kNoEcho);
        return true;
    }
    case External: {
        // The whole output is cleared first, so when n exceeds kMaxExternalSamples the pixels past
        // m stay kNoEcho. The negated tests also reject NaN.
        const int m = std::min(n, kMaxExternalSamples);
        std::fill_n(out, n, kNoEcho);
        RequestRangeLocked(start + length);
        if (!(length > 0.0) || !(d > 0.001))
            return false;
        const std::int16_t* src = EchogramLocked(echogramType);
        // The slant offset is asked for only when slant correction is on. Only a positive h
        // selects the slant resampling.
        const double h = m_slantCorrection ? m_roles.ExternalDepth->GetSlantOffset(m_sourceName) : 0.0;
        if (h > 0.0)
            echogram::ResampleSlant(src, m_ping.PowerCount, d, start, length, h, out, m);
        else
            echogram::ResampleColumn(src, m_ping.PowerCount, d, start, length, out, m);
        return true;
    }
    default:
        std::fill_n(out, n, kNoEcho);
        return false;
    }
}

bool CChannel::CopyPingSamples(SColumnSamples& copy, int n, double length, double start, int echogramType,
                               int reference)
{
    std::optional<DepthReport> report;
    bool produced;
    {
        Lock lock(m_lock);
        produced = CopyPingSamplesLocked(copy, n, length, start, echogramType, reference, report);
    }
    if (report)
        DeliverDepth(*report);
    return produced;
}

// The same cases as GetPingSamplesLocked, with the resampling left to the
// copy: the whole ping is copied, so the pixels are the same whatever the
// window.
bool CChannel::CopyPingSamplesLocked(SColumnSamples& copy, int n, double length, double start, int echogramType,
                                     int reference, std::optional<DepthReport>& report)
{
    // The copy is reset before anything else, so every false return leaves it Empty with no
    // samples.
    copy.kind = SColumnSamples::Kind::Empty;
    copy.samples.clear();
    copy.reach = 0;
    if (n <= 0)
        return false;
    const double d = m_params.SampleDistance;
    IChannelApplication& application = *m_roles.Application;
    // Copies the whole ping and the window geometry so the copy can resample later; reach is the
    // number of output pixels. A negative count or a null echogram leaves samples empty.
    auto take = [&](SColumnSamples::Kind kind, double from, int reach) {
        const std::int16_t* src = EchogramLocked(echogramType);
        const int count = std::max(0, m_ping.PowerCount);
        copy.samples.assign(src, src + (src ? count : 0));
        copy.kind = kind;
        copy.d = d;
        copy.start = from;
        copy.length = length;
        copy.reach = reach;
    };
    switch (reference) {
    case FromTransducer:
    case FromTransducer2:
        RequestRangeLocked(start + length);
        take(SColumnSamples::Kind::Column, start, n);
        return true;
    case FromBottom: {
        if (!ProcessPingLocked(report))
            return false;
        const double bottom = m_bottomDepth.load(std::memory_order_relaxed);
        RequestRangeLocked(bottom - start + length);
        const double b = bottom - m_params.Draught() - m_ping.Motion[5] - application.GetDepthOffset();
        // When b is not positive, the echogram is still built, as in GetPingSamplesLocked, but the
        // copy stays Empty while true is returned.
        if (b > 0.0)
            take(SColumnSamples::Kind::Column, b - start, n);
        else
            EchogramLocked(echogramType);
        return true;
    }
    case External: {
        RequestRangeLocked(start + length);
        if (!(length > 0.0) || !(d > 0.001))
            return false;
        const double h = m_slantCorrection ? m_roles.ExternalDepth->GetSlantOffset(m_sourceName) : 0.0;
        // h is stored after take, and Kind::Slant is chosen only for a positive h.
        take(h > 0.0 ? SColumnSamples::Kind::Slant : SColumnSamples::Kind::Column, start,
             std::min(n, kMaxExternalSamples));
        copy.h = h;
        return true;
    }
    default:
        return false;
    }
}

// For FromBottom, start is a height above the bottom, turned into a depth: bottom 60 and start 5
// give 55. With no bottom found, or a bottom not above zero, the result is 0. Every other
// reference returns start unchanged.
double CChannel::WindowStartLocked(double start, int reference) const
{
    if (reference == FromBottom) {
        const double bottom = m_found ? m_bottomDepth.load(std::memory_order_relaxed) : 0.0;
        return bottom > 0.0 ? bottom - start : 0.0;
    }
    return start;
}

void CChannel::GetPingRecord(ChannelPingRecord& out, double start, int reference)
{
    // Only the three transducer and bottom references are accepted here; External and unknown
    // values raise FatalError and yield an empty record.
    if (reference != FromTransducer && reference != FromBottom && reference != FromTransducer2) {
        m_roles.Application->FatalError("Channel", __LINE__, UnknownTypeText(reference));
        out = ChannelPingRecord{};
        return;
    }
    Lock lock(m_lock);
    out = m_ping.Record;
    m_recordTaken = true;
    const double windowStart = WindowStartLocked(start, reference);
    RequestRangeLocked(windowStart + 100.0);
    const double d = m_params.SampleDistance;
    // The record's first sample index: a window start of 25 m at d = 0.1 gives 250. A non-positive
    // d gives 0.
    m_recordStart = d > 0.0 ? rawpower::ClampToInt(Round(windowStart / d)) : 0;
}

void CChannel::AddEchogramSamples(std::int16_t* out, int n, double start, int echogramType, int reference)
{
    if (!out || n <= 0)
        return;
    if (reference != FromTransducer && reference != FromBottom && reference != FromTransducer2) {
        m_roles.Application->FatalError("Channel", __LINE__, UnknownTypeText(reference));
        std::fill_n(out, n, kNoEcho);
        return;
    }
    Lock lock(m_lock);
    const double d = m_params.SampleDistance;
    const double windowStart = WindowStartLocked(start, reference);
    RequestRangeLocked(windowStart + n * d);
    const std::int16_t* src = EchogramLocked(echogramType);
    // Window start 12.34 m at d = 0.1 rounds to sample 123. Indexes outside 0..PowerCount-1 read
    // as kNoEcho.
    const std::int64_t first = d > 0.0 ? Round(windowStart / d) : 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t k = first + i;
        out[i] = (k >= 0 && k < m_ping.PowerCount) ? src[k] : kNoEcho;
    }
}

// Unlike AddEchogramSamples, the reference is not checked: any value but FromBottom uses start as
// it stands. Samples come from m_firstType and are scaled to dB, with kNoEchoDb outside the ping.
void CChannel::AddReplaySamples(double* out, int n, double start, int reference)
{
    if (!out || n <= 0)
        return;
    Lock lock(m_lock);
    const double d = m_params.SampleDistance;
    const double windowStart = WindowStartLocked(start, reference);
    RequestRangeLocked(windowStart + n * d);
    const std::int16_t* src = EchogramLocked(m_firstType);
    const std::int64_t first = d > 0.0 ? Round(windowStart / d) : 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t k = first + i;
        out[i] = (k >= 0 && k < m_ping.PowerCount) ? src[k] * rawpower::kDbPerUnit : rawpower::kNoEchoDb;
    }
}

// No range request and no echogram are made. Angles past AngleCount, or before the first sample,
// read as 0.
void CChannel::AddEchogramAngles(std::uint16_t* out, int n, double start, int reference)
{
    if (!out || n <= 0)
        return;
    Lock lock(m_lock);
    const double d = m_params.SampleDistance;
    const double windowStart = WindowStartLocked(start, reference);
    const std::int64_t first = d > 0.0 ? Round(windowStart / d) : 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t k = first + i;
        out[i] = (k >= 0 && k < m_ping.AngleCount) ? m_ping.Angles[static_cast<std::size_t>(k)] : std::uint16_t{0};
    }
}

void CChannel::UpdateDocument(IEchoIntegrator& integrator)
{
    std::optional<DepthReport> report;
    {
        Lock lock(m_lock);
        // The Sv echogram is fetched before ProcessPingLocked, and the bottom it leaves is what
        // the integrator receives.
        const std::int16_t* sv = EchogramLocked(Sv);
        ProcessPingLocked(report);
        // The last argument is 1500 times the pulse length, but at least 3: a 1 ms pulse gives 3,
        // a 4 ms pulse gives 6.
        integrator.IntegrateLayers(sv, m_ping.PowerCount, m_bottomDepth.load(std::memory_order_relaxed),
                                   m_params.SampleDistance, m_params.Draught(),
                                   std::max(1500.0 * m_params.PulseLength, 3.0));
    }
    if (report)
        DeliverDepth(*report);
}

double CChannel::FindLevelStep(double milliseconds)
{
    Lock lock(m_lock);
    const double si = m_params.SampleInterval;
    if (!(si > 0.0))
        return 0.0;
    // The window in samples: 5 ms at a 0.0001 s interval gives 50. Widths below 1 or above
    // kMaxSamples return 0.
    const std::int64_t w = Trunc(milliseconds / 1000.0 / si);
    if (w < 1 || w > kMaxSamples)
        return 0.0;
    return echogram::FindLevelStep(m_ping.Power.data(), m_ping.PowerCount, static_cast<int>(w));
}

double CChannel::GetTraceRate()
{
    // The counter is read from the input, which takes its own lock, before m_lock is taken.
    const std::uint32_t now = m_input.GetTraceCounter();
    Lock lock(m_lock);
    if (m_ping.TraceCount <= 2)
        return 0.0;
    // A unit hands a ping's traces before the ping is added: once it is,
    // the growth is the one from the ping before to this one.
    std::uint32_t growth = now - m_traceCounterAtPing;
    if (growth == 0 && m_tracedPings >= 2)
        growth = m_traceCounterAtPing - m_traceCounterBefore;
    // The subtraction is unsigned, so a counter that wraps still gives the right growth. A
    // difference above 0x7fffffff counts as running backwards and yields 0. For example, growth
    // 250 with TraceFloat 500 gives 2.0.
    if (growth == 0 || growth > 0x7fffffffu)
        return 0.0;
    return m_ping.TraceFloat / static_cast<double>(growth);
}

// The traces of a wide-band unit come as values in dB per sample; the
// variants differ in how a value is shown: as it stands, as linear power, as
// a 16-bit raw power word, as the power sum of both traces, or as the phase
// angle between them.
int CChannel::GetScopeTrace(TraceKind kind, int which, double* out, int maxCount, double start, double stop,
                            double& sampleDistance)
{
    Lock lock(m_lock);
    const double sv = m_soundVelocity.load(std::memory_order_relaxed);
    // td is the trace's sample distance: TraceDouble times half the sound velocity. For example,
    // 1e-5 s at 1500 m/s gives 0.0075 m. It is handed back even when no samples are written.
    const double td = m_ping.TraceDouble * sv * 0.5;
    sampleDistance = td;
    if (!out || maxCount <= 0 || !(td > 0.0) || m_ping.TraceCount <= 0)
        return 0;
    const std::int64_t first = std::clamp<std::int64_t>(Round(start / td), 0, m_ping.TraceCount);
    // Both ends are clamped to the trace, last is never before first, and count never exceeds
    // maxCount.
    const std::int64_t last = std::clamp<std::int64_t>(Round(stop / td), first, m_ping.TraceCount);
    const int count = static_cast<int>(std::min<std::int64_t>(last - first, maxCount));
    // which == 2 makes the second trace the one shown. Combined uses both traces, and Angle always
    // takes Trace2 over Trace1 whatever which is.
    const std::vector<double>& a = which == 2 ? m_ping.Trace2 : m_ping.Trace1;
    const std::vector<double>& b = which == 2 ? m_ping.Trace1 : m_ping.Trace2;
    auto packed = [](double v) { return rawpower::Saturate16(Trunc(v)) * rawpower::kDbPerUnit; };
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(first + i);
        switch (kind) {
        case TraceKind::Float:
            out[i] = a[k];
            break;
        case TraceKind::Linear:
            out[i] = std::pow(10.0, a[k] / 10.0);
            break;
        case TraceKind::Packed:
            out[i] = packed(a[k]);
            break;
        case TraceKind::Combined:
            out[i] = std::pow(10.0, packed(a[k]) / 10.0) + std::pow(10.0, packed(b[k]) / 10.0);
            break;
        case TraceKind::Angle:
            out[i] = std::atan2(m_ping.Trace2[k], m_ping.Trace1[k]);
            break;
        }
    }
    return count;
}

double CChannel::GetTraceStartTime()
{
    // The water model's velocity is read before m_lock is taken.
    const double envSv = m_roles.WaterModel->GetSoundVelocity();
    Lock lock(m_lock);
    const double td = m_ping.TraceDouble * m_soundVelocity.load(std::memory_order_relaxed) * 0.5;
    // Turns the trace distance back into a time at the environment's velocity: 0.0075 m at 1500
    // m/s gives 1e-5 s. A non-positive velocity gives 0.
    return envSv > 0.0 ? td / (envSv * 0.5) : 0.0;
}
