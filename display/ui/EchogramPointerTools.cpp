#include "display/ui/EchogramPointerTools.h"

#include "display/EchogramDoc.h"
#include "display/ui/EchogramView.h"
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

CEchogramPointerTools::CEchogramPointerTools(CEchogramView& view)
    : m_view(view), m_markFont(CEchogramMarkWriter::PictureFont(14, 10, QFont::DemiBold))
{}

int CEchogramPointerTools::AreaWidth() const
{
    return m_view.GetWidth() - m_view.m_picture.GetScaleMargin();
}

CEchogramInteraction::SPointerView CEchogramPointerTools::PointerView() const
{
    CEchogramInteraction::SPointerView v;
    if (!m_view.m_document)
        return v;
    const CEchogramDoc& doc = *m_view.m_document;
    v.reference = doc.m_rangeReference;
    v.start = doc.ShownStart();
    v.range = doc.ShownRange();
    v.width = m_view.GetWidth();
    v.height = m_view.GetHeight();
    v.margin = m_view.m_picture.GetScaleMargin();
    v.rowBytes = static_cast<int>(CDIBSection::RowBytes(m_view.GetWidth(), 8));
    v.rows = m_view.m_picture.IsRowOrientation();
    v.left = doc.m_sidescanRange[0];
    v.right = doc.m_sidescanRange[1];
    v.beamAngle = m_view.m_access->GetBeamAngle();
    v.hasDepth = m_view.m_access->GetDepth(v.depth);
    v.threshold = m_view.m_access->GetThreshold(doc.m_echogramType);
    return v;
}

void CEchogramPointerTools::ToolTip(QHelpEvent* event)
{
    CEchogramInteraction::SToolHit tool;
    if (!m_view.m_enabled || !m_view.m_document || m_view.OnToolHitTest(event->pos(), &tool) < 0) {
        QToolTip::hideText();
        event->ignore();
        return;
    }
    QToolTip::showText(event->globalPos(), QString::fromStdString(tool.text), &m_view,
                       QRect(QPoint(tool.left, tool.top), QPoint(tool.right, tool.bottom)));
}

void CEchogramPointerTools::Wheel(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    if (!m_view.m_enabled || !m_view.m_document || delta == 0)
        return;
    const QPoint p = event->position().toPoint();
    if (m_view.m_picture.IsRowOrientation() || p.x() < AreaWidth()) {
        // The threshold of the picture's colour scale; the next pings show it.
        IEchogramViewChannel& access = *m_view.m_access;
        const int selector = m_view.m_document->m_echogramType;
        const double level = access.GetThreshold(selector);
        const double next = CEchogramInteraction::WheelThreshold(level, delta);
        if (next != level)
            access.SetThreshold(selector, next);
        // The tool tip shows the new value: the pointer nudged one pixel,
        // the other way each step (one toggle for every echogram view).
        static bool toggle = false;
        toggle = !toggle;
        QCursor::setPos(event->globalPosition().toPoint() + QPoint(toggle ? -1 : 1, 0));
        return;
    }
    if (StripWheel(delta, event->modifiers(), event->buttons()))
        m_view.update(0, 0, m_view.GetWidth(), m_view.GetHeight());
}

bool CEchogramPointerTools::StripWheel(int delta, Qt::KeyboardModifiers keys, Qt::MouseButtons buttons)
{
    IEchogramViewEnvironment& environment = m_view.GetContext().EchogramEnvironment();
    // Ctrl shifts the pings of a sounder that paces its own (one notch,
    // 120, is 12 ms), and nothing else.
    if (keys & Qt::ControlModifier) {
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
            if (CEchogramInteraction::StepInterval(interval, delta))
                environment.SetFixedInterval(interval);
            return false;
        }
    }
    const bool shift = (keys & Qt::ShiftModifier) || (buttons & Qt::LeftButton);
    bool depthValid = false, openingValid = false;
    double depth = 0.0, opening = 0.0;
    m_view.m_access->GetTrawl(depthValid, depth, openingValid, opening);
    return m_view.m_document->StripWheel(delta, shift, depthValid, depth, openingValid, opening);
}

void CEchogramPointerTools::Press(QMouseEvent* event)
{
    if (!m_view.m_enabled || !m_view.m_document)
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
    if (m_view.m_picture.IsRowOrientation()) {
        PositionMark(p);
    } else if (p.x() < AreaWidth()) {
        const CEchogramDoc& doc = *m_view.m_document;
        if (doc.m_rangeReference == CEchogramDoc::SURFACE)
            PositionMark(p);
        if (doc.m_variableDepth && (keys & Qt::ControlModifier)) {
            TakeMarker(p.y());
            m_markerDrag = true;
        }
        if ((keys & Qt::ShiftModifier) && doc.m_rangeReference == CEchogramDoc::SURFACE &&
            m_view.m_access->IsSlopeEnabled())
            StartMeasuring(p);
    }
    m_view.update();
}

void CEchogramPointerTools::TakeMarker(int y)
{
    CEchogramDoc& doc = *m_view.m_document;
    const double value =
        CEchogramInteraction::MarkerValueAt(doc.m_rangeReference, doc.ShownStart(), doc.ShownRange(),
                                            m_view.GetHeight(), m_view.m_picture.IsRowOrientation(), y);
    doc.SetMarkerValue(value);
}

void CEchogramPointerTools::StartMeasuring(const QPoint& p)
{
    double depth = 0.0;
    if (!m_view.m_access->GetSlopeHistoryValue(AreaWidth() - p.x() - 1, depth)) {
        m_measuring = false;
        return;
    }
    const double start = m_view.m_document->ShownStart(), range = m_view.m_document->ShownRange();
    int row = -1;
    if (range > 0.0 && depth > start && depth < start + range)
        row = static_cast<int>((depth - start) / range * m_view.GetHeight());
    m_measureStart = QPoint(p.x(), row);
    m_measureEnd = p;
    m_measuring = true;
    m_view.update(m_view.AreaRect());
}

void CEchogramPointerTools::Move(QMouseEvent* event)
{
    if (m_view.cursor().shape() != Qt::ArrowCursor)
        m_view.setCursor(Qt::ArrowCursor);
    FocusFrame();
    if (!m_view.m_enabled || !m_view.m_document)
        return;
    const QPoint p = event->position().toPoint();
    const bool inArea = p.x() < AreaWidth();
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (m_markerDrag && inArea && (event->buttons() & Qt::LeftButton) && !(keys & Qt::ShiftModifier)) {
        TakeMarker(p.y());
        m_view.update(m_view.AreaRect());
    }
    if (m_measuring && inArea && (keys & Qt::ShiftModifier)) {
        m_measureEnd = p;
        m_view.update(m_view.AreaRect());
    }
}

void CEchogramPointerTools::Release(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_markerDrag = false;
    if (m_measuring) {
        m_measuring = false;
        m_view.update(m_view.AreaRect());
    }
}

void CEchogramPointerTools::DoubleClick(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_view.m_enabled && m_view.m_document)
        PositionMark(event->position().toPoint());
}

void CEchogramPointerTools::FocusFrame()
{
    if (m_view.hasFocus())
        return;
    // The channel under the mouse becomes the active one, with this view
    // in focus.
    for (QWidget* w = m_view.parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = frame->mdiArea())
                area->setActiveSubWindow(frame);
            break;
        }
    m_view.setFocus(Qt::MouseFocusReason);
}

void CEchogramPointerTools::RunDialog(Qt::KeyboardModifiers keys, const QPoint& p)
{
    // A stop, or a replay's next file, may take the frame and this view
    // while the dialog runs: only a view still there is repainted, and
    // nothing of these tools, which go with it, is touched after it.
    const QPointer<CEchogramView> alive(&m_view);
    CEchogramDoc* doc = m_view.m_document;
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if ((keys & both) == both) {
        doc->OnEchogramFilter();
    } else {
        const bool settings = m_view.m_picture.IsRowOrientation() ? p.y() > m_view.GetTopMargin() : p.x() < AreaWidth();
        if (settings)
            doc->OnEchogramSettings();
        else
            doc->OnRangeSettings();
    }
    if (alive)
        alive->update();
}

void CEchogramPointerTools::PositionMark(const QPoint& p)
{
    const SViewContext& context = m_view.GetContext();
    if (p.y() < m_view.GetTopMargin() + 10 || !context.geographicHistory)
        return;
    IGeographicHistory& history = **context.geographicHistory;
    const CEchogramDoc& doc = *m_view.m_document;
    int sent = 0;
    if (!m_view.m_picture.IsRowOrientation()) {
        const int back = AreaWidth() - p.x();
        const double depth =
            CEchogramInteraction::DepthAt(doc.ShownStart(), doc.ShownRange(), m_view.GetHeight(), p.y());
        sent = history.FormatPingPosition(back, false, depth, depth, false, 0);
    } else {
        const int back = p.y() - m_view.GetTopMargin();
        if (back < 0 || static_cast<std::size_t>(back) >= m_externalHistory.size())
            return;
        const double l = -doc.m_sidescanRange[0], e = doc.m_sidescanRange[1];
        const double across = l + (e - l) * p.x() / std::max(1, m_view.GetWidth());
        const int side = doc.m_sidescanSide == 0 ? 1 : 0;
        sent = history.FormatPingPosition(back, true, across, m_externalHistory[static_cast<std::size_t>(back)], true,
                                          side);
    }
    if (!sent)
        return;
    // Into the picture, so that it moves on with it; 0xFF is the plain
    // colour value the mark is written with, index 255.
    const QString x = QStringLiteral("X");
    const QFontMetrics metrics(m_markFont);
    const QRect box(p.x() - metrics.horizontalAdvance(x) / 2, p.y() - metrics.height() / 2,
                    metrics.horizontalAdvance(x), metrics.height());
    CEchogramMarkWriter& marks = m_view.m_marks;
    marks.ClearLabels();
    marks.WriteText(x, m_markFont, box, false, 0xFF, -1);
    marks.ClearLabels();
    m_view.PictureChanged(box);
}

void CEchogramPointerTools::AfterPing()
{
    if (m_measuring)
        m_measureStart.rx() -= 1;
    if (!m_view.m_picture.IsRowOrientation())
        return;
    // The row's external depth, which a click on the row sends.
    const CEchogramDoc& doc = *m_view.m_document;
    double external = 0.0;
    if (doc.m_externalDepth)
        for (const SExternalSource& source : doc.GetContext().ExternalDepth().GetSources())
            if (!source.name.empty() && source.name.find(doc.m_depthSourceName) != std::string::npos)
                external = source.depth;
    m_externalHistory.push_front(external);
    const std::size_t keep = static_cast<std::size_t>(std::max(m_view.GetWidth(), m_view.GetHeight()));
    while (m_externalHistory.size() > keep)
        m_externalHistory.pop_back();
}

void CEchogramPointerTools::RepaintLines(int lines)
{
    if (m_measuring) {
        m_view.update(m_view.AreaRect());
        return;
    }
    if (!m_view.m_document || !m_view.m_document->m_variableDepth)
        return;
    // A scroll along the marker line leaves it in place and moves only its
    // label; one across it (pings as rows) moves the line too. A line moved
    // or relabelled is repainted where it was and where it is.
    const bool rows = m_view.m_picture.IsRowOrientation();
    const int row = MarkerLineRow();
    const int across = rows ? lines : 0;
    const bool kept = row == m_markerDrawnRow && MarkerLabelText() == m_markerText.text;
    if (!kept && m_markerDrawnRow >= 0)
        m_view.update(MarkerBand(m_markerDrawnRow).adjusted(0, 0, 0, across));
    if (row >= 0)
        m_view.update(kept && !rows ? MarkerLabelBox(row) : MarkerBand(row).adjusted(0, 0, 0, across));
}

void CEchogramPointerTools::Draw(QPainter& painter)
{
    if (m_measuring)
        DrawMeasuringLine(painter);
    if (m_view.m_document->m_variableDepth)
        DrawMarkerLine(painter);
}

int CEchogramPointerTools::MarkerLineRow() const
{
    const CEchogramDoc& doc = *m_view.m_document;
    const double value = doc.m_variableDepthValue;
    const int h = m_view.GetHeight();
    switch (doc.m_rangeReference) {
    case CEchogramDoc::SLOPE:
        return EchogramMarks::SlopeMarkerRow(value, doc.ShownStart(), doc.ShownRange(), h);
    case CEchogramDoc::SURFACE:
    case CEchogramDoc::TRAWL: {
        int row = EchogramMarks::MarkerRow(value, doc.ShownStart(), doc.ShownRange(), h);
        if (row >= 0 && m_view.m_picture.IsRowOrientation())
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
    const int text = QFontMetrics(m_view.font()).height();
    return QRect(0, row, AreaWidth(), text + 2);
}

QRect CEchogramPointerTools::MarkerLabelBox(int row) const
{
    // The text's box and a pixel either way for what a glyph overhangs.
    const int width = static_cast<int>(std::ceil(m_markerText.laidOut.size().width())) + 2;
    return MarkerBand(row) & QRect(0, row, width, m_view.GetHeight());
}

QString CEchogramPointerTools::MarkerLabelText() const
{
    const CEchogramDoc& doc = *m_view.m_document;
    return QString::fromStdString(CEchogramInteraction::MarkerLabel(doc.m_rangeReference, doc.m_variableDepthValue));
}

void CEchogramPointerTools::DrawMarkerLine(QPainter& painter)
{
    const int row = MarkerLineRow();
    if (row < 0 || row >= m_view.GetHeight())
        return;
    m_markerDrawnRow = row;
    const int area = AreaWidth();
    // The line a piece for each rectangle repainted: a line across a clip
    // of several rectangles is drawn pixel by pixel against the clip.
    const QColor colour(m_view.GetColourTable()[EchogramMapping::kMarker]);
    const QRect line(0, row, area + 1, 1);
    for (const QRect& repainted : m_view.PaintRegion())
        if (const QRect piece = repainted & line; !piece.isEmpty())
            painter.fillRect(piece, colour);
    // Laid out once a value: every ping repaints the label.
    m_markerText.Set(MarkerLabelText(), painter.font());
    if (std::ceil(m_markerText.laidOut.size().width()) >= area || !m_view.PaintRegion().intersects(MarkerLabelBox(row)))
        return;
    painter.setPen(QPen(colour, 1));
    painter.drawStaticText(0, row + 1, m_markerText.laidOut);
}

void CEchogramPointerTools::DrawMeasuringLine(QPainter& painter)
{
    const int area = AreaWidth();
    painter.setPen(QPen(QColor(m_view.GetColourTable()[CPaletteControl::kTextIndex]), 1));
    painter.drawLine(m_measureStart, m_measureEnd);
    const int c1 = area - m_measureStart.x() - 1, c2 = area - m_measureEnd.x() - 1;
    double stored = 0.0;
    m_view.m_access->GetSlopeHistoryValue(c1, stored);
    const double distance = m_view.m_access->GetSlopeDistance(c1, c2);
    const double height =
        stored - CEchogramInteraction::DepthAt(m_view.m_document->ShownStart(), m_view.m_document->ShownRange(),
                                               m_view.GetHeight(), m_measureEnd.y());
    m_measureText = QString::fromStdString(CEchogramInteraction::MeasuringText(distance, height));
    // At the end point, its foot on the end point's row, left of it near the
    // strip; never out of the area on the left or the top, where a line
    // ending close to the corner would leave it cut.
    const QFontMetrics metrics = painter.fontMetrics();
    const int width = metrics.horizontalAdvance(m_measureText);
    int x = m_measureEnd.x();
    if (x + width > area)
        x -= width;
    const int top = std::max(0, m_measureEnd.y() - metrics.height());
    m_measureTextBox = QRect(std::max(0, x), top, width, metrics.height());
    painter.drawText(m_measureTextBox.left(), top + metrics.ascent(), m_measureText);
}
