/*
 * A view that writes each ping of its document into a scrolling 8-bit picture and paints it.
 * OnUpdate runs the per-ping steps in order: MovePicture shifts the ring, ReadChannel reads the
 * channel and starts the mark writer's ping, and WriteColumn writes samples or a slope column,
 * followed by the marks and the annotation. ConvertPing then turns the written indices into the
 * RGB image m_colours, and NotePing gathers what needs repainting. FlushUpdates repaints at most
 * once a screen frame, scrolling the window by the lines gathered and repainting labels and scale.
 * The picture and the mark writer share the surface's bytes, so every resize re-points both
 * through Reattach. Pointer events go to m_tools.
 */
#include "display/ui/EchogramView.h"

#include "base/AppIds.h"
#include "base/DepthUnit.h"
#include "base/DiagRecord.h"
#include "display/EchogramDoc.h"
#include "display/ui/EchogramViewChannelAccess.h"
#include "platform/NumberText.h"
#include "sensors/GeographicInfo.h"

#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {
// Height under which the document stops taking pings.
constexpr int kFreezeHeight = 15;
// A surface of this size or less is not drawn on.
constexpr int kMinimumSide = 5;
}  // namespace

bool CEchogramView::ReadSecondSide(const CExternalDepth* table, const std::string& name,
                                   std::vector<std::int16_t>& samples)
{
    return CEchogramViewChannelAccess::ReadSecondSide(table, name, samples);
}

CEchogramView::CEchogramView(CEchogramDoc* document, const SViewContext& context, QWidget* parent)
    : CSCView(context, parent),
      m_document(document),
      m_marks(m_picture, document, GetContext().MarkSources(), GetContext().model),
      m_tools(*this, GetContext())
{
    // Single-shot: NotePing starts it only when it is not already running, so at most one flush is
    // pending.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &CEchogramView::FlushUpdates);
    m_sinceFlush.start();
    // Moves without a button reach the view too: focus follows the mouse.
    setMouseTracking(true);
    // A null channel makes the view own a channel access built from the document and the external
    // depth source.
    SetChannelAccess(nullptr);
    if (m_document)
        m_document->AddView(this);
}

void CEchogramView::SetChannelAccess(IEchogramViewChannel* channel)
{
    // A channel passed in is not owned. Taking it frees the view's own access, and the mark writer
    // always follows m_access.
    if (channel) {
        m_access = channel;
        m_ownAccess.reset();
    } else {
        m_ownAccess = std::make_unique<CEchogramViewChannelAccess>(m_document, GetContext().externalDepth);
        m_access = m_ownAccess.get();
    }
    m_marks.SetChannel(m_access);
}

CEchogramView::~CEchogramView()
{
    // The picture lets go of the surface before the document forgets the view; the column count is
    // then set to 0.
    m_picture.Detach();
    if (m_document) {
        m_document->RemoveView(this);
        m_document->SetViewCount(0);
    }
}

void CEchogramView::OnInitialUpdate()
{
    CSCView::OnInitialUpdate();
    // The surface is made and filled with the marker index only once, when it first exists. Later
    // updates only reattach and recolour.
    if (!HasMemoryDC()) {
        CreateMemoryDC();
        CreateDibSection();
        if (GetSurface() && GetSurface()->GetBits())
            GetSurface()->Fill(EchogramMapping::kMarker);
    }
    Reattach();
    RebuildColours();
}

void CEchogramView::resizeEvent(QResizeEvent* event)
{
    // The old picture survives the new surface: kept aside in the order it
    // shows, then stretched to the new height and aligned at the right edge.
    std::vector<BYTE> old;
    // These old sizes are read before Detach, while the picture still describes the outgoing
    // surface.
    const int oldWidth = m_picture.GetWidth();
    const int oldHeight = m_picture.GetHeight();
    const int oldArea = m_picture.PictureWidth();
    if (m_enabled) {
        old.resize(static_cast<std::size_t>(oldWidth) * oldHeight);
        // CopyTo writes the picture in the order it shows, oldWidth bytes a row, so CarryOver
        // needs no knowledge of the old ring.
        m_picture.CopyTo(old.data(), oldWidth);
    }
    m_picture.Detach();
    CSCView::resizeEvent(event);
    // The base only remakes a surface it has; a view whose initial update
    // came before its first size gets its surface here.
    if (HasMemoryDC() && !GetSurface())
        CreateDibSection();
    // The third argument stops the document's pings while the view is under 15 pixels high.
    if (m_document)
        m_document->SetViewSize(GetHeight(), GetWidth(), GetHeight() < kFreezeHeight);
    // The base made a new surface of the new size: start it as background.
    if (GetSurface() && GetSurface()->GetBits())
        GetSurface()->Fill(CPaletteControl::kBackgroundIndex);
    Reattach();
    // `old` is filled only if the view was enabled before, and m_enabled now holds Reattach's new
    // state, so both pictures must be attached for the carry-over.
    if (m_enabled && !old.empty())
        CarryOver(old, oldWidth, oldArea, oldHeight);
    RebuildColours();
    // Qt repaints a resized window whole; what the pings left is in it.
    m_pendingAll = true;
    // The splitter around shows what the view no longer covers.
    if (QWidget* parent = parentWidget())
        parent->update();
}

void CEchogramView::moveEvent(QMoveEvent* event)
{
    CSCView::moveEvent(event);
    if (QWidget* parent = parentWidget())
        parent->update();
}

void CEchogramView::RebuildColours()
{
    CDIBSection* surface = GetSurface();
    // Without usable bytes or with an empty size, the colour image is dropped. It is reallocated
    // only when the size changed.
    if (!surface || !surface->GetBits() || GetWidth() <= 0 || GetHeight() <= 0) {
        m_colours = QImage();
        return;
    }
    if (m_colours.size() != QSize(GetWidth(), GetHeight()))
        m_colours = QImage(GetWidth(), GetHeight(), QImage::Format_RGB32);
    m_picture.Settle();
    ConvertSurface(QRect(0, 0, GetWidth(), GetHeight()));
}

void CEchogramView::ConvertSurface(const QRect& r)
{
    // Straight from the bytes: this runs for every line of every ping.
    const BYTE* from = GetSurface()->GetBits();
    // The bytes use the 8-bit stride of the view's width and the image its own bytesPerLine. Both
    // are indexed with the same coordinates, so r must lie inside both.
    const std::size_t fromStride = CDIBSection::RowBytes(GetWidth(), 8);
    uchar* to = m_colours.bits();
    const std::size_t toStride = static_cast<std::size_t>(m_colours.bytesPerLine());
    const QRgb* table = GetColourTable().constData();
    // The bottom and right edges are inclusive, as QRect's bottom() and right() give them.
    for (int row = r.top(); row <= r.bottom(); ++row) {
        const BYTE* in = from + row * fromStride;
        auto* out = reinterpret_cast<QRgb*>(to + row * toStride);
        for (int x = r.left(); x <= r.right(); ++x)
            out[x] = table[in[x]];
    }
}

void CEchogramView::ConvertColours(const QRect& shown)
{
    CDIBSection* surface = GetSurface();
    if (!surface || !surface->GetBits() || m_colours.size() != QSize(GetWidth(), GetHeight()))
        return;
    SurfacePart parts[kMaxSurfaceParts];
    // m_colours mirrors the surface byte for byte, ring layout included. A shown rectangle is
    // therefore converted at the source rectangles it comes from, up to kMaxSurfaceParts of them.
    const int n = SurfaceParts(shown, parts);
    for (int k = 0; k < n; ++k)
        ConvertSurface(parts[k].source);
}

void CEchogramView::PictureChanged(const QRect& rect)
{
    // The colours are converted before the repaint is scheduled, so the paint reads the new image.
    ConvertColours(rect);
    update(rect);
}

void CEchogramView::WriteIntoPicture(const QString& text, const QFont& font, const QRect& box, BYTE colour)
{
    // Shown now, not among the labels of the next ping.
    m_marks.ClearLabels();
    m_marks.WriteText(text, font, box, false, colour, -1);
    m_marks.ClearLabels();
    PictureChanged(box);
}

IEchogramPointerTarget::SLayout CEchogramView::PointerLayout() const
{
    // The top margin comes from the base view; the area is AreaRect for the current orientation.
    return {GetWidth(), GetHeight(), m_picture.GetScaleMargin(), GetTopMargin(), m_picture.IsRowOrientation(),
            AreaRect()};
}

void CEchogramView::CarryOver(const std::vector<BYTE>& old, int oldWidth, int oldArea, int oldHeight)
{
    // A new surface shows as it lies, so the rows are written straight in.
    BYTE* bits = GetSurface()->GetBits();
    const int stride = static_cast<int>(CDIBSection::RowBytes(GetWidth(), 8));
    const int area = m_picture.PictureWidth();
    // shift = new area - old area. With an old area of 400 and a new one of 500, shift = 100, and
    // columns 100 to 499 take old columns 0 to 399. With a narrower area the shift is negative: x
    // starts at 0 and reads ox = -shift onwards, leaving out the leftmost old columns.
    const int shift = area - oldArea;  // >= 0: new columns on the left stay background
    for (int row = 0; row < GetHeight(); ++row) {
        // Each new row takes the old row above or at its place. From a height of 300 to 600, row
        // 401 takes old row 200.
        const int from = static_cast<int>(static_cast<long long>(row) * oldHeight / GetHeight());
        for (int x = std::max(0, shift); x < area; ++x) {
            const int ox = x - shift;
            if (ox >= 0 && ox < oldArea)
                bits[static_cast<std::size_t>(row) * stride + x] = old[static_cast<std::size_t>(from) * oldWidth + ox];
        }
    }
}

void CEchogramView::Reattach()
{
    CDIBSection* surface = GetSurface();
    // Only surfaces more than 5 pixels on both sides are attached. m_enabled follows whether the
    // picture is attached.
    const bool usable = surface && surface->GetBits() && GetWidth() > kMinimumSide && GetHeight() > kMinimumSide;
    if (usable)
        m_picture.Attach(surface->GetBits(), GetWidth(), GetHeight(),
                         static_cast<int>(CDIBSection::RowBytes(GetWidth(), 8)));
    else
        m_picture.Detach();
    m_enabled = m_picture.IsAttached();
    // The marks' texts are drawn on the same bytes the picture writes.
    if (m_enabled)
        m_marks.SetCanvas(surface->GetBits(), GetWidth(), GetHeight(),
                          static_cast<int>(CDIBSection::RowBytes(GetWidth(), 8)));
    else
        m_marks.SetCanvas(nullptr, 0, 0, 0);
    if (m_document)
        m_document->SetViewCount(m_enabled ? GetWidth() - m_picture.GetScaleMargin() : 0);
}

int CEchogramView::IsSideScan() const
{
    return m_document && m_document->m_sidescan ? 1 : 0;
}

int CEchogramView::RealizeViewPalette()
{
    // The base resets the surface's table to the identity and repaints the
    // window, scale included; texts written into the picture from now on
    // take the standard indices.
    CSCView::RealizeViewPalette();
    // Later texts are written with the standard background and text indices.
    m_pictureBackground = EchogramMapping::kMarker;
    m_pictureText = CPaletteControl::kTextIndex;
    return 0;
}

void CEchogramView::OnUpdate()
{
    // Nothing is drawn without an enabled view, a document, its channel, or while the document is
    // frozen or the channel is skipping.
    if (!m_enabled || !m_document || !m_document->GetChannel() || m_document->m_frozen)
        return;
    if (m_access->IsSkipping())
        return;
    CEchogramDoc& doc = *m_document;
    // MovePicture comes first, because ReadChannel reads the orientation it sets.
    bool wholeArea = MovePicture(doc);
    const bool secondSide = ReadChannel(doc);
    // WriteColumn stands on the left of ||, so it runs even when the picture was already cleared.
    wholeArea = WriteColumn(doc, secondSide) || wholeArea;
    m_marks.MarkEveryColumn();
    // The marks and the annotation need BeginPing, which ReadChannel called, and are drawn over
    // the column just written.
    WriteAnnotation(doc);
    // ConvertPing comes before NotePing, because NotePing clears the labels that ConvertPing
    // converts.
    ConvertPing(wholeArea);
    // Only the picture moved; the scale changes only with its values.
    const auto [top, bottom] = ScaleValues();
    // The scale counts as changed against the values DrawScale last painted.
    NotePing(top != m_scaleTop || bottom != m_scaleBottom);
    m_tools.AfterPing();
    // Follows the bottom with the depth ReadChannel read for this ping, and only with a surface
    // reference.
    if (doc.m_rangeReference == CEchogramDoc::SURFACE && m_hasDepth)
        FollowBottom(m_depth);
    if (std::exchange(m_flushWithPing, false))
        FlushUpdates();
}

bool CEchogramView::MovePicture(CEchogramDoc& doc)
{
    // Written all over by this ping: cleared, turned, or the slope strip.
    bool wholeArea = false;
    // A reset request is consumed here and the whole area is rewritten.
    if (doc.m_resetRequest) {
        m_picture.ClearEchogram();
        doc.m_resetRequest = false;
        wholeArea = true;
    }
    const int margin = m_picture.GetScaleMargin();
    // The slope history holds one value per column of the area less one.
    m_access->SetSlopeHistorySize(GetWidth() - margin - 1);
    if (m_picture.IsRowOrientation() != doc.m_sidescan)
        wholeArea = true;  // turned: cleared
    m_picture.SetRowOrientation(doc.m_sidescan);
    if (const TRoleLink<IGeographicHistory>* history = GetContext().geographicHistory)
        (*history)->EnsureHistoryLength(m_picture.IsRowOrientation() ? GetHeight() - m_picture.GetTopMargin()
                                                                     : GetWidth() - margin);
    // The shift comes after the orientation is set, so it moves the ring in the new direction.
    m_picture.Shift();
    return wholeArea;
}

bool CEchogramView::ReadChannel(const CEchogramDoc& doc)
{
    m_secondSide.clear();
    bool secondSide = false;
    // The second side is read only when the document publishes a partner. Otherwise m_secondSide
    // stays empty.
    if (doc.m_publishPartner)
        secondSide = m_access->GetSecondSide(doc.m_partnerName, m_secondSide);
    // A negative count from the channel is treated as 0.
    m_q = std::max(0, m_access->GetSlopeHalfPointCount());
    m_depth = 0.0;
    m_hasDepth = m_access->GetDepth(m_depth);
    // Slope pings are columns; a side-looking document never has them.
    m_slopeReference = doc.m_rangeReference == CEchogramDoc::SLOPE && !m_picture.IsRowOrientation();
    // The mark writer gets this ping's depth, slope state, strip width and text colour before any
    // mark is drawn.
    m_marks.BeginPing({m_hasDepth, m_depth, m_slopeReference, m_q, m_pictureText});
    return secondSide;
}

bool CEchogramView::WriteColumn(CEchogramDoc& doc, bool secondSide)
{
    if (m_slopeReference) {
        m_access->UpdateSlopeValidity(true);
        double angle = 0.0;
        // True: the strip right of the slope column was cleared.
        return m_access->GetSlopeAngle(angle) &&
               m_picture.WriteSlopeColumn(m_q, doc.Shown().start, doc.Shown().range, angle);
    }
    // A sample ping asks for the strip to be cleared, and the channel is told the slope is not
    // valid.
    m_picture.RequestSlopeStripClear();
    m_access->UpdateSlopeValidity(false);
    CEchogramPicture::Column column;
    if (secondSide) {
        column.secondSide = m_secondSide.data();
        column.secondSideCount = static_cast<int>(m_secondSide.size());
    }
    WritePing(doc, column, m_hasDepth, m_depth);
    // The sample marks are drawn after the samples, so they lie over them. A sample ping never
    // rewrites the whole area.
    m_marks.MarkSampleColumn();
    return false;
}

void CEchogramView::WriteAnnotation(const CEchogramDoc& doc)
{
    // Both flags are consumed even while event markers are off, so an annotation that arrives then
    // is dropped rather than held. The mark is a full-height run of the marker index.
    if (std::exchange(m_annotationMark, false) && doc.m_eventMarker) {
        m_marks.Run(EchogramMapping::kMarker, 0, GetHeight());
        ++m_annotationsShown;
    }
    if (std::exchange(m_annotationTextDue, false) && doc.m_eventMarker && !m_annotationText.empty()) {
        ++m_annotationTextsShown;
        m_marks.DrawAnnotation(m_annotationText);
    }
}

void CEchogramView::ConvertPing(bool wholeArea)
{
    // The colours of what this ping wrote: its line and its labels.
    if (wholeArea) {
        RebuildColours();
        m_pendingAll = true;
        return;
    }
    if (m_picture.IsRowOrientation())
        ConvertColours(QRect(0, m_picture.NewestRow(), GetWidth(), 1));
    else
        ConvertColours(QRect(m_picture.NewestColumn(), 0, 1, GetHeight()));
    // A slope column sits m_q columns inside the area, apart from the newest line.
    if (m_slopeReference)
        ConvertColours(QRect(m_picture.SlopeColumn(m_q), 0, 1, GetHeight()));
    for (const QRect& label : m_marks.Labels())
        ConvertColours(label);
}

void CEchogramView::FollowBottom(double depth)
{
    CEchogramDoc& doc = *m_document;
    // The refusal is reported only on the first refused ping after an accepted one. An accepted
    // ping clears the flag again.
    const bool refused = !doc.FollowBottom(depth);
    // A damaged or replayed ping keeps the start; told once until the
    // depths are usable again.
    if (refused && !m_autoStartRefused) {
        CDiagRecord("Ostrival", "Ostrival", std::string(), "EchogramView", __LINE__)
            .ReportText(
                0, CNumberText::Format("Automatic start kept: depth = %.2f, range = %.2f", depth, doc.Shown().range));
    }
    m_autoStartRefused = refused;
}

QRect CEchogramView::AreaRect() const
{
    // With rows, the area is the window under the header. With columns, it is the window left of
    // the scale strip.
    if (m_picture.IsRowOrientation()) {
        const int header = m_picture.GetTopMargin();
        return QRect(0, header, GetWidth(), GetHeight() - header);
    }
    return QRect(0, 0, GetWidth() - m_picture.GetScaleMargin(), GetHeight());
}

QRect CEchogramView::ScrollRect() const
{
    // The slope strip right of the newest slope column stays background.
    const QRect area = AreaRect();
    if (m_slopeReference)
        return area.adjusted(0, 0, -std::min(m_q, area.width()), 0);
    return area;
}

QRect CEchogramView::ScaleRect() const
{
    const int margin = m_picture.GetScaleMargin();
    // The scale is the header with rows, and the strip on the right with columns.
    if (m_picture.IsRowOrientation())
        return QRect(0, 0, GetWidth(), m_picture.GetTopMargin());
    return QRect(GetWidth() - margin, 0, margin, GetHeight());
}

void CEchogramView::NotePing(bool scaleChanged)
{
    const QRect scroll = ScrollRect();
    // A scroll rectangle that changes while lines are pending cannot be combined with them, so the
    // next flush repaints the whole area.
    if (scroll != m_pendingScroll) {
        m_pendingAll = m_pendingAll || m_pendingLines > 0;
        m_pendingScroll = scroll;
    }
    // Labels written earlier move on with the picture.
    if (m_picture.IsRowOrientation())
        m_pendingLabels.translate(0, 1);
    else
        m_pendingLabels.translate(-1, 0);
    // After moving one line, rows down and columns left, old labels are kept only inside the
    // scroll rectangle. This ping's labels join them, clipped to the area.
    m_pendingLabels = (m_pendingLabels & scroll) + (m_marks.Labels() & AreaRect());
    m_marks.ClearLabels();
    ++m_pendingLines;
    m_pendingScale = m_pendingScale || scaleChanged;
    if (m_frameTimer.isActive())
        return;
    // At most one update of the window a screen frame. A ping a frame or
    // more after the last update is shown at the end of its own update, in
    // the paint that the other panes' updates of the ping bring anyway: a
    // timer of its own would wake this thread once more and paint again.
    const qint64 wait = FrameInterval() - m_sinceFlush.elapsed();
    if (wait > 0)
        m_frameTimer.start(static_cast<int>(wait));
    else
        m_flushWithPing = true;
}

int CEchogramView::FrameInterval() const
{
    const double hz = screen() ? screen()->refreshRate() : 0.0;
    // 1000 / rate is truncated: 60 Hz gives 16 ms and 144 Hz gives 6 ms. Without a screen, or
    // below 1 Hz, it is 16 ms.
    return hz >= 1.0 ? static_cast<int>(1000.0 / hz) : 16;
}

void CEchogramView::FlushUpdates()
{
    m_frameTimer.stop();
    if (!HasPendingUpdates())
        return;
    const QRect moving = m_pendingScroll;
    const int lines = m_pendingLines;
    const bool rows = m_picture.IsRowOrientation();
    const int extent = rows ? moving.height() : moving.width();
    // The whole area is repainted when asked for, when the view is hidden, or when at least the
    // scroll rectangle's extent has passed. For example, 600 lines over 580 columns have replaced
    // everything.
    if (m_pendingAll || !isVisible() || lines >= extent) {
        update(AreaRect());
    } else if (lines > 0) {
        // Qt moves what the window shows and repaints the lines exposed.
        if (rows)
            scroll(0, lines, moving);
        else
            scroll(-lines, 0, moving);
        if (!m_pendingLabels.isEmpty())
            update(m_pendingLabels);
    }
    if (m_pendingScale)
        update(ScaleRect());
    // The overlays stay where they are while the picture moves under them.
    m_tools.RepaintLines(lines);
    // Everything pending is cleared, and the frame clock restarts from this flush.
    m_pendingLines = 0;
    m_pendingLabels = QRegion();
    m_pendingAll = false;
    m_pendingScale = false;
    m_sinceFlush.restart();
}

void CEchogramView::WritePing(CEchogramDoc& doc, CEchogramPicture::Column& column, bool hasDepth, double depth)
{
    const CEchogramDoc::SShownPing& ping = doc.Shown();
    column.samples = ping.column.data();
    column.sampleCount = static_cast<int>(ping.column.size());
    m_access->GetColorScale(m_scale);
    column.scale = &m_scale;
    column.selector = doc.m_echogramType;
    column.secondScale = ping.bottomSubstituted;
    column.secondScaleStart = ping.bottomRow;
    column.allBackground = doc.m_contourLine;
    column.keepBackground = doc.m_pingFilter;
    // Pings as rows take the side-scan extents. The side is 1 for a document side of 1, and 0
    // otherwise.
    if (m_picture.IsRowOrientation()) {
        column.left = doc.m_sidescanRange[0];
        column.right = doc.m_sidescanRange[1];
        column.side = doc.m_sidescanSide == 1 ? 1 : 0;
        m_picture.WriteRow(column);
        return;
    }
    column.bottomGap = doc.m_whiteLine;
    column.bottomLine = doc.m_bottomShown;
    column.range = doc.Shown().range;
    column.hasDepth = hasDepth;
    column.depth = depth;
    // Surface and trawl columns start at the shown start. Bottom columns start at depth - start:
    // depth 80 and start 10 give 70. Any other reference starts at 0.
    switch (doc.m_rangeReference) {
    case CEchogramDoc::SURFACE:
    case CEchogramDoc::TRAWL:
        column.reference = doc.Shown().start;
        break;
    case CEchogramDoc::BOTTOM:
        column.reference = depth - doc.Shown().start;
        break;
    default:
        column.reference = 0.0;
        break;
    }
    m_picture.WriteColumn(column);
}

void CEchogramView::SetAnnotation(const char* text)
{
    // Ignored without a document or while frozen. A null text sets only the mark, and a text is
    // kept until the next ping writes it.
    if (!m_document || m_document->m_frozen)
        return;
    m_annotationMark = true;
    if (text) {
        m_annotationTextDue = true;
        m_annotationText = text;
    }
}

std::pair<double, double> CEchogramView::ScaleValues() const
{
    const CEchogramDoc& doc = *m_document;
    // Rows show the side-scan extents in the depth unit. Columns go through ToDepthUnit, so slope
    // angles stay angles.
    if (m_picture.IsRowOrientation())
        return {CDepthUnit::FromMeters(doc.m_sidescanRange[0]), CDepthUnit::FromMeters(doc.m_sidescanRange[1])};
    return {CEchogramMarkWriter::ToDepthUnit(doc.ShownRangeStart(), doc.m_rangeReference),
            CEchogramMarkWriter::ToDepthUnit(doc.ShownRangeOffset(), doc.m_rangeReference)};
}

QImage CEchogramView::ShowImage() const
{
    const QImage surface = SurfaceImage();
    // Without a surface or an attached picture, the surface image is returned as it lies in
    // memory.
    if (surface.isNull() || !m_picture.IsAttached())
        return surface;
    QImage shown(surface.size(), QImage::Format_Indexed8);
    shown.setColorTable(surface.colorTable());
    // An indexed copy in the order the picture shows, with the surface's colour table.
    m_picture.CopyTo(shown.bits(), static_cast<int>(shown.bytesPerLine()));
    return shown;
}

int CEchogramView::SurfaceParts(const QRect& shown, SurfacePart (&parts)[kMaxSurfaceParts]) const
{
    if (!m_picture.IsAttached())
        return CSCView::SurfaceParts(shown, parts);
    CEchogramPicture::Part ring[CEchogramPicture::kMaxParts];
    const int n = m_picture.Parts(shown.x(), shown.y(), shown.width(), shown.height(), ring);
    for (int k = 0; k < n; ++k) {
        const QRect source(ring[k].x, ring[k].row, ring[k].width, ring[k].rows);
        // Each part pairs the shown rectangle (source moved back by its offsets) with where its
        // bytes lie in the ring.
        parts[k] = {source.translated(-ring[k].dx, -ring[k].drow), source};
    }
    return n;
}

void CEchogramView::CopyNewestLine(CPrinterPage& page, const CPrinterPage::ColourMap& map, int x, int& y, double scale)
{
    CDIBSection* surface = GetSurface();
    if (!m_enabled || !surface || !surface->GetBits())
        return;
    const BYTE* bits = surface->GetBits();
    const std::ptrdiff_t stride = CDIBSection::RowBytes(GetWidth(), 8);
    if (m_picture.IsRowOrientation()) {
        // The row stands up on the paper: pixel i goes to y + i × scale, and
        // a scale above 1 widens each pixel instead of leaving gaps.
        const int row = m_picture.NewestRow();
        // Pixel 0 is not copied. `to` is at least from + 1, so no pixel vanishes when the scale is
        // below 1.
        for (int i = 1; i < GetWidth() && scale > 0.0; ++i) {
            const int from = EchogramMapping::ScaledExtent(i, scale);
            const int to = std::max(from + 1, EchogramMapping::ScaledExtent(i + 1, scale));
            page.FillColumn(x, y + from, to - from, map[m_picture.At(i, row)]);
        }
    } else {
        // The newest column as it shows: one column of the ring in memory,
        // stretched by the nearest pixel (a blended colour would be no
        // colour of the scale).
        const int column = m_picture.NewestColumn() - (m_slopeReference ? m_q : 0);
        const int height = EchogramMapping::ScaledExtent(GetHeight(), scale);
        CEchogramPicture::Part part[CEchogramPicture::kMaxParts];
        // The column is copied only when it lies in a single part of the ring. y still advances by
        // the scaled height either way.
        if (column >= 0 && height > 0 && m_picture.Parts(column, 0, 1, GetHeight(), part) == 1)
            page.CopyColumn(x, y, height, bits + static_cast<std::ptrdiff_t>(part[0].row) * stride + part[0].x,
                            part[0].rows, stride, map);
        y += height;
    }
}

void CEchogramView::AddLineExtent(int& y) const
{
    // The unscaled size of one line: the width for rows, the height for columns.
    y += m_picture.IsRowOrientation() ? GetWidth() : GetHeight();
}

std::string CEchogramView::FormatScaleValue(double value, const std::string& unit)
{
    char text[64];
    // Values of 1000 and up are written five wide without the unit, so 1250 becomes " 1250".
    // Smaller ones take the unit, so 12.4 with "m" becomes " 12m".
    if (value >= 1000.0)
        std::snprintf(text, sizeof text, "%5.0f", value);
    else
        std::snprintf(text, sizeof text, "%3.0f%s", value, unit.c_str());
    return text;
}

std::string CEchogramView::FormatExtentValue(double value)
{
    char text[64];
    // Four wide with no decimals, so 75 becomes "  75".
    std::snprintf(text, sizeof text, "%4.0f", value);
    return text;
}

int CEchogramView::TickRow(int k, int height)
{
    // k tenths of the height, rounded half away from zero: height 395 and k = 3 give 118.5, which
    // becomes 119.
    const double y = static_cast<double>(k) * height / 10.0;
    return static_cast<int>(y >= 0.0 ? y + 0.5 : y - 0.5);
}

void CEchogramView::OnDraw(QPainter& painter)
{
    if (!m_enabled || !m_document || !m_document->GetChannel())
        return;
    DrawSurface(painter);
    m_tools.Draw(painter, PaintRegion(), GetColourTable());
    // The scale is redrawn only when the paint touches it.
    if (PaintRegion().intersects(ScaleRect()))
        DrawScale(painter);
}

void CEchogramView::DrawScale(QPainter& painter)
{
    const int margin = m_picture.GetScaleMargin();
    // Strips of 19 pixels or less show no scale.
    if (margin <= 19)
        return;
    if (m_picture.IsRowOrientation()) {
        DrawRowScale(painter);
        return;
    }
    const int w = GetWidth(), h = GetHeight();
    const int reference = m_document->m_rangeReference;
    // The values stored here are the ones NotePing compares against to notice a scale change.
    std::tie(m_scaleTop, m_scaleBottom) = ScaleValues();
    const std::string unit = reference == CEchogramDoc::SLOPE ? "deg" : CDepthUnit::GetUnitSymbol();

    const QColor text = GetColourTable()[CPaletteControl::kTextIndex];
    painter.fillRect(w - margin, 0, margin, h, GetColourTable()[CPaletteControl::kBackgroundIndex]);
    painter.setPen(QPen(text, 1));
    const int textHeight = painter.fontMetrics().height();
    m_topText.Set(QString::fromStdString(FormatScaleValue(m_scaleTop, unit)), painter.font());
    m_bottomText.Set(QString::fromStdString(FormatScaleValue(m_scaleBottom, unit)), painter.font());
    painter.drawStaticText(w - margin + 3, 0, m_topText.laidOut);
    // The bottom value is drawn only when two text lines fit.
    if (2 * textHeight < h)
        painter.drawStaticText(w - margin + 3, h - textHeight, m_bottomText.laidOut);
    painter.drawLine(w - margin, 0, w - margin, h);
    // Nine ticks, one at each tenth of the height, 5 pixels into the strip.
    for (int k = 1; k <= 9; ++k) {
        const int y = TickRow(k, h);
        painter.drawLine(w - margin, y, w - margin + 5, y);
    }
}

void CEchogramView::DrawRowScale(QPainter& painter)
{
    const int header = m_picture.GetTopMargin();
    if (header <= 0)
        return;
    const int w = GetWidth();
    std::tie(m_scaleTop, m_scaleBottom) = ScaleValues();
    const QColor text = GetColourTable()[CPaletteControl::kTextIndex];
    painter.fillRect(0, 0, w, header, GetColourTable()[CPaletteControl::kBackgroundIndex]);
    painter.setPen(QPen(text, 1));
    m_topText.Set(QString::fromStdString(FormatExtentValue(m_scaleTop)), painter.font());
    m_bottomText.Set(QString::fromStdString(FormatExtentValue(m_scaleBottom)), painter.font());
    painter.drawStaticText(3, 1, m_topText.laidOut);
    const int rightWidth = static_cast<int>(std::ceil(m_bottomText.laidOut.size().width()));
    painter.drawStaticText(w - rightWidth - 10, 1, m_bottomText.laidOut);
    painter.drawLine(1, header - 3, w - 1, header - 3);
    // The ticks divide the width less one into tenths, shifted 1 pixel right, and are 5 pixels
    // long.
    for (int k = 1; k <= 9; ++k) {
        const int x = TickRow(k, w - 1) + 1;
        painter.drawLine(x, header - 3, x, header - 8);
    }
}

unsigned& CEchogramView::ToolHitCounter()
{
    // Shared by every echogram view; only the user-interface thread counts.
    static unsigned counter = 0;
    return counter;
}

int CEchogramView::OnToolHitTest(const QPoint& point, CEchogramInteraction::SToolHit* tool)
{
    // The hit test reads the view as it is now, through the tools' PointerView.
    return CEchogramInteraction::ToolHitTest(PointerView(), point.x(), point.y(), ToolHitCounter(), tool);
}

bool CEchogramView::event(QEvent* event)
{
    // Only tool-tip events go to the tools, and they are reported as handled.
    if (event->type() != QEvent::ToolTip)
        return CSCView::event(event);
    m_tools.ToolTip(static_cast<QHelpEvent*>(event));
    return true;
}

LRESULT CEchogramView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == app::WM_ES_ANNOTATION) {
        // lParam holds the annotation's text; a null one makes only a mark.
        SetAnnotation(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    return CSCView::OnMessage(message, wParam, lParam);
}

void CEchogramView::wheelEvent(QWheelEvent* event)
{
    m_tools.Wheel(event);
}

void CEchogramView::mousePressEvent(QMouseEvent* event)
{
    m_tools.Press(event);
}

void CEchogramView::mouseMoveEvent(QMouseEvent* event)
{
    m_tools.Move(event);
}

void CEchogramView::mouseReleaseEvent(QMouseEvent* event)
{
    m_tools.Release(event);
}

void CEchogramView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_tools.DoubleClick(event);
}
