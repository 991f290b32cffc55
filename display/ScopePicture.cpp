/*
 * Draws an A-scope, one echo column shown as horizontal bars centred on a vertical line, into an
 * 8-bit palette bitmap, and supplies the arithmetic for the scope's axes, trace positions, bottom
 * candidates and info lines. A column and a colour scale go through ComputeRows into one SRow per
 * pane row, which DrawAScope paints over the bitmap and UpdateAScope compares with the rows last
 * shown so it repaints only the rows that changed. Every ComputeRows call updates the per-row
 * colour memory (m_rowColours) that the ping filter reads, so each call counts as a column seen.
 * FitRows should follow the pane's height so the memory covers every row drawn.
 */
#include "display/ScopePicture.h"

#include "engine/AngleWord.h"
#include "engine/RawPower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Palette index of the centre line and of the bottom line.
constexpr BYTE kLineIndex = 79;

// Saturates to the int range, so a huge or negative 64-bit result becomes INT_MAX or INT_MIN
// rather than wrapping.
int ClampToInt(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Output longer than 63 characters is cut off by snprintf.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Every row's memory starts non-zero, so the ping filter does not hold back echoes in the first
// column drawn.
CScopePicture::CScopePicture() : m_rowColours(kMinimumRows, 1) {}

void CScopePicture::FitRows(int height)
{
    // The memory follows the pane's height, as the echogram's column does;
    // it never shrinks, so a pane made lower and higher again keeps its rows.
    if (height > GetRowCount())
        m_rowColours.resize(static_cast<std::size_t>(height), 1);
}

// Returns -1 when the scale span m is not positive and finite or v is not finite. v is held within
// 0 to m-1, so a bar stays 5 pixels inside each edge; for example width 110, m 100 and v 50 give
// 50*100/200 = 25.
int CScopePicture::HalfBar(double v, double m, int width)
{
    if (!(m > 0.0) || !std::isfinite(m) || !std::isfinite(v))
        return -1;
    v = std::max(v, 0.0);
    if (v >= m)
        v = std::max(m - 1.0, 0.0);
    const double half = v * (width - 10) / (2.0 * m);
    return std::max(0, ClampToInt(rawpower::Trunc(half)));
}

bool CScopePicture::ComputeRows(int width, int height, const SColumn& column, const CColorScaleSettings& scale,
                                std::vector<SRow>& out)
{
    // Rows past the memory, row 0 and rows with no echo stay empty SRows.
    out.assign(static_cast<std::size_t>(height), SRow{});
    // The start levels looked up once, not for every row.
    const double start1 = scale.GetValueBySelector(column.echogramType);
    const double start3 = scale.GetValueBySelector(3);
    const double t1 = start1 / rawpower::kDbPerUnit;
    const double t3 = start3 / rawpower::kDbPerUnit;
    // The bar scale spans 11 colour intervals, in raw units.
    const double m = 11.0 * scale.GetInterval() / rawpower::kDbPerUnit;
    const int rows = std::min(height, GetRowCount());
    const int delivered = column.values ? column.delivered : 0;
    bool heldBack = false;
    // Runs from the deepest row up to row 1; row 0 is never a bar and its memory is never changed.
    for (int i = rows - 1; i >= 1; --i) {
        // Rows beyond the samples delivered count as no echo.
        const std::int16_t raw = i < delivered ? column.values[i] : rawpower::kNoEcho;
        const double db = raw * rawpower::kDbPerUnit;
        int colour = 0;
        double v = 0.0;
        // At and below a substituted bottom, the threshold of selector 3 is used instead of the
        // echogram type's.
        if (column.bottomSubstituted && i >= column.bottomRow) {
            colour = scale.Level(db, start3);
            v = raw - t3;
        } else {
            colour = scale.Level(db, start1);
            v = raw - t1;
        }
        BYTE& memory = m_rowColours[static_cast<std::size_t>(i)];
        // With the ping filter on, an echo is drawn only when the same row had a colour in the
        // previous column; otherwise it is held back.
        if (colour > 0 && (memory != 0 || !column.pingFilter)) {
            const int half = HalfBar(v, m, width);
            if (half >= 0) {
                // Sidescan columns are drawn upside down.
                const int row = column.sidescan ? height - 1 - i : i;
                const int from = std::max(0, width / 2 - half);
                const int to = std::min(width, width / 2 + half);
                if (to > from)
                    out[static_cast<std::size_t>(row)] = {from, to, static_cast<BYTE>(colour + kLevelBase), false};
            }
        } else if (colour > 0) {
            heldBack = true;
        }
        // The memory takes this column's colour whether or not the echo was drawn, so an echo held
        // back now is drawn when the next column repeats it.
        memory = static_cast<BYTE>(colour);
    }
    // The bottom mark is flipped for sidescan in the same way, and dropped when it falls outside
    // the pane.
    if (column.bottomRow > 0) {
        const int y = column.sidescan ? height - column.bottomRow - 1 : column.bottomRow;
        if (y >= 0 && y < height)
            out[static_cast<std::size_t>(y)].bottom = true;
    }
    return heldBack;
}

void CScopePicture::DrawAScope(BYTE* bits, int stride, int width, int height, const SColumn& column,
                               const CColorScaleSettings& scale)
{
    if (!bits || width <= 0 || height <= 0)
        return;
    // Paints over what the bitmap holds: bars, the centre line and bottom rows are written, and
    // nothing is cleared. The shown-row cache is left untouched.
    ComputeRows(width, height, column, scale, m_next);
    for (int y = 0; y < height; ++y) {
        const SRow& r = m_next[static_cast<std::size_t>(y)];
        if (r.to > r.from)
            std::memset(bits + static_cast<std::size_t>(y) * stride + r.from, r.colour,
                        static_cast<std::size_t>(r.to - r.from));
    }
    // The centre line, and the bottom across the pane.
    const int cx = width / 2;
    for (int y = 1; y < height - 1; ++y)
        bits[static_cast<std::size_t>(y) * stride + cx] = kLineIndex;
    for (int y = 0; y < height; ++y)
        if (m_next[static_cast<std::size_t>(y)].bottom)
            std::memset(bits + static_cast<std::size_t>(y) * stride, kLineIndex, static_cast<std::size_t>(width));
}

void CScopePicture::UpdateAScope(BYTE* bits, int stride, int width, int height, const SColumn& column,
                                 const CColorScaleSettings& scale, std::vector<int>& written)
{
    written.clear();
    if (!bits || width <= 0 || height <= 0)
        return;
    // The key gathers every input other than the sample values that changes the picture, so a
    // change of scale, pane or bitmap forces a full repaint.
    SColumnKey key;
    key.bits = bits;
    key.stride = stride;
    key.width = width;
    key.height = height;
    key.delivered = column.values ? std::max(0, column.delivered) : 0;
    key.bottomRow = column.bottomRow;
    key.echogramType = column.echogramType;
    key.bottomSubstituted = column.bottomSubstituted;
    key.sidescan = column.sidescan;
    key.pingFilter = column.pingFilter;
    key.start = scale.GetValueBySelector(column.echogramType);
    key.bottomStart = scale.GetValueBySelector(3);
    key.interval = scale.GetInterval();
    // Rows are compared one by one only when the last picture had this height and the same key.
    const bool known = m_shown.size() == static_cast<std::size_t>(height) && key == m_shownKey;
    // Only the values the bars read count: those of rows 1 to the pane's.
    const int used = std::min({key.delivered, height, GetRowCount()});
    // The same column again draws the same rows, and leaves each row's
    // colour as it found it; unless the filter held an echo back last time.
    if (known && !m_heldBack && m_shownValues.size() == static_cast<std::size_t>(used) &&
        std::equal(m_shownValues.begin(), m_shownValues.end(), column.values))
        return;
    // Recomputing also moves the ping-filter memory on, which is why an unchanged column is
    // skipped above unless echoes were held back.
    m_heldBack = ComputeRows(width, height, column, scale, m_next);
    const int cx = width / 2;
    for (int y = 0; y < height; ++y) {
        const SRow& r = m_next[static_cast<std::size_t>(y)];
        if (known && r == m_shown[static_cast<std::size_t>(y)])
            continue;
        BYTE* row = bits + static_cast<std::size_t>(y) * stride;
        // A bottom row is a full-width line with no bar; other rows are cleared to the background,
        // then get their bar and their centre-line pixel.
        if (r.bottom) {
            std::memset(row, kLineIndex, static_cast<std::size_t>(width));
        } else {
            std::memset(row, kBackground, static_cast<std::size_t>(width));
            if (r.to > r.from)
                std::memset(row + r.from, r.colour, static_cast<std::size_t>(r.to - r.from));
            if (y >= 1 && y < height - 1)
                row[cx] = kLineIndex;
        }
        // written receives the repainted row indices in top-to-bottom order, and stays empty when
        // nothing changed.
        written.push_back(y);
    }
    // The old rows left in m_next are overwritten by the next ComputeRows.
    std::swap(m_shown, m_next);
    m_shownKey = key;
    m_shownValues.assign(column.values, column.values + used);
}

void CScopePicture::Line(BYTE* bits, int stride, int width, int height, int x0, int y0, int x1, int y1, BYTE colour)
{
    if (!bits)
        return;
    // Far-off ends are brought near first, so the steps stay few.
    constexpr int kFar = 1 << 20;
    x0 = std::clamp(x0, -kFar, kFar);
    x1 = std::clamp(x1, -kFar, kFar);
    y0 = std::clamp(y0, -kFar, kFar);
    y1 = std::clamp(y1, -kFar, kFar);
    // Bresenham's algorithm over the clamped ends; at most 2^21 per axis, so twice the error
    // cannot overflow an int.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    // The loop stops on reaching (x1, y1), so the end point itself is not painted; steps outside
    // the pane are taken but not written.
    while (x0 != x1 || y0 != y1) {
        if (x0 >= 0 && x0 < width && y0 >= 0 && y0 < height)
            bits[static_cast<std::size_t>(y0) * stride + x0] = colour;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// Picks a prefix by magnitude; for example 0.0025 gives "2.50 m". Below 1e-9 and for a nano
// minimum, %f prints six decimals. Only a positive minimum of at least 1 gets the "V" suffix.
std::string CScopePicture::FormatAxisLabel(double value, bool isMinimum)
{
    const double m = std::fabs(value);
    if (m < 1e-9)
        return Printf("%f p", value * 1e12);
    if (m < 1e-6)
        return Printf(isMinimum ? "%f n" : "%.2f n", value * 1e9);
    if (m < 0.001)
        return Printf("%.2f u", value * 1e6);
    if (m < 1.0)
        return Printf("%.2f m", value * 1000.0);
    return Printf(isMinimum && value > 0.0 ? "%.2f V" : "%.2f ", value);
}

bool CScopePicture::FormatAxisValue(const double* values, int n, const SFixedLimits& fixed, SAxis& axis)
{
    if (!values || n <= 0)
        return false;
    // The found maximum is never below -300 and the found minimum never above 300, because of
    // these start values.
    double maximum = -300.0, minimum = 300.0, sum = 0.0;
    for (int i = 0; i < n; ++i) {
        // A damaged value leaves the curve out rather than its axis undefined.
        if (!std::isfinite(values[i]))
            return false;
        maximum = std::max(maximum, values[i]);
        minimum = std::min(minimum, values[i]);
        sum += values[i];
    }
    axis.mean = sum / n;
    // Fixed limits replace the found ones, while the mean always comes from the values.
    axis.maximum = fixed.useMaximum ? fixed.maximum : maximum;
    axis.minimum = fixed.useMinimum ? fixed.minimum : minimum;
    axis.maxLabel = FormatAxisLabel(axis.maximum, false);
    axis.minLabel = FormatAxisLabel(axis.minimum, true);
    return true;
}

std::string CScopePicture::FormatReference(double value)
{
    // Negative values fall into the first branch; 0.05 gives "50.00m" and 0.5 gives "500.0m".
    if (value < 0.001)
        return Printf("%.1fu", value * 1e6);
    if (value < 0.1)
        return Printf("%.2fm", value * 1000.0);
    if (value < 1.0)
        return Printf("%.1fm", value * 1000.0);
    return Printf("%.2f", value);
}

bool CScopePicture::IsDrawableAxis(double minimum, double maximum, int n)
{
    // NaN limits fail the isfinite tests, and equal limits are refused so TraceX never divides by
    // zero.
    return n > 0 && std::isfinite(minimum) && std::isfinite(maximum) && maximum > minimum;
}

int CScopePicture::TraceX(double value, int left, int width, double minimum, double maximum)
{
    // Maps minimum to left and maximum to left + width; value 5 on 0 to 10 with left 20 and width
    // 100 gives x 70.
    const double x = left + (value - minimum) * width / (maximum - minimum);
    // Far outside the pane is as good as just outside it.
    return ClampToInt(rawpower::Trunc(std::clamp(x, -1.0e6, 1.0e6)));
}

bool CScopePicture::MakeCandidateFrame(double start, double d, double transducerDepth, double pulseLength,
                                       double minimumDepth, double threshold, SCandidateFrame& frame)
{
    if (!(d > 0.0) || !std::isfinite(d) || !std::isfinite(start) || !std::isfinite(transducerDepth))
        return false;
    frame.d = d;
    frame.s0 = ClampToInt(rawpower::Trunc(start / d));
    frame.o = ClampToInt(rawpower::Trunc(transducerDepth / d));
    // For example, pulse length 0.001 with d 0.1 gives 8 samples, a pulseLimit of 16, and with
    // minimum depth 5 and transducer depth 2 a lowerLimit of 30. The clamp keeps the doubling
    // within int.
    const int pulse = ClampToInt(rawpower::Trunc(pulseLength * 750.0 / d + 1.0));
    frame.pulseLimit = 2 * std::clamp(pulse, 5, std::numeric_limits<int>::max() / 2);
    frame.lowerLimit = std::max(frame.pulseLimit, ClampToInt(rawpower::Round((minimumDepth - transducerDepth) / d)));
    frame.threshold = threshold;
    return true;
}

bool CScopePicture::PlaceCandidate(const SBottomCandidate& candidate, const SCandidateFrame& frame,
                                   const double* amplitude, int n, int& u, double& f)
{
    if (!candidate.valid || candidate.total == 0 || !amplitude)
        return false;
    // The candidate's start, moved by the transducer offset and the window start, as a sample
    // index into the amplitude array.
    const std::int64_t at = std::int64_t{candidate.start} + frame.o - frame.s0;
    // Above the window, or beyond the samples the column has.
    if (at < 0 || at >= n)
        return false;
    u = static_cast<int>(at);
    const int first = u;
    const double t = frame.threshold;
    // From deeper than the pulse, the search walks up while the amplitude is above the threshold.
    // If it reaches the lower limit without dropping below, the first position is kept.
    if (u > frame.pulseLimit) {
        while (u > frame.lowerLimit && amplitude[u] > t)
            --u;
        if (u <= frame.lowerLimit)
            u = first;
    }
    u = std::max(u, frame.lowerLimit);
    // u and u+1 must both be samples.
    if (u < 0 || u + 1 > n - 1)
        return false;
    f = 0.0;
    // f is the depth from u to where the threshold is crossed; a[u]=2, a[u+1]=6, t=4 and d=0.1
    // give 0.05. It stays 0 when the threshold is not strictly between the two.
    if (amplitude[u] < t && t < amplitude[u + 1])
        f = (amplitude[u + 1] - t) * frame.d / (amplitude[u + 1] - amplitude[u]);
    return true;
}

std::vector<CScopePicture::SInfoLine> CScopePicture::InfoLines(const std::string (&labels)[7], const SInfo& info)
{
    // Uses labels 2 to 6 only.
    std::vector<SInfoLine> lines;
    lines.push_back({labels[2], 5, {}});
    lines.push_back({labels[3], 15, Printf("% 4.1f dBW", info.noiseDb)});
    if (info.noiseFactor) {
        // kT at 290 K over the receiver's bandwidth; without a bandwidth
        // there is no factor to show.
        const double kTB = 4.002e-21 * info.bandwidthHz;
        lines.push_back({"Noise factor: ", 15,
                         kTB > 0.0 ? Printf("% 4.1f dBW", info.noiseDb - 10.0 * std::log10(kTB)) : std::string()});
    }
    lines.push_back({labels[4], 15, Printf("% 4.1f dBW", info.amplitudeRaw * rawpower::kDbPerUnit)});
    if (info.bottomFound)
        lines.push_back({"Bottom s/n ratio:", 15, Printf("%-4.1f dBW", info.bottomLevelDb - info.noiseDb)});
    else
        lines.push_back({"No bottom found", 15, {}});
    if (info.splitBeam) {
        double along = 0.0, athwart = 0.0;
        // The split-beam angle word gives the along and athwart angles, printed with their sign.
        DecodeAngleWord(info.angleWord, &along, &athwart);
        lines.push_back({labels[5], 15, Printf("%+.1f deg.", along)});
        lines.push_back({labels[6], 15, Printf("%+.1f deg.", athwart)});
    }
    return lines;
}
