/*
 * Paints an echogram picture's per-ping marks, grid lines and texts. The marks are runs of palette
 * indices painted through the picture, and the texts are drawn by WriteText into a grayscale image
 * laid over the canvas bytes, one part of the picture's ring at a time. BeginPing stores the ping
 * and clears m_labels, the region that Run and WriteText grow for that ping. MarkSampleColumn,
 * MarkEveryColumn and DrawAnnotation then draw from it. State kept across pings decides when a
 * tick, dotted line or label is due: the last minute, range and sound speed, the label countdowns,
 * the cached depth grid and the dash counters.
 */
#include "display/ui/EchogramMarkWriter.h"

#include "base/DepthUnit.h"
#include "base/ModelTable.h"
#include "display/EchogramDoc.h"
#include "display/ui/EchogramViewChannel.h"
#include "display/ui/ViewContext.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
// Rows of the minute tick and of the dotted line.
constexpr int kDotEvery = 3;
// Where the turned texts begin below the top, and the label countdown an
// annotation adds to the depth grid's.
constexpr int kTurnedTextTop = 4;
// Added to the grid's label countdown by DrawAnnotationText, so that grid labels wait that many
// more dashed columns after an annotation.
constexpr int kAnnotationGridDelay = 15;
}  // namespace

// Fits the font to a pixel box per character. If the line height exceeds the wanted height, the
// pixel size is scaled down: height 14 with a 17-pixel line gives 14*14/17 = 11. The stretch then
// brings the average width to the wanted one: an average of 8 with a width of 6 gives 75.
QFont CEchogramMarkWriter::PictureFont(int height, int width, QFont::Weight weight)
{
    QFont font("Arial");
    // Without antialiasing, glyph pixels carry only the pen's grey. Since WriteText maps grey i to
    // index i, blended greys would become stray palette indices.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setWeight(weight);
    font.setPixelSize(height);
    // The height is the whole line, as the layout of the marks assumes.
    const int line = QFontMetrics(font).height();
    if (line > height)
        font.setPixelSize(std::max(1, height * height / line));
    const int average = QFontMetrics(font).averageCharWidth();
    if (average > 0)
        font.setStretch(std::clamp(100 * width / average, 1, 4000));
    return font;
}

double CEchogramMarkWriter::ToDepthUnit(double metres, int reference)
{
    return reference == CEchogramDoc::SLOPE ? metres : CDepthUnit::FromMeters(metres);
}

CEchogramMarkWriter::CEchogramMarkWriter(CEchogramPicture& picture, const CEchogramDoc* document,
                                         const IEchogramMarkSources& sources, SounderModel model)
    : m_picture(picture), m_document(document), m_sources(sources), m_model(model)
{
    // The three fonts are made once per writer rather than per text.
    m_columnFont = PictureFont(14, 6, QFont::Normal);
    m_gridFont = PictureFont(10, 6, QFont::DemiBold);
    m_rowFont = PictureFont(14, 6, QFont::DemiBold);
}

// The canvas is only pointed at, not owned. While it is null, WriteText draws nothing.
void CEchogramMarkWriter::SetCanvas(BYTE* bits, int width, int height, int stride)
{
    m_canvas = bits;
    m_canvasWidth = width;
    m_canvasHeight = height;
    m_canvasStride = stride;
}

void CEchogramMarkWriter::BeginPing(const SPing& ping)
{
    m_ping = ping;
    m_labels = QRegion();
}

void CEchogramMarkWriter::MarkSampleColumn()
{
    const CEchogramDoc& doc = *m_document;
    const int h = m_picture.GetHeight();
    const bool rows = m_picture.IsRowOrientation();
    if (doc.m_rangeOtherMarker)
        MarkLinkedWindow(h);
    if (doc.m_purseSeineMarker)
        MarkNetSensors(h);
    if (doc.m_externalDepth) {
        if (rows)
            MarkExternalDepthsRow();
        else
            MarkExternalDepths(h);
    }
    // The pinger depth is tried on every call; MarkPingerDepth returns early when no depth is
    // available.
    MarkPingerDepth(h);
    // Multi-pulse depths are marked only in column orientation.
    if (doc.m_multiPulseMarker && !rows) {
        double smoothed = 0.0, period = 0.0;
        if (m_sources.GetMultiPulseDepths(smoothed, period))
            MarkMultiPulseDepths(smoothed, period, h);
    }
}

void CEchogramMarkWriter::MarkEveryColumn()
{
    const CEchogramDoc& doc = *m_document;
    const int h = m_picture.GetHeight();
    const bool rows = m_picture.IsRowOrientation();
    // The variable depth needs both the document's flag and the model's table entry.
    if (doc.m_variableDepth && ModelRow(m_model).marksVariableDepth)
        MarkMarkerDepth(doc.m_variableDepthValue, h);
    // The grid is drawn only in column orientation and only with a nonzero line count.
    if (doc.m_scale && doc.m_depthLines != 0 && !rows)
        DrawDepthGrid(doc.m_depthLines, h);
    // The minute tick is a twentieth of the height, for example 20 rows of a 400-row picture.
    if (doc.m_minuteMarker)
        MarkMinute(h / 20);
    if (doc.m_newRangeMarker) {
        const double top = doc.Shown().rangeStart, bottom = doc.Shown().rangeOffset;
        // In row orientation the two values are passed the other way round.
        if (rows)
            MarkRangeChange(bottom, top);
        else
            MarkRangeChange(top, bottom);
    }
    if (doc.m_newSvpMarker && m_channel)
        MarkSoundSpeedChange(m_channel->GetSoundVelocity());
}

void CEchogramMarkWriter::DrawAnnotation(const std::string& text)
{
    // In row orientation a marker line is first painted across the whole width, then the text is
    // written beside it.
    if (m_picture.IsRowOrientation()) {
        m_picture.PaintRowRun(EchogramMapping::kMarker, 0, m_picture.GetWidth());
        DrawAnnotationTextRow(text);
    } else {
        DrawAnnotationText(text);
    }
}

bool CEchogramMarkWriter::WindowTop(double& top) const
{
    return EchogramMarks::WindowTop(m_document->m_rangeReference, m_document->Shown().start, m_ping.hasDepth,
                                    m_ping.depth, top);
}

// Only row orientation records runs in m_labels, each as a one-column rectangle at the newest
// column. Negative rows and empty runs are left out.
void CEchogramMarkWriter::Run(BYTE colour, int row, int count)
{
    m_picture.PaintColumnRun(colour, row, count);
    if (m_picture.IsRowOrientation() && row >= 0 && count > 0)
        m_labels += QRect(m_picture.NewestColumn(), row, 1, count);
}

// Dots fall on every third row, for example rows 0, 3, 6 and 9 of a 10-row picture.
void CEchogramMarkWriter::DottedLine()
{
    for (int row = 0; row < m_picture.GetHeight(); row += kDotEvery)
        Run(CPaletteControl::kTextIndex, row, 1);
}

// Labels end one past the newest column, moved left by the ping's q when it has a slope reference.
int CEchogramMarkWriter::LabelRight() const
{
    return m_picture.NewestColumn() + 1 - (m_ping.slopeReference ? m_ping.q : 0);
}

void CEchogramMarkWriter::WriteText(const QString& text, const QFont& font, const QRect& box, bool turned, BYTE colour,
                                    int fill)
{
    CEchogramPicture::Part parts[CEchogramPicture::kMaxParts];
    // Parts splits the box where it crosses the ring's seam. With no parts, or without a canvas,
    // nothing is drawn.
    const int n = m_picture.Parts(box.x(), box.y(), box.width(), box.height(), parts);
    if (!m_canvas || n == 0)
        return;
    // An image of its own over the bytes: one shared with another would be
    // copied by the painter, and the texts lost.
    QImage grey(m_canvas, m_canvasWidth, m_canvasHeight, m_canvasStride, QImage::Format_Grayscale8);
    if (grey.isNull())
        return;
    QPainter painter(&grey);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    // Grey i writes index i.
    painter.setPen(QColor(colour, colour, colour));
    const int ascent = QFontMetrics(font).ascent();
    // The box in each of its parts in memory, the ring's seam between them.
    for (int k = 0; k < n; ++k) {
        const CEchogramPicture::Part& part = parts[k];
        painter.save();
        // Each part is clipped to its place in memory and shifted there, so one box can be drawn
        // in pieces.
        painter.setClipRect(QRect(part.x, part.row, part.width, part.rows));
        painter.translate(part.dx, part.drow);
        // A negative fill leaves the background under the text untouched.
        if (fill >= 0)
            painter.fillRect(box, QColor(fill, fill, fill));
        if (turned) {
            // A turned text runs from the box's bottom upward. The ascent moves the baseline
            // inside the box, which is one font height wide.
            painter.translate(box.left() + ascent, box.bottom() + 1);
            painter.rotate(-90.0);
            painter.drawText(0, 0, text);
        } else {
            painter.drawText(box.left(), box.top() + ascent, text);
        }
        painter.restore();
    }
    // The whole box is added to the label region, even where only some of its parts were drawn.
    m_labels += box;
}

void CEchogramMarkWriter::MarkLinkedWindow(int h)
{
    // The dash counter gates this mark, so the window edges appear as dashes.
    if (!m_linkedDashes.Next())
        return;
    const CEchogramDoc* partner = m_document->ShownPartner();
    double top = 0.0;
    if (!partner || !WindowTop(top))
        return;
    // A ping without depth is taken as depth 0.
    const double d = m_ping.hasDepth ? m_ping.depth : 0.0;
    // A partner referenced to the bottom needs a positive depth, because its window hangs from the
    // bottom.
    if (partner->m_rangeReference == CEchogramDoc::BOTTOM && !(d > 0.0))
        return;
    // For any other partner reference, the first edge is the depth itself.
    double w0 = d;
    if (partner->m_rangeReference == CEchogramDoc::SURFACE || partner->m_rangeReference == CEchogramDoc::TRAWL)
        w0 = partner->ShownStart();
    else if (partner->m_rangeReference == CEchogramDoc::BOTTOM)
        w0 = d - partner->ShownStart();
    const double range = m_document->Shown().range;
    // Both edges of the partner's window are tried: with w0 = 10 and a range of 20, depths 10 and
    // 30. Each is marked 2 rows thick, and only if it lies inside this window.
    for (double w : {w0, w0 + partner->ShownRange()})
        if (EchogramMarks::InsideWindow(w, top, range))
            Run(EchogramMapping::kLinkedWindow, EchogramMarks::MarkRow(w, top, range, h), 2);
}

void CEchogramMarkWriter::MarkNetSensors(int h)
{
    int states[INetSensors::kSensors];
    double depths[INetSensors::kSensors];
    // The sensors are read before the window top is checked.
    m_sources.GetNetSensors(states, depths);
    double top = 0.0;
    if (!WindowTop(top))
        return;
    const double range = m_document->Shown().range;
    static constexpr BYTE kColours[INetSensors::kSensors] = {EchogramMapping::kMarker, EchogramMapping::kSecondMark,
                                                             EchogramMapping::kLinkedWindow};
    // Only sensors whose state is fresh are marked, each in the colour of its index.
    for (int i = 0; i < INetSensors::kSensors; ++i)
        if (states[i] == INetSensors::kFresh && EchogramMarks::InsideWindow(depths[i], top, range))
            Run(kColours[i], EchogramMarks::MarkRow(depths[i], top, range, h), 1);
}

void CEchogramMarkWriter::MarkExternalDepths(int h)
{
    double top = 0.0;
    if (!WindowTop(top))
        return;
    const double range = m_document->Shown().range;
    const std::string& filter = m_document->m_depthSourceName;
    // Sources with empty names are skipped. The document's source name is matched as a substring
    // of each remaining name.
    for (const SExternalSource& source : m_document->GetContext().ExternalDepth().GetSources())
        if (!source.name.empty() && source.name.find(filter) != std::string::npos &&
            EchogramMarks::InsideWindow(source.depth, top, range))
            Run(EchogramMapping::kMarker, EchogramMarks::MarkRow(source.depth, top, range, h), 2);
}

void CEchogramMarkWriter::MarkExternalDepthsRow()
{
    const std::string& filter = m_document->m_depthSourceName;
    bool any = false;
    double d = 0.0;
    // When several sources match, the last one's depth is used.
    for (const SExternalSource& source : m_document->GetContext().ExternalDepth().GetSources())
        if (!source.name.empty() && source.name.find(filter) != std::string::npos) {
            any = true;
            d = source.depth;
        }
    if (!any)
        return;
    // The depth across the track on either side of the vessel.
    const double left = m_document->m_sidescanRange[0], right = m_document->m_sidescanRange[1];
    const int w = m_picture.GetWidth();
    int x = 0;
    // Port is marked at -d and starboard at +d, each 2 columns wide and growing toward the centre.
    // Columns past either edge are dropped.
    if (EchogramMarks::AcrossTrackColumn(-d, left, right, w, x))
        for (int at : {x, x + 1})
            if (at < w)
                m_picture.PaintRowRun(EchogramMapping::kMarker, at, 1);
    if (EchogramMarks::AcrossTrackColumn(d, left, right, w, x))
        for (int at : {x, x - 1})
            if (at >= 0)
                m_picture.PaintRowRun(EchogramMapping::kMarker, at, 1);
}

void CEchogramMarkWriter::MarkPingerDepth(int h)
{
    double depth = 0.0, top = 0.0;
    if (!m_sources.GetPingerDepth(depth) || !WindowTop(top))
        return;
    const double range = m_document->Shown().range;
    if (EchogramMarks::InsideWindow(depth, top, range))
        Run(EchogramMapping::kMarker, EchogramMarks::MarkRow(depth, top, range, h), 2);
}

void CEchogramMarkWriter::MarkMultiPulseDepths(double first, double second, int h)
{
    double top = 0.0;
    if (!WindowTop(top))
        return;
    // These depths are not checked against the window; only a negative row is skipped.
    for (double depth : {first, second}) {
        const int row = EchogramMarks::MarkRow(depth, top, m_document->Shown().range, h);
        if (row >= 0)
            Run(EchogramMapping::kSecondMark, row, 2);
    }
}

void CEchogramMarkWriter::MarkMarkerDepth(double value, int h)
{
    const CEchogramDoc& doc = *m_document;
    // A slope reference places the marker by SlopeMarkerRow and draws it in the text index.
    if (doc.m_rangeReference == CEchogramDoc::SLOPE) {
        const int row = EchogramMarks::SlopeMarkerRow(value, doc.Shown().start, doc.Shown().range, h);
        if (row >= 0)
            Run(CPaletteControl::kTextIndex, row, 1);
        return;
    }
    double top = 0.0;
    switch (doc.m_rangeReference) {
    case CEchogramDoc::SURFACE:
    case CEchogramDoc::TRAWL:
        top = doc.Shown().start;
        break;
    case CEchogramDoc::BOTTOM:
        // The marker is a height above the bottom: its row in the window
        // that ends start below the bottom.
        if (!m_ping.hasDepth)
            return;
        // With the bottom reference the top is the negated start, and the ping needs a depth.
        top = -doc.Shown().start;
        break;
    default:
        return;
    }
    int row = EchogramMarks::MarkerRow(value, top, doc.Shown().range, h);
    // Row orientation flips the row: row 30 of 400 becomes 370.
    if (row >= 0 && m_picture.IsRowOrientation())
        row = h - row;
    if (row >= 0)
        Run(EchogramMapping::kMarker, row, 1);
}

void CEchogramMarkWriter::DrawDepthGrid(int lineCount, int h)
{
    const CEchogramDoc& doc = *m_document;
    // The grid is laid in the unit the scale shows, so that its lines fall
    // on whole units of it and its labels read like the scale; a change of
    // unit makes a new grid.
    const double start = ToDepthUnit(doc.Shown().start, doc.m_rangeReference);
    const double range = ToDepthUnit(doc.Shown().range, doc.m_rangeReference);
    // A window without range has no grid.
    if (!m_grid.IsFor(start, range, lineCount)) {
        EchogramMarks::SDepthGrid grid;
        if (!EchogramMarks::SDepthGrid::Make(start, range, lineCount, h, grid))
            return;
        m_grid = grid;
        m_gridLabelCountdown = 15;
    }
    // Lines are drawn only on dash columns, and only while the height exceeds three rows per line:
    // 10 lines need more than 30 rows.
    if (m_gridDashes.Next() && h > 3 * lineCount) {
        // When the countdown runs out, one labelled pass is allowed. The countdown is then reset
        // to a quarter of the picture's width inside the scale margin: 800 - 80 = 720 gives 180.
        if (--m_gridLabelCountdown <= 0) {
            m_gridLabelled = false;
            m_gridLabelCountdown = static_cast<int>((m_picture.GetWidth() - m_picture.GetScaleMargin()) * 0.25);
        }
        // Labels appear only with the surface reference and annotation shown, and only once per
        // countdown.
        const bool labels = !m_gridLabelled && doc.m_rangeReference == CEchogramDoc::SURFACE && doc.m_showAnnotation;
        const QFontMetrics metrics(m_gridFont);
        for (int k = 1; k <= m_grid.lines; ++k) {
            const double t = m_grid.Depth(k);
            const int row = EchogramMarks::MarkRow(t, m_grid.start, m_grid.range, h);
            // Lines below the picture stop the loop. While labels are pending, lines up to one
            // label height below the bottom still go on, so their labels, which sit above the
            // line, can appear.
            if (row >= h && (m_gridLabelled || row >= h + metrics.height()))
                break;
            // The line's thickness in rows comes from the grid for that depth.
            Run(CPaletteControl::kTextIndex, row, m_grid.LineRows(t));
            if (labels) {
                const QString label = QString::fromStdString(m_grid.Label(t));
                const int width = metrics.horizontalAdvance(label);
                // Each label ends at LabelRight, and its bottom sits 5 rows below the line's row.
                WriteText(label, m_gridFont,
                          QRect(LabelRight() - width, row + 5 - metrics.height(), width, metrics.height()), false,
                          CPaletteControl::kTextIndex, -1);
            }
        }
        if (labels)
            m_gridLabelled = true;
    }
    // Row 0 gets a dot on every call, whether or not the grid was drawn.
    Run(CPaletteControl::kTextIndex, 0, 1);
}

void CEchogramMarkWriter::MarkMinute(int rows)
{
    const int minute = EchogramMarks::MinuteOf(m_channel ? m_channel->GetPingTime() : 0);
    // A negative minute means the ping time gave none: no tick is drawn and the last minute is
    // kept.
    if (minute < 0)
        return;
    if (EchogramMarks::MinuteTickDue(m_lastMinute, minute))
        Run(CPaletteControl::kTextIndex, 0, rows);
    m_lastMinute = minute;
}

void CEchogramMarkWriter::MarkRangeChange(double top, double bottom)
{
    // An unchanged range only counts down, and so does a previous range whose top equals its
    // bottom. Neither draws anything.
    if ((top == m_lastRangeTop && bottom == m_lastRangeBottom) || m_lastRangeTop == m_lastRangeBottom) {
        if (m_rangeLabelCountdown > 0)
            --m_rangeLabelCountdown;
    } else {
        // Labels are written only once the countdown has reached 0. A change during the countdown
        // still gets its dotted line, but no labels.
        if (m_rangeLabelCountdown == 0) {
            const int reference = m_document->m_rangeReference;
            const QString upper = QString::fromStdString(EchogramMarks::FormatRangeLabel(ToDepthUnit(top, reference)));
            const QString lower =
                QString::fromStdString(EchogramMarks::FormatRangeLabel(ToDepthUnit(bottom, reference)));
            const QFontMetrics metrics(m_rowFont);
            const int right = LabelRight(), height = metrics.height();
            const int upperWidth = metrics.horizontalAdvance(upper), lowerWidth = metrics.horizontalAdvance(lower);
            WriteText(upper, m_rowFont, QRect(right - upperWidth, 0, upperWidth, height), false, m_ping.pictureText,
                      CPaletteControl::kBackgroundIndex);
            WriteText(lower, m_rowFont, QRect(right - lowerWidth, m_picture.GetHeight() - height, lowerWidth, height),
                      false, m_ping.pictureText, CPaletteControl::kBackgroundIndex);
            // The next labels wait as many columns as the wider label is wide, so they do not
            // overwrite these.
            m_rangeLabelCountdown = std::max(upperWidth, lowerWidth);
        }
        DottedLine();
    }
    m_lastRangeTop = top;
    m_lastRangeBottom = bottom;
}

// Like the range change: a new sound speed always gets a dotted line, and its turned text only
// when the countdown is at 0. The countdown is set to the text's length in rows.
void CEchogramMarkWriter::MarkSoundSpeedChange(double velocity)
{
    if (velocity != m_lastSoundSpeed) {
        if (m_soundSpeedCountdown == 0) {
            const QString text = QString::fromStdString(EchogramMarks::FormatSoundSpeed(velocity));
            const QFontMetrics metrics(m_columnFont);
            const int length = metrics.horizontalAdvance(text);
            WriteText(text, m_columnFont,
                      QRect(LabelRight() - metrics.height(), kTurnedTextTop, metrics.height(), length), true,
                      m_ping.pictureText, CPaletteControl::kBackgroundIndex);
            m_soundSpeedCountdown = length;
        }
        DottedLine();
        m_lastSoundSpeed = velocity;
    }
    // The countdown drops by one on every call, whether or not the speed changed.
    if (m_soundSpeedCountdown > 0)
        --m_soundSpeedCountdown;
}

// The column-orientation annotation is turned text. It also delays the next grid labels, which
// would otherwise cross it.
void CEchogramMarkWriter::DrawAnnotationText(const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    const QFontMetrics metrics(m_columnFont);
    WriteText(
        shown, m_columnFont,
        QRect(LabelRight() - metrics.height(), kTurnedTextTop, metrics.height(), metrics.horizontalAdvance(shown)),
        true, CPaletteControl::kTextIndex, -1);
    m_gridLabelCountdown += kAnnotationGridDelay;
}

// The row-orientation annotation is horizontal, 3 columns from the left and 2 rows below the top
// margin.
void CEchogramMarkWriter::DrawAnnotationTextRow(const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    const QFontMetrics metrics(m_rowFont);
    WriteText(shown, m_rowFont,
              QRect(3, m_picture.GetTopMargin() + 2, metrics.horizontalAdvance(shown), metrics.height()), false,
              CPaletteControl::kTextIndex, -1);
}
