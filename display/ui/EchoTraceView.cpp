/*
 * Draws the echo-trace view into an 8-bit indexed surface. The parts are a title strip with the
 * mean layer value, a histogram of target-strength bins with scale labels, and a beam ellipse
 * holding the echoes of the last pings as circles, joined by tracking lines when tracking is
 * shown. The presentation shows the histogram, the trace, or both side by side. OnUpdate draws
 * once per ping, mostly by writing palette indices straight into surface rows and marking those
 * rows changed. TakeChangedRows turns the marks into the region repainted, and OnDraw only copies
 * the surface. Each step keeps a key of what it last drew and skips when nothing changed, and
 * ForgetDrawn clears those keys so every part is drawn anew.
 */
#include "display/ui/EchoTraceView.h"

#include "base/ModelTable.h"
#include "base/StringTable.h"
#include "platform/NumberText.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// A palette index as a grey of the same value. CirclePixels relies on this to read outline 1 and
// fill 2 back from a greyscale image.
QColor Index(int i)
{
    return QColor(i, i, i);
}

// A solid 1-pixel pen of a palette entry.
QPen Pen(int index)
{
    QPen pen(Index(index));
    pen.setWidth(1);
    return pen;
}

}  // namespace

// The title font's metrics are measured once here; MeasureScaleFont sizes the scale font later
// from the view's size. The view registers with its document and unregisters in the destructor.
CEchoTraceView::CEchoTraceView(CEchoTraceDoc* document, const SViewContext& context, QWidget* parent)
    : CSCView(context, parent), m_document(document)
{
    m_scaleFont = QFont("Arial");
    m_scaleFont.setStyleStrategy(QFont::NoAntialias);
    m_titleFont = QFont("Arial");
    m_titleFont.setPixelSize(13);
    m_titleFont.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics title(m_titleFont);
    m_titleHeight = title.height();
    m_titleAscent = title.ascent();
    if (m_document)
        m_document->AddView(this);
}

CEchoTraceView::~CEchoTraceView()
{
    if (m_document)
        m_document->RemoveView(this);
}

void CEchoTraceView::OnInitialUpdate()
{
    CSCView::OnInitialUpdate();
    // The memory surface is created once. Later calls only clear and refill it.
    if (!HasMemoryDC()) {
        CreateMemoryDC();
        CreateDibSection();
    }
    FillSurface();
}

// Clears the whole surface to the background and marks every row changed. It sets m_untaken so the
// next paint takes those rows even without an update, and forgets the drawn keys so the next
// update redraws every part.
void CEchoTraceView::FillSurface()
{
    if (GetSurface() && GetSurface()->GetBits())
        GetSurface()->Fill(kBackground);
    MarkAllRows();
    m_untaken = true;
    ForgetDrawn();
}

void CEchoTraceView::ForgetDrawn()
{
    m_titleShown.clear();
    m_labelsDrawn = false;
    m_barsDrawn = false;
    m_beamDrawn = false;
    m_marksShown.clear();
}

// Creates the painter on the first call only, so an update in which every step skips pays for no
// painter setup. Antialiasing is off so painted pixels keep exact palette indices.
class CEchoTraceView::Canvas
{
public:
    explicit Canvas(CEchoTraceView& view) : m_view(view) {}
    QPainter& operator()()
    {
        if (!m_painter) {
            m_image = m_view.DrawImage();
            m_painter.emplace(&m_image);
            m_painter->setRenderHint(QPainter::Antialiasing, false);
            m_painter->setRenderHint(QPainter::TextAntialiasing, false);
        }
        return *m_painter;
    }

private:
    CEchoTraceView& m_view;
    QImage m_image;
    // Ends before the image it paints on.
    std::optional<QPainter> m_painter;
};

int CEchoTraceView::RealizeViewPalette()
{
    return CSCView::RealizeViewPalette();
}

LRESULT CEchoTraceView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A palette change repaints from scratch: the surface is cleared and every part is redrawn at
    // the next update.
    if (message == WM_QUERYNEWPALETTE) {
        RealizeViewPalette();
        FillSurface();
        update();
        return 0;
    }
    return CSCView::OnMessage(message, wParam, lParam);
}

void CEchoTraceView::resizeEvent(QResizeEvent* event)
{
    CSCView::resizeEvent(event);
    if (HasMemoryDC() && !GetSurface())
        CreateDibSection();
    const int cx = event->size().width(), cy = event->size().height();
    // Views 9 pixels or less in either direction draw nothing at all. A usable size asks for the
    // scale font to be sized again and clears the surface.
    if (cx > 9 && cy > 9) {
        m_tooSmall = 0;
        m_fontRebuild = 1;
        FillSurface();
        update();
    } else {
        m_tooSmall = 1;
        m_fontRebuild = 0;
    }
}

void CEchoTraceView::OnDraw(QPainter& painter)
{
    if (m_tooSmall)
        return;
    // Rows changed outside this paint's reach (a colour table, a cleared
    // picture) are copied by a paint of their own. What an update drew it
    // has taken already: comparing the picture again would find nothing.
    if (m_untaken || ConversionPending()) {
        const QRegion beyond = TakeChangedRows() - PaintRegion();
        m_untaken = false;
        if (!beyond.isEmpty())
            update(beyond);
    }
    DrawSurface(painter);
}

void CEchoTraceView::Fill(const QRect& r, BYTE index)
{
    // Straight into the surface's rows: a tall area given to the painter
    // is split over Qt's thread pool, whose threads cost more than the fill.
    CDIBSection* surface = GetSurface();
    // Clipped to the surface; an area wholly outside it, or a surface without bits, does nothing.
    const QRect area = r & QRect(0, 0, GetWidth(), GetHeight());
    if (!surface || !surface->GetBits() || area.isEmpty())
        return;
    // Rows are padded to RowBytes at 8 bits per pixel, so a row starts at y times that stride, not
    // at y times the width. Rows are marked half-open, from top to bottom + 1.
    const std::size_t stride = CDIBSection::RowBytes(GetWidth(), 8);
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memset(surface->GetBits() + static_cast<std::size_t>(y) * stride + area.left(), index,
                    static_cast<std::size_t>(area.width()));
    MarkRows(area.top(), area.bottom() + 1);
}

void CEchoTraceView::Rule(int x0, int y0, int x1, int y1, BYTE index)
{
    // Both ends drawn, as the painter's square-capped pen draws them.
    if (x0 == x1)
        Fill(QRect(QPoint(x0, std::min(y0, y1)), QPoint(x0, std::max(y0, y1))), index);
    else if (y0 == y1)
        Fill(QRect(QPoint(std::min(x0, x1), y0), QPoint(std::max(x0, x1), y0)), index);
}

void CEchoTraceView::DottedAxis(QPoint from, QPoint to)
{
    // One dot, two background pixels; the end point excluded, as the window
    // system draws lines.
    CDIBSection* surface = GetSurface();
    if (!surface || !surface->GetBits())
        return;
    const std::size_t stride = CDIBSection::RowBytes(GetWidth(), 8);
    // The step count is the longer of the two spans, and dx and dy are the sign of each. E.g. from
    // (0, 5) to (6, 5) gives six steps: dots at x 0 and 3, background at 1, 2, 4 and 5, and x 6
    // untouched.
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    const int dx = to.x() > from.x() ? 1 : to.x() < from.x() ? -1 : 0;
    const int dy = to.y() > from.y() ? 1 : to.y() < from.y() ? -1 : 0;
    // The full span of rows is marked before drawing; pixels that fall outside the surface are
    // skipped one by one.
    MarkRows(std::min(from.y(), to.y()), std::max(from.y(), to.y()) + 1);
    for (int k = 0; k < steps; ++k) {
        const int x = from.x() + k * dx, y = from.y() + k * dy;
        if (x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight())
            surface->GetBits()[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                k % 3 == 0 ? kBeamAxes : kBackground;
    }
}

double CEchoTraceView::FishConstant() const
{
    return GetContext().Host().GetFishConstant();
}

// Length in cm is 10^((TS − fish constant) / 20); inches divide it by 2.54, and weight is length
// cubed over 100000. E.g. TS −30 dB with a constant of −70 gives 100 cm, 39.4 in and 10 kg. Any
// other scale returns the TS itself.
double CEchoTraceView::SizeValue(double ts, int sizeScale, double fishConstant)
{
    const double length = std::pow(10.0, (ts - fishConstant) / 20.0);
    switch (sizeScale) {
    case CEchoTraceDoc::kLengthCm:
        return length;
    case CEchoTraceDoc::kLengthInch:
        return length / 2.54;
    case CEchoTraceDoc::kWeight:
        return length * length * length / 100000.0;
    default:
        return ts;
    }
}

const char* CEchoTraceView::Unit(int sizeScale)
{
    switch (sizeScale) {
    case CEchoTraceDoc::kLengthCm:
        return "cm";
    case CEchoTraceDoc::kLengthInch:
        return "in";
    case CEchoTraceDoc::kWeight:
        return "kg";
    default:
        return "dB";
    }
}

// Labels are formatted as follows: TS in whole dB; weights under 1 with two decimals; any other
// value of 1000 or more as XXX; 10 and above whole; below 10 with one decimal. Each is
// left-justified in four places and followed by two spaces. E.g. 42.6 cm becomes "43" padded to
// four, then two spaces.
std::string CEchoTraceView::LabelText(double value, int sizeScale)
{
    std::string text;
    if (sizeScale == CEchoTraceDoc::kTs)
        text = CNumberText::Format("%-4.0f", value);
    else if (sizeScale == CEchoTraceDoc::kWeight && value < 1.0)
        text = CNumberText::Format("%-4.2f", value);
    else if (value >= 1000.0)
        text = "XXX";
    else
        text = CNumberText::Format(value >= 10.0 ? "%-4.0f" : "%-4.1f", value);
    return text + "  ";
}

std::string CEchoTraceView::TipText(int x, const Box& area, double level, double interval, int sizeScale,
                                    double fishConstant)
{
    // The plot is cut into kBins equal bins by integer division, and bin n stands for TS = level +
    // n × interval / 2. E.g. with bins 10 pixels wide on an area starting at x 20, x 75 is bin 5,
    // so TS is level + 2.5 intervals.
    const int binWidth = area.Width() / CEchoTraceDoc::kBins;
    // An area narrower than its bins has no bin under the mouse.
    if (binWidth <= 0)
        return {};
    const int bin = std::min((x - area.left) / binWidth, CEchoTraceDoc::kBins);
    const double ts = level + bin * interval / 2.0;
    if (sizeScale == CEchoTraceDoc::kTs)
        return CNumberText::Format("%-5.1f", ts) + "dB";
    const double value = SizeValue(ts, sizeScale, fishConstant);
    std::string text;
    if (sizeScale == CEchoTraceDoc::kWeight && value < 1.0)
        text = CNumberText::Format("%-4.2f", value);
    else
        text = CNumberText::Format(value >= 10.0 ? "%-4.0f" : "%-4.1f", value);
    return text + Unit(sizeScale);
}

// The ellipse's half-axes are 0.75 of the beam widths, athwartship across and alongship up, and q
// is their ratio, which BeamBox uses to fit the ellipse. E.g. 7° by 7° gives a = b = 5.25 and q 1.
CEchoTraceView::Beam CEchoTraceView::BeamShape(int beamType, double alongship, double athwartship)
{
    Beam beam;
    beam.a = athwartship * 0.75;
    beam.b = alongship * 0.75;
    // A beam without widths, of whatever type, is drawn as a round 10
    // degrees rather than divided by; so is one of infinite widths, as a
    // damaged recording may give them.
    if (!(beam.a >= 0.1) || !(beam.b >= 0.1) || !std::isfinite(beam.a) || !std::isfinite(beam.b)) {
        beam.a = 10.0;
        beam.b = 10.0;
    }
    // Beam types above the split beam have no shape of their own: round.
    beam.q = beamType > 1 ? 1.0 : beam.a / beam.b;
    return beam;
}

// Returns the largest box of aspect q that fits w by h. E.g. 300 by 100 with q 1.5 gives 150 by
// 100, and 100 by 300 gives 100 by 66. A non-finite or non-positive q counts as 1.
CEchoTraceView::BoxSize CEchoTraceView::BeamBox(const Beam& beam, int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    const double q = std::isfinite(beam.q) && beam.q > 0.0 ? beam.q : 1.0;
    if (w > h * q)
        return {static_cast<int>(h * q), h};
    // w <= h q, so w / q is at most h but for rounding.
    return {w, static_cast<int>(std::min(static_cast<double>(h), w / q))};
}

// Keeps a circle of radius r centred at (dx, dy) by adding r to each offset before the ellipse
// test. E.g. a = b = 50 and r 4: (30, 30) gives 0.68² + 0.68² ≈ 0.92, inside. Zero or negative
// half-axes keep nothing.
bool CEchoTraceView::InsideEllipse(int dx, int dy, int r, int a, int b)
{
    if (a <= 0 || b <= 0)
        return false;
    const double y = (std::abs(dy) + r) / static_cast<double>(b);
    const double x = (std::abs(dx) + r) / static_cast<double>(a);
    return y * y + x * x < 1.0;
}

void CEchoTraceView::OnUpdate()
{
    if (m_tooSmall || !m_document)
        return;
    // The colour threshold is read every ping. It decides which bars are filled and which echoes
    // get a foreground outline.
    m_colourThreshold = GetContext().Host().GetColourThreshold();
    // Cleared so the tool tip finds no histogram unless this ping draws one.
    m_histogramArea = Box{};
    const CEchoTraceDoc::SShownTrace& shown = m_document->Shown();
    CDIBSection* surface = GetSurface();
    if (shown.hasChannel && surface && surface->GetBits()) {
        Canvas p(*this);
        Box area{0, 0, GetWidth(), GetHeight()};
        DrawTitle(p, shown, area);
        bool histogram = false, trace = false;
        switch (m_document->m_presentation) {
        case CEchoTraceDoc::kHistogram:
            DrawHistogram(p, shown, area);
            histogram = true;
            break;
        case CEchoTraceDoc::kEchoTrace:
            DrawEchoTrace(p, shown, area, false);
            trace = true;
            break;
        default: {
            // For both, the longer side is split: the histogram takes the first part and the trace
            // the second. E.g. height 300: h/4 + h/4 = 150 is taken off each, leaving two halves
            // of 150.
            const int w = area.Width(), h = area.Height();
            Box first = area, second = area;
            if (h >= w) {
                first.bottom -= h / 4 + h / 4;
                second.top += h / 4 + h / 4;
            } else {
                first.right -= w / 4 + w / 4;
                second.left += w / 4 + w / 4;
            }
            // Labels drawn anew may reach into the trace's half.
            const bool labels = DrawHistogram(p, shown, first);
            DrawEchoTrace(p, shown, second, labels);
            histogram = trace = true;
            break;
        }
        }
        // A step not drawn now may be drawn over by the other: it draws
        // whole when it is drawn again.
        if (!histogram)
            m_labelsDrawn = m_barsDrawn = false;
        if (!trace) {
            m_beamDrawn = false;
            m_marksShown.clear();
        }
    }
    // Only what changed goes to the window; a ping that leaves the picture
    // as it was costs no paint.
    const QRegion changed = TakeChangedRows();
    m_untaken = false;
    if (!changed.isEmpty())
        update(changed);
}

// Takes a title-height strip off the top of area, narrowing the area for the steps after. An area
// no taller than the strip keeps all of it, and no title is drawn.
void CEchoTraceView::DrawTitle(Canvas& p, const CEchoTraceDoc::SShownTrace& shown, Box& area)
{
    const int h = m_titleHeight;
    if (area.Height() <= h)
        return;
    const Box strip{area.left, area.top, area.right, area.top + h};
    area.top += h;
    const QRect stripRect(strip.left, strip.top, strip.Width(), strip.Height());
    // The strip is drawn by nothing else: a title as it was is still there,
    // and laying its text out again every ping is most of the title's cost.
    if (!m_titleShown.empty() && shown.meanLayerValue == m_titleValue && stripRect == m_titleStrip)
        return;
    const bool biomass = ModelRow(GetContext().model).echoTraceShowsBiomass;
    const std::string text =
        app::Strings().Load(biomass ? IDS_BIOMASS : IDS_SA) + CNumberText::Format(" : %8.1f ", shown.meanLayerValue);
    m_titleValue = shown.meanLayerValue;
    // The value can change while its one-decimal text stays the same; only a new text or a new
    // strip lays the title out again.
    if (text == m_titleShown && stripRect == m_titleStrip)
        return;
    m_titleShown = text;
    m_titleStrip = stripRect;
    ++m_titleLayouts;
    Fill(stripRect, kBackground);
    const QString shownText = QString::fromStdString(text);
    const int width = QFontMetrics(m_titleFont).horizontalAdvance(shownText);
    // The title is right-aligned. A text whose width reaches the strip's right coordinate is not
    // drawn, and the strip stays cleared.
    if (width < strip.right) {
        QPainter& painter = p();
        painter.setFont(m_titleFont);
        painter.setPen(Index(kForeground));
        painter.drawText(strip.right - width, strip.top + m_titleAscent, shownText);
    }
}

// Returns true only when labels were drawn anew in this call, which tells the caller that the
// trace's half may have been written over.
bool CEchoTraceView::DrawHistogram(Canvas& canvas, const CEchoTraceDoc::SShownTrace& shown, const Box& r)
{
    const int w = r.Width(), h = r.Height();
    MeasureScaleFont(w, h);
    const int H = m_scaleHeight;
    const int C = m_scaleAverage;
    const double level = shown.scale.GetValueBySelector(2);
    const double interval = shown.scale.GetInterval();
    m_tipLevel = level;
    m_tipInterval = interval;
    const int sizeScale = m_document->m_sizeScale;

    m_histogramArea = r;
    Box P = r;
    // Labels need more than 20 average characters of width and more than 7 lines of height.
    // Otherwise the plot is the area less 10 pixels at top and bottom.
    const bool labelled = !(w <= 20 * C || h <= 7 * H);
    if (!labelled) {
        P.top += 10;
        P.bottom -= 10;
    } else {
        // The side margin is 5 characters plus half of the width's remainder over 12. E.g. w 400
        // and C 8: (400 − 80) % 12 = 8, so mx = 4 + 40 = 44.
        const int mx = ((w - 10 * C) % 12) / 2 + 5 * C;
        P = Box{r.left + mx, r.top + 2 * H, r.right - mx, r.bottom - 2 * H};
        m_histogramArea = P;
    }

    // The fish constant enters the key only when labels show, so a change to it redraws nothing on
    // an unlabelled plot.
    const double fish = labelled ? FishConstant() : 0.0;
    const SLabelsKey labels{r, m_scaleFont.pixelSize(), labelled, level, interval, fish, sizeScale};
    // Labels are redrawn when none are known or any field of the key differs. The key is stored
    // even when no labels are drawn.
    const bool drawLabels = !m_labelsDrawn || !(labels == m_labelsShown);
    if (drawLabels && labelled)
        DrawHistogramLabels(canvas, labels, P);
    m_labelsShown = labels;
    m_labelsDrawn = true;
    DrawHistogramBars(shown, P, drawLabels);
    return drawLabels && labelled;
}

// The pixel size follows the smaller of w/20 and h/13: up to 7 gives 7, and above that it grows by
// one per two. E.g. w 400 and h 300: s = 20, n = 13, size 24. Metrics are measured again only
// after a size change.
void CEchoTraceView::MeasureScaleFont(int w, int h)
{
    if (m_fontRebuild) {
        m_fontRebuild = 0;
        const int s = std::min(w / 20, h / 13);
        const int n = s <= 7 ? 7 : (s - 7) / 2 + 7;
        m_scaleFont.setPixelSize(std::max(1, static_cast<int>(n * 1.85)));
        m_scaleMeasured = false;
    }
    if (!m_scaleMeasured) {
        const QFontMetrics metrics(m_scaleFont);
        m_scaleHeight = metrics.height();
        m_scaleAverage = std::max(1, metrics.averageCharWidth());
        m_scaleAscent = metrics.ascent();
        m_scaleMeasured = true;
    }
}

void CEchoTraceView::DrawHistogramLabels(Canvas& canvas, const SLabelsKey& labels, const Box& P)
{
    const Box& r = labels.r;
    const int H = m_scaleHeight;
    const int C = m_scaleAverage;
    const int sizeScale = labels.sizeScale;
    QPainter& p = canvas();
    p.save();
    p.setFont(m_scaleFont);
    p.setPen(Pen(kForeground));
    p.setBrush(Index(kBackground));
    p.setBackground(Index(kBackground));
    // The label line starts half a line below the plot's bottom, which sits 2H above r.bottom.
    const int textTop = r.bottom + H / 2 - 2 * H;
    // The text is drawn without a background of its own: the line under the
    // plot is cleared first, so that labels of another scale, narrower ones
    // too, leave nothing of the ones before.
    Fill(QRect(r.left, textTop, r.Width(), H), kBackground);
    auto text = [&](int x, int top, const std::string& s) {
        p.drawText(x, top + m_scaleAscent, QString::fromStdString(s));
        // Painter text is not marked the way Fill marks its rows, so each label marks its own rows
        // with one row of room above and below.
        MarkRows(top - 1, top + H + 1);
    };
    // Three ticks are drawn on each axis. On x they sit at 0, half and full width, showing TS at
    // level, level + 6 and level + 12 intervals. On y they show 0, 25 and 50 percent, matching the
    // bars' full scale of 50 %.
    for (int k = 0; k < 3; ++k) {
        const int xk = P.left + (P.Width() / 2) * k;
        const double ts = labels.level + k * 6.0 * labels.interval;
        text(r.left + k * (P.Width() / 2) + static_cast<int>(3.25 * C), textTop,
             LabelText(SizeValue(ts, sizeScale, labels.fishConstant), sizeScale));
        Rule(xk, P.bottom + 5, xk, P.bottom, kForeground);
        const int yk = P.bottom - (P.Height() / 2) * k;
        text(r.left + C, yk - H / 2, CNumberText::Format("%.0f", 25.0 * k));
        Rule(P.left - 5, yk, P.left, yk, kForeground);
    }
    text(r.left + P.Width() + 7 * C, textTop, Unit(sizeScale));
    Rule(P.right, P.bottom, P.right + C, P.bottom, kForeground);
    text(P.left - C, P.top - H, "%");
    p.restore();
}

void CEchoTraceView::DrawHistogramBars(const CEchoTraceDoc::SShownTrace& shown, const Box& P, bool labelsDrawn)
{
    // Bar i's height: its percent of the total, 50 % filling the plot.
    SBarsKey bars{P, m_colourThreshold, {}};
    const std::uint32_t total = shown.histogram.total;
    for (int i = 0; i < CEchoTraceDoc::kBins && P.Height() > 0; ++i) {
        const std::uint64_t percent =
            total ? std::uint64_t{shown.histogram.bins[static_cast<std::size_t>(i)]} * 100 / total : 0;
        bars.heights[static_cast<std::size_t>(i)] = static_cast<int>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(P.Height()), percent * P.Height() / 50));
    }
    // Labels drawn anew may reach into the plot: the bars go over them.
    if (!labelsDrawn && m_barsDrawn && bars == m_barsShown)
        return;
    m_barsShown = bars;
    m_barsDrawn = true;
    // The whole plot is cleared before any bar is drawn, so a lower bar leaves nothing of a higher
    // one behind.
    Fill(QRect(P.left, P.top, std::max(0, P.Width()), std::max(0, P.Height())), kBackground);
    const int bw = P.Width() / CEchoTraceDoc::kBins;
    for (int i = 0; i < CEchoTraceDoc::kBins && bw > 0 && P.Height() > 0; ++i) {
        const int height = bars.heights[static_cast<std::size_t>(i)];
        // Neighbouring bins share a colour: bins 0, 1, 2 and 3 take colours 0, 1, 1 and 2. A
        // colour under the threshold leaves the bin empty.
        const int c = (i + 1) / 2;
        if (height <= 0 || c < m_colourThreshold)
            continue;
        const int x0 = P.left + i * bw, x1 = P.left + (i + 1) * bw;
        const int top = P.bottom - height;
        Fill(QRect(x0, top, bw, height), static_cast<BYTE>(kFirstBar + c));
        Rule(x0, P.bottom, x0, top, kForeground);
        Rule(x0, top, x1 - 1, top, kForeground);
        Rule(x1 - 1, top, x1 - 1, P.bottom, kForeground);
    }
    Rule(P.left, P.bottom, P.right, P.bottom, kForeground);
    Rule(P.left, P.top, P.left, P.bottom, kForeground);
}

// Each radius's stamp is built on first use and kept in a static cache. A negative radius, or one
// beyond kMaxStampRadius, returns an empty list, and DrawMark then paints that circle itself.
const std::vector<CEchoTraceView::SCirclePixel>& CEchoTraceView::CirclePixels(int radius)
{
    // User-interface thread only, as the views that draw with them.
    static std::vector<std::vector<SCirclePixel>> stamps(kMaxStampRadius + 1);
    static const std::vector<SCirclePixel> none;
    if (radius < 0 || radius > kMaxStampRadius)
        return none;
    std::vector<SCirclePixel>& stamp = stamps[static_cast<std::size_t>(radius)];
    if (!stamp.empty())
        return stamp;
    // Painted once with an outline of 1 and a fill of 2 on 0, with room
    // for the pen around the circle.
    const int c = radius + 2, side = 2 * radius + 5;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(0);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Pen(1));
        p.setBrush(Index(2));
        p.drawEllipse(QPoint(c, c), radius, radius);
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (const int v = image.constScanLine(y)[x])
                stamp.push_back({x - c, y - c, v == 1});
    return stamp;
}

void CEchoTraceView::DrawMark(Canvas& canvas, const SMark& mark)
{
    if (mark.line) {
        QPainter& p = canvas();
        p.setPen(Pen(mark.pen));
        p.drawLine(mark.x0, mark.y0, mark.x1, mark.y1);
        // Lines go through the painter; the rows marked reach two beyond each end for the pen.
        MarkRows(std::min(mark.y0, mark.y1) - 2, std::max(mark.y0, mark.y1) + 3);
        return;
    }
    MarkRows(mark.y0 - mark.radius - 2, mark.y0 + mark.radius + 3);
    const std::vector<SCirclePixel>& pixels = CirclePixels(mark.radius);
    if (pixels.empty()) {
        QPainter& p = canvas();
        p.setPen(Pen(mark.pen));
        p.setBrush(Index(mark.fill));
        p.drawEllipse(QPoint(mark.x0, mark.y0), mark.radius, mark.radius);
        return;
    }
    // Stamped: a painter set up for a few circles costs more than they do.
    BYTE* bits = GetSurface()->GetBits();
    const std::size_t stride = CDIBSection::RowBytes(GetWidth(), 8);
    const int w = GetWidth(), h = GetHeight();
    for (const SCirclePixel& pixel : pixels) {
        const int x = mark.x0 + pixel.dx, y = mark.y0 + pixel.dy;
        if (x >= 0 && x < w && y >= 0 && y < h)
            bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                pixel.outline ? mark.pen : mark.fill;
    }
}

// Copies the saved beam rows back over a mark's rows, clamped to m_beamRect, so the last ping's
// echo vanishes without the ellipse and axes being redrawn.
void CEchoTraceView::RestoreBeam(const SMark& mark)
{
    // The rows the mark was drawn into, from the beam without echoes.
    const int reach = mark.line ? 2 : mark.radius + 2;
    const int top = std::max(std::min(mark.y0, mark.y1) - reach, m_beamRect.top());
    const int bottom = std::min(std::max(mark.y0, mark.y1) + reach, m_beamRect.bottom());
    const std::size_t stride = CDIBSection::RowBytes(GetWidth(), 8);
    const auto width = static_cast<std::size_t>(m_beamRect.width());
    for (int y = top; y <= bottom; ++y)
        std::memcpy(GetSurface()->GetBits() + static_cast<std::size_t>(y) * stride + m_beamRect.left(),
                    m_beam.data() + static_cast<std::size_t>(y - m_beamRect.top()) * width, width);
    MarkRows(top, bottom + 1);
}

void CEchoTraceView::DrawEchoTrace(Canvas& canvas, const CEchoTraceDoc::SShownTrace& shown, const Box& area,
                                   bool redraw)
{
    Box r = area;
    // The 5-pixel margin applies only when the area is at least 11 pixels both ways.
    if (r.Width() >= 11 && r.Height() >= 11)
        r = Box{r.left + 5, r.top + 5, r.right - 5, r.bottom - 5};
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0)
        return;
    const Beam beam = BeamShape(shown.beamType, shown.beamAlongship, shown.beamAthwartship);
    const BoxSize size = BeamBox(beam, w, h);
    const int boxWidth = size.width, boxHeight = size.height;
    const Box box{r.left, r.bottom - boxHeight, r.left + boxWidth, r.bottom};
    const int a = boxWidth / 2, b = boxHeight / 2;
    const int cx = box.left + a, cy = box.top + b;
    // The echo radius grows with the box. E.g. a 200-pixel short side gives 200 / 25 + 2 = 10.
    const int radius = std::min(boxWidth, boxHeight) / 25 + 2;

    // The circles and lines of the pings drawn, in drawing order.
    m_marksNext.clear();
    if (shown.windowFound) {
        const bool tracking = GetContext().Host().IsTrackingShown();
        struct Circle
        {
            QPoint centre;
            int index = 0;
        };
        static constexpr int kRoom = 10;
        Circle previous[kRoom], current[kRoom];
        int previousCount = 0;
        const int capacity = CEchoTraceDoc::kHistoryCapacity;
        const int j = m_document->ShownWriteIndex();
        // Starts kPingsDrawn slots behind the write index in the ring, wrapping, so the oldest
        // ping is drawn first. E.g. capacity 100, write index 3 and 5 pings give slots 98, 99, 0,
        // 1, 2.
        int slot = j - kPingsDrawn + (j < kPingsDrawn ? capacity : 0);
        for (int t = 0; t < kPingsDrawn; ++t, slot = (slot + 1) % capacity) {
            // Older pings get smaller circles: the newest uses the full radius, the one before
            // half of it, then a third, and never less than 2.
            const int rt = std::max(2, radius / (kPingsDrawn - t));
            int currentCount = 0;
            if (const auto& echoes = m_document->ShownSlot(slot)) {
                for (std::size_t i = 0; i < echoes->size(); ++i) {
                    const CSingleEcho& e = (*echoes)[i];
                    // Only accepted echoes within the shown depth range count; a NaN depth fails
                    // both tests and is skipped.
                    if (!e.IsAccepted() || !(e.GetDepth() >= shown.start && e.GetDepth() <= shown.end))
                        continue;
                    // Angles become pixels by the half-axis over the beam's half-width, so an echo
                    // at that angle lands on the outline. Non-finite or huge offsets are dropped
                    // before the conversion to int.
                    const double dyf = e.GetAlongshipAngle() * b / beam.b;
                    const double dxf = e.GetAthwartshipAngle() * a / beam.a;
                    if (!std::isfinite(dyf) || !std::isfinite(dxf) || std::abs(dyf) > 1e6 || std::abs(dxf) > 1e6)
                        continue;
                    const int dy = static_cast<int>(dyf), dx = static_cast<int>(dxf);
                    if (!InsideEllipse(dx, dy, rt, a, b))
                        continue;
                    const int k = shown.scale.GetColorIndex(e.GetTS(), 2);
                    // Echoes above the colour threshold are outlined in the foreground; the others
                    // are outlined in the background.
                    const BYTE pen = m_colourThreshold < k ? kForeground : kBackground;
                    const QPoint centre(cx + dx, cy - dy);
                    m_marksNext.push_back({false, centre.x(), centre.y(), centre.x(), centre.y(), rt, pen,
                                           static_cast<BYTE>(kFirstEcho + k)});
                    // A tracking line joins the echo to the previous ping's echo whose index
                    // equals its link. Only the first kRoom echoes of a ping can be linked to.
                    if (tracking && t >= 1)
                        for (int c = 0; c < previousCount; ++c)
                            if (previous[c].index == e.GetLink())
                                m_marksNext.push_back({true, previous[c].centre.x(), previous[c].centre.y(), centre.x(),
                                                       centre.y(), 0, pen, 0});
                    if (currentCount < kRoom)
                        current[currentCount++] = {centre, static_cast<int>(i)};
                }
            }
            std::copy_n(current, currentCount, previous);
            previousCount = currentCount;
        }
    }

    // The beam is drawn again when its area or shape changed, when new histogram labels may have
    // covered it, or after it was forgotten. Otherwise only the marks change, and an unchanged set
    // of marks returns at once.
    const SBeamKey key{area, beam.a, beam.b, beam.q};
    const bool beamKnown = !redraw && m_beamDrawn && key == m_beamShown;
    if (beamKnown && m_marksNext == m_marksShown)
        return;
    if (!beamKnown) {
        // The ellipse's inside is the box's background already: only its
        // outline is drawn.
        Fill(QRect(box.left, box.top, boxWidth, boxHeight), kBackground);
        if (boxWidth > 1 && boxHeight > 1) {
            QPainter& p = canvas();
            p.setPen(Pen(kBeamOutline));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRect(box.left, box.top, boxWidth - 1, boxHeight - 1));
        }
        // Dotted on the background, straight into the surface: a dashed line
        // given to the painter is stroked as a path, whose spans go to Qt's
        // thread pool.
        DottedAxis(QPoint(r.left, cy), QPoint(box.right, cy));
        DottedAxis(QPoint(cx, box.top), QPoint(cx, r.bottom));
        // Kept as it is now, before any echo: what a row an echo leaves
        // goes back to. Echoes lie inside the ellipse; the margin is the
        // pen's.
        m_beamRect = QRect(box.left - 2, box.top - 2, boxWidth + 4, boxHeight + 4) &
                     QRect(area.left, area.top, area.Width(), area.Height()) & QRect(0, 0, GetWidth(), GetHeight());
        const std::size_t stride = CDIBSection::RowBytes(GetWidth(), 8);
        const auto width = static_cast<std::size_t>(std::max(0, m_beamRect.width()));
        m_beam.resize(width * static_cast<std::size_t>(std::max(0, m_beamRect.height())));
        for (int y = m_beamRect.top(); y <= m_beamRect.bottom(); ++y)
            std::memcpy(m_beam.data() + static_cast<std::size_t>(y - m_beamRect.top()) * width,
                        GetSurface()->GetBits() + static_cast<std::size_t>(y) * stride + m_beamRect.left(), width);
        m_beamShown = key;
        m_beamDrawn = true;
    } else {
        // The old marks are erased from the saved beam before the new ones are drawn, so the new
        // marks land on a clear beam.
        for (const SMark& mark : m_marksShown)
            RestoreBeam(mark);
    }
    for (const SMark& mark : m_marksNext)
        DrawMark(canvas, mark);
    // The marks just drawn become the ones the next ping erases, and m_marksNext's storage is
    // reused.
    std::swap(m_marksShown, m_marksNext);
}

bool CEchoTraceView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return CSCView::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QPoint at = help->pos();
    const Box& area = m_histogramArea;
    // A half-open test against the histogram area kept by the last update. Outside it, or with no
    // tip text, the tip is hidden and the event ignored.
    const bool inside = at.x() >= area.left && at.x() < area.right && at.y() >= area.top && at.y() < area.bottom;
    const std::string text =
        inside && m_document ? TipText(at.x(), area, m_tipLevel, m_tipInterval, m_document->m_sizeScale, FishConstant())
                             : std::string();
    if (text.empty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The tip stays while the mouse is within 5 pixels of where it appeared, clipped to the view.
    const QRect tool = QRect(at - QPoint(5, 5), at + QPoint(5, 5)) & rect();
    QToolTip::showText(help->globalPos(), QString::fromStdString(text), this, tool);
    return true;
}

void CEchoTraceView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton || !m_document) {
        CSCView::mousePressEvent(event);
        return;
    }
    // The frame may be torn down while the dialog runs: the document then
    // answers 0, and this view is looked at again only if it is still there.
    const QPointer<CEchoTraceView> self(this);
    // Any answer other than 0 clears the surface, so the next update redraws every part.
    if (m_document->OnEchoTraceSettings() == 0 || !self)
        return;
    FillSurface();
    update();
}
