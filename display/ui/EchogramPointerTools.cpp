/*
 * Turns the view's pointer events into echogram actions and paints two overlays on top of the
 * painted picture. Every handler reaches the view only through IEchogramPointerTarget, the
 * document it returns and the pointed channel. From there it changes the threshold, the document's
 * window, the marker value or the settings, sends position marks through the geographic history
 * and writes an "X" into the picture with WriteIntoPicture. Between events it keeps the marker
 * drag flag, the measuring line's two points and the row where the marker line was last drawn,
 * which RepaintLines compares after a scroll. AfterPing keeps the measuring start and the external
 * depth history in step with the pings, and Draw runs inside the view's paint, using the view's
 * colour table.
 */
#include "display/ui/EchogramPointerTools.h"

#include "display/DIBSection.h"
#include "display/EchogramDoc.h"
#include "display/PaletteControl.h"
#include "display/ui/EchogramMarkWriter.h"
#include "display/ui/EchogramViewChannel.h"
#include "display/ui/ViewContext.h"
#include "sensors/GeographicInfo.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// The mark font is made once: 14-pixel lines, characters 10 pixels wide on average, demi-bold, so
// the "X" of a position mark has the same size at every click.
CEchogramPointerTools::CEchogramPointerTools(IEchogramPointerTarget& view, const SViewContext& context)
    : m_view(view), m_context(context), m_markFont(CEchogramMarkWriter::PictureFont(14, 10, QFont::DemiBold))
{}

int CEchogramPointerTools::AreaWidth() const
{
    return m_view.PointerLayout().AreaWidth();
}

// Without a document the result stays default-constructed. Otherwise it gathers the shown window,
// the layout, the side-scan extent and the channel's readings for the hit test. rowBytes is the
// stride of an 8-bit surface of the view's width, the same stride the view uses for its picture
// bytes.
CEchogramInteraction::SPointerView CEchogramPointerTools::PointerView() const
{
    CEchogramInteraction::SPointerView v;
    if (!m_view.GetDocument())
        return v;
    const CEchogramDoc& doc = *m_view.GetDocument();
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    IEchogramViewChannel& channel = m_view.PointedChannel();
    v.reference = doc.m_rangeReference;
    v.start = doc.ShownStart();
    v.range = doc.ShownRange();
    v.width = layout.width;
    v.height = layout.height;
    v.margin = layout.scaleMargin;
    v.rowBytes = static_cast<int>(CDIBSection::RowBytes(layout.width, 8));
    v.rows = layout.rows;
    v.left = doc.m_sidescanRange[0];
    v.right = doc.m_sidescanRange[1];
    v.beamAngle = channel.GetBeamAngle();
    v.hasDepth = channel.GetDepth(v.depth);
    v.threshold = channel.GetThreshold(doc.m_echogramType);
    return v;
}

// A tip appears only when the view is enabled, has a document and the hit test returns an index of
// 0 or more. Qt hides it again once the pointer leaves the tool's rectangle. In every other case
// any tip is hidden and the event is ignored.
void CEchogramPointerTools::ToolTip(QHelpEvent* event)
{
    CEchogramInteraction::SToolHit tool;
    if (!m_view.IsEnabled() || !m_view.GetDocument() || m_view.OnToolHitTest(event->pos(), &tool) < 0) {
        QToolTip::hideText();
        event->ignore();
        return;
    }
    QToolTip::showText(event->globalPos(), QString::fromStdString(tool.text), &m_view.PointerWindow(),
                       QRect(QPoint(tool.left, tool.top), QPoint(tool.right, tool.bottom)));
}

void CEchogramPointerTools::Wheel(QWheelEvent* event)
{
    // The event is accepted even when nothing changes, so a wheel over the view never reaches the
    // widgets around it.
    event->accept();
    const int delta = event->angleDelta().y();
    if (!m_view.IsEnabled() || !m_view.GetDocument() || delta == 0)
        return;
    const QPoint p = event->position().toPoint();
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    // With pings as rows the whole window sets the threshold. With columns, only the area left of
    // the scale strip sets it, and the strip moves the window instead.
    if (layout.rows || p.x() < layout.AreaWidth()) {
        // The threshold of the picture's colour scale; the next pings show it.
        IEchogramViewChannel& access = m_view.PointedChannel();
        const int selector = m_view.GetDocument()->m_echogramType;
        const double level = access.GetThreshold(selector);
        const double next = CEchogramInteraction::WheelThreshold(level, delta);
        // The channel is written only when WheelThreshold returns a different level, for example
        // when the level is not already at a limit.
        if (next != level)
            access.SetThreshold(selector, next);
        // The tool tip shows the new value: the pointer nudged one pixel,
        // the other way each step (one toggle for every echogram view).
        static bool toggle = false;
        toggle = !toggle;
        QCursor::setPos(event->globalPosition().toPoint() + QPoint(toggle ? -1 : 1, 0));
        return;
    }
    // The whole window, scale and picture together, is repainted only when the document reports
    // that its window changed.
    if (StripWheel(delta, event->modifiers(), event->buttons()))
        m_view.PointerWindow().update(0, 0, layout.width, layout.height);
}

// The checks run in order of priority. First a Ctrl wheel that the environment takes as a timing
// correction. Then, in fixed-interval mode, Ctrl and the left button. Only after these does the
// document move its window. Every earlier branch returns false, so the caller repaints nothing.
bool CEchogramPointerTools::StripWheel(int delta, Qt::KeyboardModifiers keys, Qt::MouseButtons buttons)
{
    IEchogramViewEnvironment& environment = m_context.EchogramEnvironment();
    // Ctrl shifts the pings of a sounder that paces its own (one notch,
    // 120, is 12 ms), and nothing else.
    if (keys & Qt::ControlModifier) {
        // When the environment declines the correction, the Ctrl wheel falls through to the checks
        // below.
        if (environment.AddTimingCorrection(delta))
            return false;
    }
    double interval = 0.0;
    if (environment.GetFixedInterval(interval)) {
        // In fixed-interval mode Ctrl moves the sounder's ping counter and
        // the left button the interval, and nothing else.
        if (keys & Qt::ControlModifier) {
            environment.AddPingCount(delta);
            return false;
        }
        if (buttons & Qt::LeftButton) {
            // StepInterval changes `interval` in place; the environment is given the new value
            // only when a step was made.
            if (CEchogramInteraction::StepInterval(interval, delta))
                environment.SetFixedInterval(interval);
            return false;
        }
    }
    // A held left button counts as Shift for the document's strip wheel.
    const bool shift = (keys & Qt::ShiftModifier) || (buttons & Qt::LeftButton);
    bool depthValid = false, openingValid = false;
    double depth = 0.0, opening = 0.0;
    // The trawl's depth and opening go along with their validity flags, so the document gets only
    // the values the channel holds.
    m_view.PointedChannel().GetTrawl(depthValid, depth, openingValid, opening);
    return m_view.GetDocument()->StripWheel(delta, shift, depthValid, depth, openingValid, opening);
}

// The right button opens a dialog unless the left button is also held. Only a left press does
// anything else.
void CEchogramPointerTools::Press(QMouseEvent* event)
{
    if (!m_view.IsEnabled() || !m_view.GetDocument())
        return;
    const QPoint p = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (event->button() == Qt::RightButton) {
        if (!(event->buttons() & Qt::LeftButton))
            RunDialog(keys, p);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // With pings as rows, a left click anywhere asks for a position mark, and PositionMark itself
    // refuses the header band. With columns, only clicks left of the scale strip act. A surface
    // reference places a mark, Ctrl with variable depth takes the marker and starts a drag, and
    // Shift with a surface reference and slope enabled starts measuring. One click can do several
    // of these.
    if (m_view.PointerLayout().rows) {
        PositionMark(p);
    } else if (p.x() < AreaWidth()) {
        const CEchogramDoc& doc = *m_view.GetDocument();
        if (doc.m_rangeReference == CEchogramDoc::SURFACE)
            PositionMark(p);
        if (doc.m_variableDepth && (keys & Qt::ControlModifier)) {
            TakeMarker(p.y());
            m_markerDrag = true;
        }
        if ((keys & Qt::ShiftModifier) && doc.m_rangeReference == CEchogramDoc::SURFACE &&
            m_view.PointedChannel().IsSlopeEnabled())
            StartMeasuring(p);
    }
    // The whole window is repainted after every left press that reaches this point, whether or not
    // anything changed.
    m_view.PointerWindow().update();
}

// The value comes from the pointer row through the reference, the shown window, the height and the
// orientation. Repainting is left to the caller.
void CEchogramPointerTools::TakeMarker(int y)
{
    CEchogramDoc& doc = *m_view.GetDocument();
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    const double value = CEchogramInteraction::MarkerValueAt(doc.m_rangeReference, doc.ShownStart(), doc.ShownRange(),
                                                             layout.height, layout.rows, y);
    doc.SetMarkerValue(value);
}

// Slope history is indexed back from the newest column at AreaWidth - 1. For example, with an area
// 500 wide, x = 480 reads index 19. Without a stored value the measuring state stays off. The
// start row places that depth in the shown window: start 10, range 40, depth 30 and height 400
// give row 200. It stays -1 when the depth lies outside the window or the range is zero.
void CEchogramPointerTools::StartMeasuring(const QPoint& p)
{
    double depth = 0.0;
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    if (!m_view.PointedChannel().GetSlopeHistoryValue(layout.AreaWidth() - p.x() - 1, depth)) {
        m_measuring = false;
        return;
    }
    const double start = m_view.GetDocument()->ShownStart(), range = m_view.GetDocument()->ShownRange();
    int row = -1;
    if (range > 0.0 && depth > start && depth < start + range)
        row = static_cast<int>((depth - start) / range * layout.height);
    m_measureStart = QPoint(p.x(), row);
    m_measureEnd = p;
    m_measuring = true;
    m_view.PointerWindow().update(layout.area);
}

// The cursor and the focus follow every move, even in a disabled view. The drag follows only while
// the left button is held without Shift. The measuring end follows only while Shift is held.
// Outside the area neither is updated, but both states are kept.
void CEchogramPointerTools::Move(QMouseEvent* event)
{
    QWidget& window = m_view.PointerWindow();
    if (window.cursor().shape() != Qt::ArrowCursor)
        window.setCursor(Qt::ArrowCursor);
    FocusFrame();
    if (!m_view.IsEnabled() || !m_view.GetDocument())
        return;
    const QPoint p = event->position().toPoint();
    const bool inArea = p.x() < AreaWidth();
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (m_markerDrag && inArea && (event->buttons() & Qt::LeftButton) && !(keys & Qt::ShiftModifier)) {
        TakeMarker(p.y());
        window.update(m_view.PointerLayout().area);
    }
    if (m_measuring && inArea && (keys & Qt::ShiftModifier)) {
        m_measureEnd = p;
        window.update(m_view.PointerLayout().area);
    }
}

// Only the left button's release ends the drag and the measuring. The area is repainted so that
// the measuring line's overlay disappears.
void CEchogramPointerTools::Release(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_markerDrag = false;
    if (m_measuring) {
        m_measuring = false;
        m_view.PointerWindow().update(m_view.PointerLayout().area);
    }
}

void CEchogramPointerTools::DoubleClick(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_view.IsEnabled() && m_view.GetDocument())
        PositionMark(event->position().toPoint());
}

// Walks up to the nearest enclosing QMdiSubWindow only, makes it the active subwindow of its area,
// then gives this window the focus.
void CEchogramPointerTools::FocusFrame()
{
    QWidget& window = m_view.PointerWindow();
    if (window.hasFocus())
        return;
    // The channel under the mouse becomes the active one, with this view
    // in focus.
    for (QWidget* w = window.parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = frame->mdiArea())
                area->setActiveSubWindow(frame);
            break;
        }
    window.setFocus(Qt::MouseFocusReason);
}

// Ctrl and Shift together open the filter. Otherwise, with rows, a click below the header opens
// the echogram settings; with columns, a click left of the strip does. Any other click opens the
// range settings.
void CEchogramPointerTools::RunDialog(Qt::KeyboardModifiers keys, const QPoint& p)
{
    // A stop, or a replay's next file, may take the frame and this view
    // while the dialog runs: only a view still there is repainted, and
    // nothing of these tools, which go with it, is touched after it.
    const QPointer<QWidget> alive(&m_view.PointerWindow());
    CEchogramDoc* doc = m_view.GetDocument();
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if ((keys & both) == both) {
        doc->OnEchogramFilter();
    } else {
        const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
        const bool settings = layout.rows ? p.y() > layout.topMargin : p.x() < layout.AreaWidth();
        if (settings)
            doc->OnEchogramSettings();
        else
            doc->OnRangeSettings();
    }
    // The QPointer turns null when the window is destroyed while the dialog runs.
    if (alive)
        alive->update();
}

// Clicks in the 10 pixels below the top margin, and views without a geographic history, send
// nothing.
void CEchogramPointerTools::PositionMark(const QPoint& p)
{
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    if (p.y() < layout.topMargin + 10 || !m_context.geographicHistory)
        return;
    IGeographicHistory& history = **m_context.geographicHistory;
    const CEchogramDoc& doc = *m_view.GetDocument();
    int sent = 0;
    if (!layout.rows) {
        // Pings back from the newest column: with an area 500 wide, x = 470 is 30 pings back. The
        // depth at the click row is sent as both depth values.
        const int back = layout.AreaWidth() - p.x();
        const double depth = CEchogramInteraction::DepthAt(doc.ShownStart(), doc.ShownRange(), layout.height, p.y());
        sent = history.FormatPingPosition(back, false, depth, depth, false, 0);
    } else {
        const int back = p.y() - layout.topMargin;
        // The row under the header is an index into the external history, newest first. A row that
        // history does not yet reach sends nothing.
        if (back < 0 || static_cast<std::size_t>(back) >= m_externalHistory.size())
            return;
        const double l = -doc.m_sidescanRange[0], e = doc.m_sidescanRange[1];
        // The across distance is linear from -left at x = 0 to right at the full width. With both
        // extents at 50 and a width of 400, x = 100 gives -50 + 100 × 100 / 400 = -25. max keeps a
        // zero width from dividing.
        const double across = l + (e - l) * p.x() / std::max(1, layout.width);
        // The side sent is 1 for a document side of 0, and 0 for any other side.
        const int side = doc.m_sidescanSide == 0 ? 1 : 0;
        sent = history.FormatPingPosition(back, true, across, m_externalHistory[static_cast<std::size_t>(back)], true,
                                          side);
    }
    // The "X" is written only when the position was sent.
    if (!sent)
        return;
    // Into the picture, so that it moves on with it; 0xFF is the plain
    // colour value the mark is written with, index 255.
    const QString x = QStringLiteral("X");
    const QFontMetrics metrics(m_markFont);
    // The box is centred on the click point, one character wide and one line high.
    const QRect box(p.x() - metrics.horizontalAdvance(x) / 2, p.y() - metrics.height() / 2,
                    metrics.horizontalAdvance(x), metrics.height());
    m_view.WriteIntoPicture(x, m_markFont, box, 0xFF);
}

// With columns, the picture moves one column left each ping, so the measuring start moves with it.
// With rows nothing more is needed.
void CEchogramPointerTools::AfterPing()
{
    if (m_measuring)
        m_measureStart.rx() -= 1;
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    if (!layout.rows)
        return;
    // The row's external depth, which a click on the row sends.
    const CEchogramDoc& doc = *m_view.GetDocument();
    double external = 0.0;
    // The depth kept is that of the last source in the list whose non-empty name contains the
    // document's depth source name. It is 0 when external depth is off or no source matches.
    if (doc.m_externalDepth)
        for (const SExternalSource& source : doc.GetContext().ExternalDepth().GetSources())
            if (!source.name.empty() && source.name.find(doc.m_depthSourceName) != std::string::npos)
                external = source.depth;
    m_externalHistory.push_front(external);
    // Each ping adds one entry at the front, so an index is the number of rows back. Length is
    // capped at the larger side, e.g. 800 for an 800 × 600 view.
    const std::size_t keep = static_cast<std::size_t>(std::max(layout.width, layout.height));
    while (m_externalHistory.size() > keep)
        m_externalHistory.pop_back();
}

// While measuring, the whole area is repainted and nothing else is done. Without variable depth
// there is no marker line to repaint.
void CEchogramPointerTools::RepaintLines(int lines)
{
    QWidget& window = m_view.PointerWindow();
    if (m_measuring) {
        window.update(m_view.PointerLayout().area);
        return;
    }
    if (!m_view.GetDocument() || !m_view.GetDocument()->m_variableDepth)
        return;
    // A scroll along the marker line leaves it in place and moves only its
    // label; one across it (pings as rows) moves the line too. A line moved
    // or relabelled is repainted where it was and where it is.
    const bool rows = m_view.PointerLayout().rows;
    const int row = MarkerLineRow();
    const int across = rows ? lines : 0;
    // The old position needs no repaint only when both the row and the label text are unchanged.
    const bool kept = row == m_markerDrawnRow && MarkerLabelText() == m_markerText.text;
    if (!kept && m_markerDrawnRow >= 0)
        window.update(MarkerBand(m_markerDrawnRow).adjusted(0, 0, 0, across));
    if (row >= 0)
        window.update(kept && !rows ? MarkerLabelBox(row) : MarkerBand(row).adjusted(0, 0, 0, across));
}

// The document is dereferenced without a check; OnDraw reaches this only with a document.
void CEchogramPointerTools::Draw(QPainter& painter, const QRegion& repainted, const QVector<QRgb>& colours)
{
    if (m_measuring)
        DrawMeasuringLine(painter, colours);
    if (m_view.GetDocument()->m_variableDepth)
        DrawMarkerLine(painter, repainted, colours);
}

// Surface and trawl rows are flipped when pings are rows. With a height of 400, row 100 becomes
// 300, and -1 stays -1. The bottom reference measures with the start negated. Any other reference
// has no line.
int CEchogramPointerTools::MarkerLineRow() const
{
    const CEchogramDoc& doc = *m_view.GetDocument();
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    const double value = doc.m_variableDepthValue;
    const int h = layout.height;
    switch (doc.m_rangeReference) {
    case CEchogramDoc::SLOPE:
        return EchogramMarks::SlopeMarkerRow(value, doc.ShownStart(), doc.ShownRange(), h);
    case CEchogramDoc::SURFACE:
    case CEchogramDoc::TRAWL: {
        int row = EchogramMarks::MarkerRow(value, doc.ShownStart(), doc.ShownRange(), h);
        if (row >= 0 && layout.rows)
            row = h - row;
        return row;
    }
    case CEchogramDoc::BOTTOM:
        return EchogramMarks::MarkerRow(value, -doc.ShownStart(), doc.ShownRange(), h);
    default:
        return -1;
    }
}

QRect CEchogramPointerTools::MarkerBand(int row) const
{
    // The band starts at the line's row and holds the line plus one text line and 2 pixels, across
    // the echogram area.
    const int text = QFontMetrics(m_view.PointerWindow().font()).height();
    return QRect(0, row, AreaWidth(), text + 2);
}

QRect CEchogramPointerTools::MarkerLabelBox(int row) const
{
    // The text's box and a pixel either way for what a glyph overhangs.
    const int width = static_cast<int>(std::ceil(m_markerText.laidOut.size().width())) + 2;
    // Intersected with a box of the label's width, so the result is never taller than the band.
    return MarkerBand(row) & QRect(0, row, width, m_view.PointerLayout().height);
}

QString CEchogramPointerTools::MarkerLabelText() const
{
    const CEchogramDoc& doc = *m_view.GetDocument();
    return QString::fromStdString(CEchogramInteraction::MarkerLabel(doc.m_rangeReference, doc.m_variableDepthValue));
}

void CEchogramPointerTools::DrawMarkerLine(QPainter& painter, const QRegion& repainted, const QVector<QRgb>& colours)
{
    const int row = MarkerLineRow();
    if (row < 0 || row >= m_view.PointerLayout().height)
        return;
    // The row is stored before drawing, so RepaintLines knows where the line is even when the
    // label is skipped.
    m_markerDrawnRow = row;
    const int area = AreaWidth();
    // The line a piece for each rectangle repainted: a line across a clip
    // of several rectangles is drawn pixel by pixel against the clip.
    const QColor colour(colours[EchogramMapping::kMarker]);
    // The line spans area + 1 pixels, reaching the first column right of the echogram area.
    const QRect line(0, row, area + 1, 1);
    for (const QRect& rect : repainted)
        if (const QRect piece = rect & line; !piece.isEmpty())
            painter.fillRect(piece, colour);
    // Laid out once a value: every ping repaints the label.
    m_markerText.Set(MarkerLabelText(), painter.font());
    // The label is skipped when it is at least as wide as the area, or when the repaint misses its
    // box.
    if (std::ceil(m_markerText.laidOut.size().width()) >= area || !repainted.intersects(MarkerLabelBox(row)))
        return;
    painter.setPen(QPen(colour, 1));
    painter.drawStaticText(0, row + 1, m_markerText.laidOut);
}

void CEchogramPointerTools::DrawMeasuringLine(QPainter& painter, const QVector<QRgb>& colours)
{
    const IEchogramPointerTarget::SLayout layout = m_view.PointerLayout();
    const int area = layout.AreaWidth();
    painter.setPen(QPen(QColor(colours[CPaletteControl::kTextIndex]), 1));
    painter.drawLine(m_measureStart, m_measureEnd);
    // Both points are turned into history indices the way StartMeasuring does it: area width - x -
    // 1.
    const int c1 = area - m_measureStart.x() - 1, c2 = area - m_measureEnd.x() - 1;
    double stored = 0.0;
    IEchogramViewChannel& channel = m_view.PointedChannel();
    channel.GetSlopeHistoryValue(c1, stored);
    const double distance = channel.GetSlopeDistance(c1, c2);
    const CEchogramDoc& doc = *m_view.GetDocument();
    // The height is the stored depth at the start minus the depth shown at the end point's row.
    const double height =
        stored - CEchogramInteraction::DepthAt(doc.ShownStart(), doc.ShownRange(), layout.height, m_measureEnd.y());
    m_measureText = QString::fromStdString(CEchogramInteraction::MeasuringText(distance, height));
    // At the end point, its foot on the end point's row, left of it near the
    // strip; never out of the area on the left or the top, where a line
    // ending close to the corner would leave it cut.
    const QFontMetrics metrics = painter.fontMetrics();
    const int width = metrics.horizontalAdvance(m_measureText);
    int x = m_measureEnd.x();
    // A label that would cross the strip moves left of the end point. With an area 500 wide, an
    // end at x = 450 and a text 80 wide, it starts at 370.
    if (x + width > area)
        x -= width;
    const int top = std::max(0, m_measureEnd.y() - metrics.height());
    m_measureTextBox = QRect(std::max(0, x), top, width, metrics.height());
    painter.drawText(m_measureTextBox.left(), top + metrics.ascent(), m_measureText);
}
