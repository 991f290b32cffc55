/*
 * Draws one ping of the document's channel as a scope pane, into the palette-index surface that
 * CSCView shows. OnUpdate copies the ping into m_ping through CopyPing, reading the channel
 * through m_access: either an IScopeViewChannel handed in or a CChannelAccess over the document.
 * Render then draws the display that the debug dialog's mode selects. The A-scope rewrites only
 * its changed rows; every other display clears the pane and draws it again. Lines are written
 * straight into the surface bytes, and text goes through a QPainter on DrawImage, where grey i
 * writes index i. The flags m_renderPending and m_untaken carry work from updates, resizes and
 * clicks to the next paint, whose OnDraw hands the changed rows to DrawSurface.
 */
#include "display/ui/ScopeView.h"

#include "base/ModelTable.h"
#include "base/StringTable.h"
#include "display/EchogramDoc.h"
#include "platform/NumberText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Palette indices the pane clears to and draws its frames in, written as grey levels through Index
// or as bytes through Segment.
constexpr BYTE kBackground = CPaletteControl::kBackgroundIndex;
constexpr BYTE kLines = CPaletteControl::kTextIndex;
constexpr double kPi = 3.14;  // the angle's own rounding of pi, kept so the line sits as before

// A grey level equal to the index, so a painter on DrawImage stores exactly palette index i in the
// surface.
QColor Index(int i)
{
    return QColor(i, i, i);
}

// The pane's reading of its document's channel, whichever channel the
// document has at the time.
class CChannelAccess final : public IScopeViewChannel
{
public:
    // The document pointer is kept and the channel is looked up again on every call, so the pane
    // follows whichever channel the document holds at the time. Each method returns a default
    // (zero, empty or false), or leaves its outputs as they were, when there is no document or no
    // channel.
    explicit CChannelAccess(const CEchogramDoc* document) : m_document(document) {}
    void GetColorScale(CColorScaleSettings& scale) override
    {
        if (CChannel* c = Channel())
            c->GetColorScale(scale);
    }
    ChannelParameters GetParameters() override
    {
        CChannel* c = Channel();
        return c ? c->GetParameters() : ChannelParameters{};
    }
    void GetMotion(double (&motion)[6]) override
    {
        if (CChannel* c = Channel())
            c->GetPingMotion(motion);
    }
    double GetNoiseLevel() override
    {
        CChannel* c = Channel();
        return c ? c->GetNoiseLevel() : 0.0;
    }
    // The bottom depth is read and then dropped, since only the level is wanted; false when there
    // is no channel.
    bool GetBottom(double& levelDb) override
    {
        CChannel* c = Channel();
        double depth = 0.0;
        return c && c->GetProcessedBottom(depth, &levelDb);
    }
    int GetBeamType() override
    {
        CChannel* c = Channel();
        return c ? c->GetBeamType() : 0;
    }
    bool GetSlopeAngle(double& degrees) override
    {
        CChannel* c = Channel();
        return c && c->GetSlopeAngle(degrees);
    }
    void GetPingRecord(ChannelPingRecord& record, double start, int reference) override
    {
        if (CChannel* c = Channel())
            c->GetPingRecord(record, start, reference);
    }
    void AddEchogramSamples(std::int16_t* out, int n, double start, int kind, int reference) override
    {
        if (CChannel* c = Channel())
            c->AddEchogramSamples(out, n, start, kind, reference);
    }
    void AddEchogramAngles(std::uint16_t* out, int n, double start, int reference) override
    {
        if (CChannel* c = Channel())
            c->AddEchogramAngles(out, n, start, reference);
    }
    int GetScopeTrace(CChannel::TraceKind kind, int which, double* out, int maxCount, double start, double stop,
                      double& sampleDistance) override
    {
        CChannel* c = Channel();
        return c ? c->GetScopeTrace(kind, which, out, maxCount, start, stop, sampleDistance) : 0;
    }
    void GetBottomCandidates(SBottomCandidate (&out)[IBottomDetector::kMaxCandidates]) override
    {
        if (CChannel* c = Channel())
            c->GetBottomCandidates(out);
    }
    IBottomDetector::Limits GetBottomLimits() override
    {
        CChannel* c = Channel();
        return c ? c->GetBottomLimits() : IBottomDetector::Limits{};
    }
    void GetBottomSamplesDb(double* out, int n, int first) override
    {
        if (CChannel* c = Channel())
            c->GetBottomSamplesDb(out, n, first);
    }
    int RangeToSample(double range, double distance) override
    {
        CChannel* c = Channel();
        return c ? c->RangeToSample(range, distance) : 0;
    }
    double GetScopeSampleTime() override
    {
        CChannel* c = Channel();
        return c ? c->GetTraceStartTime() : 0.0;
    }

private:
    // Null when the document is null or holds no channel; every forwarding method tests this
    // first.
    CChannel* Channel() const { return m_document ? m_document->GetChannel() : nullptr; }
    const CEchogramDoc* m_document;
};

}  // namespace

// Maps a pen number to a palette index; any pen outside 0..kPenCount-1 takes entry 0 of the table.
BYTE CScopeView::PenIndex(int pen)
{
    static constexpr BYTE kPens[kPenCount] = {160, 79, 193, 165, 200, 195, 167, 163, 160, 79, 193, 165};
    return kPens[pen >= 0 && pen < kPenCount ? pen : 0];
}

// Seven labels are loaded from consecutive string ids starting at kFirstLabel. Slot 0 holds the
// background, slot 1 the lines, and the rest the echo colours as palette-index references until
// OnColorChange replaces them with RGB values.
CScopeView::CScopeView(CEchogramDoc* document, const SViewContext& context, QWidget* parent)
    : CSCView(context, parent), m_document(document)
{
    for (int k = 0; k < 7; ++k)
        m_labels[k] = app::Strings().Load(kFirstLabel + static_cast<unsigned>(k));
    m_slots[0] = PALETTEINDEX(kBackground);
    m_slots[1] = PALETTEINDEX(kLines);
    for (int k = 0; k < CPaletteControl::kEchoColourCount; ++k)
        m_slots[static_cast<std::size_t>(2 + k)] = PALETTEINDEX(CPaletteControl::kFirstEchoIndex + k);
    m_textFont = QFont("Arial");
    m_textFont.setPixelSize(13);
    // Without antialiasing the text writes only the pen's own index, never a blended one.
    m_textFont.setStyleStrategy(QFont::NoAntialias);
    // Reserved so that DrawTrace's resize of up to kTraceLength points does not reallocate during
    // drawing.
    m_points.reserve(kTraceLength);
    // The pane starts with its own access over the document.
    SetChannelAccess(nullptr);
    setMouseTracking(true);
    // Registered so that the document's updates reach OnUpdate; the destructor removes the
    // registration again.
    if (m_document)
        m_document->AddView(this);
}

CScopeView::~CScopeView()
{
    if (m_document)
        m_document->RemoveView(this);
}

// An access that is handed in is used as it is and is not owned; the pane's own one is released. A
// null argument builds a fresh CChannelAccess over the document.
void CScopeView::SetChannelAccess(IScopeViewChannel* channel)
{
    if (channel) {
        m_access = channel;
        m_ownAccess.reset();
        return;
    }
    m_ownAccess = std::make_unique<CChannelAccess>(m_document);
    m_access = m_ownAccess.get();
}

void CScopeView::OnInitialUpdate()
{
    // The base runs first; the memory DC and surface are made here only if the base has not made
    // them.
    CSCView::OnInitialUpdate();
    if (!HasMemoryDC()) {
        CreateMemoryDC();
        CreateDibSection();
    }
    // Rotated a quarter turn clockwise, reading downwards; sized by the
    // screen's resolution as the panes' other texts.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Size follows the screen's dots per inch: at 96 dpi it is 100 * 96 / 650 = 14 pixels, and a
    // reported dpi of 0 counts as 96.
    m_verticalFont = QFont("Arial");
    m_verticalFont.setPixelSize(std::max(1, 100 * dpi / 650));
    m_verticalFont.setStyleStrategy(QFont::NoAntialias);
    if (GetSurface() && GetSurface()->GetBits())
        GetSurface()->Fill(kBackground);
    // Forgetting what the A-scope last showed makes its next update write every row, not only the
    // changed ones.
    m_picture.ForgetShown();
    MarkAllRows();
    // The next paint then takes the marked rows and copies them all.
    m_untaken = true;
}

void CScopeView::resizeEvent(QResizeEvent* event)
{
    CSCView::resizeEvent(event);
    // Makes the surface when a memory DC exists but no surface does yet.
    if (HasMemoryDC() && !GetSurface())
        CreateDibSection();
    const int cx = event->size().width(), cy = event->size().height();
    // In either dimension below kTooSmall the pane is flagged too small, and OnUpdate and OnDraw
    // then do nothing; the surface is left as it was.
    if (cx >= kTooSmall && cy >= kTooSmall) {
        m_tooSmall = 0;
        m_dialog.SetRange(cx, cy);
        // The A-scope is fitted to the new height and the cleared pane is redrawn in full at the
        // next paint.
        m_picture.FitRows(cy);
        if (GetSurface() && GetSurface()->GetBits())
            GetSurface()->Fill(kBackground);
        m_picture.ForgetShown();
        MarkAllRows();
        m_untaken = true;
        m_renderPending = true;
    } else {
        m_tooSmall = 1;
    }
}

int CScopeView::RealizeViewPalette()
{
    return CSCView::RealizeViewPalette();
}

// Both arguments are ignored: the echo slots are refilled as RGB from the base's current colour
// table, from index kFirstEchoIndex on.
void CScopeView::OnColorChange(int, const LOGPALETTE*)
{
    const QVector<QRgb>& table = GetColourTable();
    for (int k = 0; k < CPaletteControl::kEchoColourCount; ++k) {
        const QRgb c = table[CPaletteControl::kFirstEchoIndex + k];
        m_slots[static_cast<std::size_t>(2 + k)] =
            RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)));
    }
}

void CScopeView::OnUpdate()
{
    // Nothing is copied while the pane is too small or has no document or channel to read.
    if (m_tooSmall || !m_document || !m_document->GetChannel())
        return;
    const ChannelParameters parameters = m_access->GetParameters();
    // A passive channel holds the pane's last picture.
    if (parameters.TransceiverMode == 1)
        return;
    // Parameters go in before CopyPing, which reads nothing further from them but stores
    // everything else the displays need.
    m_ping.parameters = parameters;
    CopyPing();
    // Counts every ping copied, shown or not.
    ++m_copiedPings;
    // A pane not shown draws when it is shown again.
    if (!isVisible()) {
        m_renderPending = true;
        return;
    }
    // Only the rows that this render changed are invalidated, so a paint copies no more than they
    // need.
    Render();
    const QRegion changed = ChangedRows();
    if (!changed.isEmpty())
        update(changed);
}

// Snapshots everything the displays read, so that a later paint draws this ping even if the
// channel has moved on.
void CScopeView::CopyPing()
{
    const CEchogramDoc& doc = *m_document;
    const CEchogramDoc::SShownPing& shown = doc.Shown();
    SPing& p = m_ping;
    p.valid = true;
    // Copies no more than both columns hold: with 500 shown values and room for 400, only 400 are
    // copied. Entries past delivered keep older values, and DrawAScope reads only up to delivered.
    p.delivered = std::min<int>(static_cast<int>(shown.column.size()), static_cast<int>(p.column.size()));
    std::copy_n(shown.column.begin(), p.delivered, p.column.begin());
    p.bottomRow = shown.bottomRow;
    p.bottomSubstituted = shown.bottomSubstituted;
    p.sidescan = doc.m_sidescan;
    p.pingFilter = doc.m_pingFilter;
    p.echogramType = doc.m_echogramType;
    p.reference = doc.m_rangeReference;
    p.start = doc.ShownStart();
    p.range = doc.ShownRange();
    m_access->GetColorScale(p.scale);
    double motion[6] = {};
    m_access->GetMotion(motion);
    // The sixth motion value is stored as heave, which DrawCandidates adds to the transducer
    // depth.
    p.heave = motion[5];
    p.noiseDb = m_access->GetNoiseLevel();
    // Reset before the read, so that a failed read leaves 0 rather than the previous ping's level.
    p.bottomLevelDb = 0.0;
    p.bottomFound = m_access->GetBottom(p.bottomLevelDb);
    p.beamType = m_access->GetBeamType();
    // Reset in the same way before the slope read.
    p.slopeAngle = 0.0;
    p.slopeValid = m_access->GetSlopeAngle(p.slopeAngle);
    // The engineering displays' copies.
    m_access->GetBottomCandidates(p.candidates);
    p.limits = m_access->GetBottomLimits();
    const CScopeDebugSettings::Mode mode = m_dialog.GetMode();
    // Taken only while shown: a take asks the channel for 100 m more.
    p.recordTaken = mode != CScopeDebugSettings::Mode::Scope && m_dialog.AnyAdSelected();
    if (p.recordTaken)
        m_access->GetPingRecord(p.record, p.start, SampleReference());
    if (m_infoPanel)
        ReadInfoSamples();
}

void CScopeView::ReadInfoSamples()
{
    // Read only while the panel shows: a read asks the channel for samples
    // down to 100 m.
    SPing& p = m_ping;
    // One sample at 100 m, measured from the surface, with sample kind 0.
    m_access->AddEchogramSamples(&p.amplitudeAt100, 1, 100.0, 0, CEchogramDoc::SURFACE);
    // Angles are read only for beam type 1, which DrawInfoText treats as split beam.
    if (p.beamType == 1)
        m_access->AddEchogramAngles(&p.angleAt100, 1, 100.0, CEchogramDoc::SURFACE);
}

void CScopeView::OnDraw(QPainter& painter)
{
    CDIBSection* surface = GetSurface();
    if (m_tooSmall || !m_document || !m_document->GetChannel() || !surface || !surface->GetBits())
        return;
    // Renders first whatever a resize, a hidden update or a click left pending.
    if (m_renderPending)
        Render();
    // Motion leaves the screen as it was: nothing is cleared or copied.
    if (m_dialog.GetMode() == CScopeDebugSettings::Mode::Motion)
        return;
    // Rows changed outside this paint's reach (a colour table, a redraw)
    // are copied by a paint of their own. What an update rendered it has
    // taken already: comparing the picture again would find nothing.
    if (m_untaken || ConversionPending()) {
        // Rows this paint covers are copied below by DrawSurface; rows outside it get a paint of
        // their own. Taking them clears m_untaken.
        const QRegion beyond = ChangedRows() - PaintRegion();
        if (!beyond.isEmpty())
            update(beyond);
    }
    DrawSurface(painter);
}

void CScopeView::Render()
{
    CDIBSection* surface = GetSurface();
    if (!surface || !surface->GetBits())
        return;
    // The pending flag is cleared first, and m_untaken is set so the next paint knows there are
    // rows to take.
    m_renderPending = false;
    m_untaken = true;
    const CScopeDebugSettings::Mode mode = m_dialog.GetMode();
    // The incremental A-scope serves only the scope mode without the info panel and outside the
    // slope reference; every other case is a full redraw.
    if (mode == CScopeDebugSettings::Mode::Scope && !m_infoPanel && m_ping.reference != CEchogramDoc::SLOPE) {
        // The A-scope rewrites only the rows whose bars changed.
        DrawAScope();
        return;
    }
    // Every other display draws the pane anew.
    m_picture.ForgetShown();
    MarkAllRows();
    // Motion draws over the previous picture rather than a cleared one.
    if (mode != CScopeDebugSettings::Mode::Motion)
        surface->Fill(kBackground);
    if (mode == CScopeDebugSettings::Mode::Scope) {
        if (m_infoPanel) {
            // The painter writes palette indices into the surface bytes; image and painter end
            // with the block.
            QImage image = DrawImage();
            QPainter p(&image);
            DrawInfoText(p);
        } else {
            QImage image = DrawImage();
            QPainter p(&image);
            DrawSlope(p);
        }
    } else {
        // Every mode other than Scope and Analog, Motion included, draws the numeric columns.
        QImage image = DrawImage();
        QPainter p(&image);
        if (mode == CScopeDebugSettings::Mode::Analog)
            DrawAnalog(p);
        else
            DrawNumeric(p);
    }
}

// Motion takes nothing, so its marks and m_untaken stay as they are; in any other mode the take
// clears m_untaken.
QRegion CScopeView::ChangedRows()
{
    if (m_dialog.GetMode() == CScopeDebugSettings::Mode::Motion)
        return {};
    m_untaken = false;
    return TakeChangedRows();
}

void CScopeView::DrawAScope()
{
    CScopePicture::SColumn column;
    column.values = m_ping.column.data();
    // Without a valid ping the column is drawn as empty.
    column.delivered = m_ping.valid ? m_ping.delivered : 0;
    column.bottomRow = m_ping.bottomRow;
    column.bottomSubstituted = m_ping.bottomSubstituted;
    column.sidescan = m_ping.sidescan;
    column.pingFilter = m_ping.pingFilter;
    column.echogramType = m_ping.echogramType;
    // Rows are as wide as the 8-bit surface's row stride; UpdateAScope lists every row it wrote in
    // m_writtenRows.
    m_picture.UpdateAScope(GetSurface()->GetBits(), static_cast<int>(CDIBSection::RowBytes(GetWidth(), 8)), GetWidth(),
                           GetHeight(), column, m_ping.scale, m_writtenRows);
    // Each written row is marked so that TakeChangedRows compares and converts it, and no other
    // row.
    for (const int row : m_writtenRows)
        MarkRows(row, row + 1);
}

void CScopeView::DrawSlope(QPainter& p)
{
    // For a 300 x 200 pane the centre is (150, 100) and the radius is 98, which keeps the circle 2
    // pixels inside the shorter side.
    const int cx = GetWidth() / 2, cy = GetHeight() / 2;
    const int r = std::min(cx, cy) - 2;
    QPen dotted(Index(kLines), 0, Qt::DotLine);
    p.setPen(dotted);
    p.drawEllipse(QPoint(cx, cy), r, r);
    p.setPen(QPen(Index(PenIndex(1)), 0));
    p.drawLine(cx - r, cy, cx + r, cy);
    p.drawLine(cx, cy - r, cx, cy + r);
    if (m_ping.slopeValid) {
        // The line runs through the centre at the slope angle: 0 is horizontal, and a positive
        // angle rises to the right, since y is subtracted at the +dx end.
        const double a = m_ping.slopeAngle * kPi / 180.0;
        const int dx = static_cast<int>(r * std::cos(a));
        const int dy = static_cast<int>(r * std::sin(a));
        p.drawLine(cx - dx, cy + dy, cx + dx, cy - dy);
    }
}

void CScopeView::DrawInfoText(QPainter& p)
{
    p.setFont(m_textFont);
    p.setPen(Index(kLines));
    const QFontMetrics metrics(m_textFont);
    int widest = 0;
    for (const std::string& label : m_labels)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(label)));
    // Values share one column, 25 pixels right of the widest label, so they line up whatever the
    // label lengths.
    const int valueX = widest + 25;
    // Line spacing is the height of a sample value text in this font.
    const int line = metrics.boundingRect(QStringLiteral("-1234.5 dBW")).height();
    CScopePicture::SInfo info;
    // The noise factor comes from the model table row of the context's model.
    info.noiseFactor = ModelRow(GetContext().model).runsWideBandUnits;
    info.noiseDb = m_ping.noiseDb;
    info.bandwidthHz = m_ping.parameters.Bandwidth;
    info.amplitudeRaw = m_ping.amplitudeAt100;
    info.bottomFound = m_ping.bottomFound;
    info.bottomLevelDb = m_ping.bottomLevelDb;
    info.splitBeam = m_ping.beamType == 1;
    info.angleWord = m_ping.angleAt100;
    int y = 5;
    // Each line brings its own label x; a line with an empty value draws only the label.
    for (const CScopePicture::SInfoLine& l : CScopePicture::InfoLines(m_labels, info)) {
        p.drawText(l.x, y + metrics.ascent(), QString::fromStdString(l.label));
        if (!l.value.empty())
            p.drawText(valueX, y + metrics.ascent(), QString::fromStdString(l.value));
        y += line;
    }
}

void CScopeView::mousePressEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (event->button() == Qt::LeftButton) {
        // Ctrl with the left button opens the modal dialog, and the pane then redraws under the
        // settings the dialog leaves. A plain left press is consumed and does nothing.
        if (keys & Qt::ControlModifier) {
            OpenDebugDialog();
            m_renderPending = true;
            update();
        }
        return;
    }
    if (event->button() == Qt::RightButton) {
        const Qt::MouseButtons others = event->buttons() & (Qt::LeftButton | Qt::MiddleButton);
        // Only a right press with no other button held and neither Shift nor Ctrl toggles the info
        // panel; any other press goes on to the parent.
        if (!others && !(keys & (Qt::ShiftModifier | Qt::ControlModifier))) {
            m_infoPanel = m_infoPanel ? 0 : 1;
            // Switched on, the panel shows the last ping's values at once,
            // not what it read when it was last shown.
            if (m_infoPanel && m_ping.valid)
                ReadInfoSamples();
            m_renderPending = true;
            update();
            return;
        }
    }
    event->ignore();
}

void CScopeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A right double click while the left button is held opens the dialog as well.
    if (event->button() == Qt::RightButton && (event->buttons() & Qt::LeftButton)) {
        OpenDebugDialog();
        m_renderPending = true;
        update();
    }
}

void CScopeView::mouseMoveEvent(QMouseEvent*)
{
    // Any other cursor shape is replaced by the arrow.
    if (cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    if (hasFocus())
        return;
    // Without focus, hovering activates the nearest enclosing MDI subwindow and gives the pane
    // focus, so pointing at a pane selects it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = frame->mdiArea())
                area->setActiveSubWindow(frame);
            break;
        }
    setFocus(Qt::MouseFocusReason);
}

void CScopeView::wheelEvent(QWheelEvent* event)
{
    // Accepted so the wheel reaches no parent and nothing scrolls.
    event->accept();
}

void CScopeView::OpenDebugDialog()
{
    // Modal: the settings change only while it is open, and the mode, columns and scaling are all
    // read from it afterwards.
    m_dialog.DoModal();
}

int CScopeView::SampleReference() const
{
    // Samples and angles are read against the surface for the slope and sidescan references; any
    // other reference is used as it is.
    return m_ping.reference == CEchogramDoc::SLOPE || m_ping.reference == CEchogramDoc::SIDESCAN ? CEchogramDoc::SURFACE
                                                                                                 : m_ping.reference;
}

// Writes the colour byte straight into the surface. Rows are not marked here: every caller runs
// inside Render's full redraw, which has already marked all rows.
void CScopeView::Segment(int x0, int y0, int x1, int y1, BYTE colour)
{
    CScopePicture::Line(GetSurface()->GetBits(), static_cast<int>(CDIBSection::RowBytes(GetWidth(), 8)), GetWidth(),
                        GetHeight(), x0, y0, x1, y1, colour);
}

void CScopeView::DrawText(QPainter& p, int x, int y, const std::string& text)
{
    // y is the top of the text; the ascent moves it to the baseline that drawText expects.
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), QString::fromStdString(text));
}

void CScopeView::DrawVerticalText(QPainter& p, int x, int y, const std::string& text)
{
    // Turned a quarter clockwise about its top left corner.
    p.save();
    p.setFont(m_verticalFont);
    p.translate(x, y);
    p.rotate(90.0);
    // The baseline sits at minus the descent, so the whole text lies to the right of x, starting
    // at y and reading down.
    p.drawText(0, -QFontMetrics(m_verticalFont).descent(), QString::fromStdString(text));
    p.restore();
}

namespace {

// The A/D words of output n (1..4) that the record holds: at most its count,
// and never past its words.
int AdSamples(const ChannelPingRecord& record, int n)
{
    // Output n sits at word offsets n-1, n-1+stride and so on. An output at or past the stride is
    // not in the record.
    const int stride = record.Stride;
    if (stride <= 0 || n - 1 >= stride)
        return 0;
    // For W words the count is ceil((W-(n-1))/stride): with W 10, stride 4 and n 3 it is 11 / 4 =
    // 2, offsets 2 and 6, and Count caps it further.
    return std::min<int>(record.Count, (ChannelPingRecord::kMaxWords - (n - 1) + stride - 1) / stride);
}

}  // namespace

void CScopeView::DrawNumeric(QPainter& p)
{
    p.setFont(m_textFont);
    p.setPen(Index(kLines));
    const int lineHeight = std::max(1, QFontMetrics(m_textFont).boundingRect(QStringLiteral("ABC")).height());
    // Values start 22 pixels below the column top: a 400-pixel pane with 16-pixel lines holds (400
    // - 22) / 16 = 23 of them, and at most 1000.
    const int lines = std::clamp((GetHeight() - 22) / lineHeight, 0, 1000);
    if (lines <= 0)
        return;
    const CScopeDebugSettings& d = m_dialog;
    const ChannelPingRecord& record = m_ping.record;
    if (d.AnyAdSelected() && m_ping.recordTaken && record.Count != 0) {
        static const char* const titles[4] = {"AD1", "AD2", "AD3", "AD4"};
        for (int n = 1; n <= 4; ++n) {
            // Outputs 2 to 4 need a stride above 1, since only then are several outputs
            // interleaved.
            if (!d.IsAdSelected(n) || (n > 1 && record.Stride <= 1))
                continue;
            const CScopeDebugSettings::Rect& r = d.columns[CScopeDebugSettings::kAd1 + n - 1];
            DrawText(p, r.left + 2, r.top + 2, titles[n - 1]);
            const int count = std::min(lines, AdSamples(record, n));
            for (int k = 0; k < count; ++k)
                DrawText(
                    p, r.left + 2, r.top + 22 + k * lineHeight,
                    CNumberText::Format("%04hX", static_cast<std::uint16_t>(record.Words[k * record.Stride + n - 1])));
        }
    }
    if (d.amplitude) {
        const CScopeDebugSettings::Rect& r = d.columns[CScopeDebugSettings::kAmplitude];
        // One read of `lines` samples fills the amplitude column from the shown start.
        m_access->AddEchogramSamples(m_samples.data(), lines, m_ping.start, d.sampleKind, SampleReference());
        DrawText(p, r.left + 2, r.top + 2, "Amplitude");
        for (int k = 0; k < lines; ++k)
            DrawText(p, r.left + 2, r.top + 22 + k * lineHeight,
                     CNumberText::Format("%04hX", static_cast<std::uint16_t>(m_samples[static_cast<std::size_t>(k)])));
    }
    if (d.alongship || d.athwartship) {
        // One angle read serves both columns: the alongship column shows the high byte and the
        // athwartship column the low byte.
        m_access->AddEchogramAngles(m_angles.data(), lines, m_ping.start, SampleReference());
        for (int side = 0; side < 2; ++side) {
            if (!(side == 0 ? d.alongship : d.athwartship))
                continue;
            const CScopeDebugSettings::Rect& r =
                d.columns[side == 0 ? CScopeDebugSettings::kAlongship : CScopeDebugSettings::kAthwartship];
            DrawText(p, r.left + 2, r.top + 2, side == 0 ? "Alongship" : "Athwartship");
            for (int k = 0; k < lines; ++k) {
                const std::uint16_t word = m_angles[static_cast<std::size_t>(k)];
                DrawText(p, r.left + 2, r.top + 22 + k * lineHeight,
                         CNumberText::Format("%02hX", side == 0 ? word >> 8 : word & 0xFF));
            }
        }
    }
}

void CScopeView::DrawAnalog(QPainter& p)
{
    p.setFont(m_textFont);
    // Drawn in this order: A/D outputs, the wide-band columns, then amplitude and angles when the
    // dialog selects them.
    DrawAdOutputs(p);
    DrawWideBand(p);
    if (m_dialog.amplitude)
        DrawAmplitude(p);
    if (m_dialog.alongship || m_dialog.athwartship)
        DrawAngles(p);
}

void CScopeView::DrawAdOutputs(QPainter& p)
{
    const CScopeDebugSettings& d = m_dialog;
    const ChannelPingRecord& record = m_ping.record;
    // Nothing is drawn without a selected output, a record taken for this ping and at least one
    // record entry.
    if (!d.AnyAdSelected() || !m_ping.recordTaken || record.Count == 0)
        return;
    const int bottom = GetHeight();
    const int right = GetWidth();
    const int ad1Left = d.columns[CScopeDebugSettings::kAd1].left;
    p.setPen(Index(PenIndex(1)));
    // Divider 7 pixels left of the AD1 column.
    Segment(ad1Left - 7, 0, ad1Left - 7, bottom, kLines);
    for (int n = 1; n <= 4; ++n) {
        if (!d.IsAdSelected(n) || (n > 1 && record.Stride <= 1))
            continue;
        const int count = AdSamples(record, n);
        // Starts at 10, so that only smaller gains lower the minimum shown in the gain label.
        int minimumGain = 10;
        for (int k = 0; k < count; ++k)
            minimumGain = std::min(minimumGain, record.Words[k * record.Stride + n - 1] & 0xF);
        for (int k = 0; k < count; ++k) {
            const std::int16_t word = record.Words[k * record.Stride + n - 1];
            const int gain = word & 0xF;
            // The low 4 bits hold the gain and the rest, shifted down with its sign, the value.
            int value = word >> 4;
            if (d.horizontalScaling)
                for (int step = minimumGain; step < gain; ++step)
                    value /= 10;
            m_values[static_cast<std::size_t>(k)] = value;
            m_gains[static_cast<std::size_t>(k)] = gain;
        }
        const CScopeDebugSettings::Rect& r = d.columns[CScopeDebugSettings::kAd1 + n - 1];
        DrawAdTrace(p, m_values.data(), m_gains.data(), count, r, "-2048", "+2048");
        p.setPen(Index(kLines));
        DrawText(p, (r.left + r.right) / 2 - 25, bottom - 51, CNumberText::Format("Gain=%d", minimumGain));
    }
    const int x = (ad1Left + right) / 2 - 25;
    p.setPen(Index(kLines));
    DrawText(p, x, bottom - 17, "AD Output");
    DrawText(p, x, bottom - 34, CNumberText::Format("Start=%d", static_cast<int>(record.BlockId)));
    // The gain legend: the pens' colours, labelled in the background's.
    static constexpr int kLegend[8] = {5, 1, -193, 7, -200, -195, 9, 2};
    // The gain legend takes eight equal boxes from the AD1 column to the right edge.
    const int boxWidth = (right - ad1Left) / 8;
    for (int g = 0; g < 8; ++g) {
        // A negative entry is itself the palette index, an entry of 1 means the line index, and
        // any other entry is offset by 158.
        const int colour = kLegend[g] < 0 ? -kLegend[g] : kLegend[g] == 1 ? kLines : 158 + kLegend[g];
        const QRect box(ad1Left + g * boxWidth, bottom - 71, boxWidth, 20);
        // Boxes are filled row by row, and only rows inside the surface are written.
        for (int y = std::max(0, box.top()); y <= box.bottom() && y < GetHeight(); ++y)
            Segment(box.left(), y, box.right() + 1, y, static_cast<BYTE>(colour));
        p.setPen(Index(kBackground));
        DrawText(p, box.left() + boxWidth / 2 - 3, box.top(), std::to_string(g));
    }
}

void CScopeView::DrawAdTrace(QPainter& p, const int* values, const int* gains, int n,
                             const CScopeDebugSettings::Rect& r, const char* leftLabel, const char* rightLabel)
{
    p.setPen(Index(PenIndex(1)));
    Segment(r.left, r.top, r.left, r.bottom, kLines);
    Segment(r.right, r.top, r.right, r.bottom, kLines);
    const int centre = (r.left + r.right) / 2;
    // The centre line stops 5 pixels short of the bottom.
    Segment(centre, r.top, centre, r.bottom - 5, kLines);
    DrawVerticalText(p, r.left + 11, r.bottom - 52, leftLabel);
    DrawVerticalText(p, r.right + 5, r.bottom - 52, rightLabel);
    const int height = r.Height();
    if (n <= 0 || height <= 0)
        return;
    // With vertical scaling the n samples are stretched over the column height; without it, each
    // sample takes one pixel row and samples past the height are dropped.
    const int shown = m_dialog.verticalScaling ? n : std::min(n, height);
    const double step = m_dialog.verticalScaling ? static_cast<double>(height) / n : 1.0;
    // Written straight into the surface: a segment a sample.
    BYTE* bits = GetSurface()->GetBits();
    const int stride = static_cast<int>(CDIBSection::RowBytes(GetWidth(), 8));
    // Values in -2048..2048 span the column width: with width 200, a value of 1024 lands 50 pixels
    // right of centre.
    auto x = [&](int k) { return centre + values[k] * r.Width() / 4096; };
    auto y = [&](int k) { return r.top + static_cast<int>(k * step); };
    for (int k = 1; k < shown; ++k)
        CScopePicture::Line(bits, stride, GetWidth(), GetHeight(), x(k - 1), y(k - 1), x(k), y(k),
                            PenIndex(gains ? gains[k] & 7 : 10));
}

void CScopeView::DrawTrace(QPainter& p, double* values, int n, const CScopeDebugSettings::Rect& r, double maximum,
                           double minimum, const std::string& leftLabel, const std::string& rightLabel, int pen,
                           double reference)
{
    // Edges and labels are drawn even when no curve can be.
    p.setPen(Index(PenIndex(1)));
    Segment(r.left, r.top, r.left, r.bottom, kLines);
    Segment(r.right, r.top, r.right, r.bottom, kLines);
    DrawVerticalText(p, r.left + 11, r.top, leftLabel);
    DrawVerticalText(p, r.right + 5, r.top, rightLabel);
    // A flat curve or none has no axis to draw on.
    if (!CScopePicture::IsDrawableAxis(minimum, maximum, n) || r.Height() <= 0)
        return;
    const int width = r.Width();
    // The n samples are spread evenly down the column height.
    const double step = static_cast<double>(r.Height()) / n;
    m_points.resize(n);
    m_points[0] = QPoint(CScopePicture::TraceX(values[0], r.left, width, minimum, maximum), r.top);
    for (int i = 1; i < n; ++i) {
        // Values are clamped in place, so later readers of the caller's array, such as
        // DrawCandidates, see the clamped values.
        values[i] = std::clamp(values[i], minimum, maximum);
        m_points[i] = QPoint(CScopePicture::TraceX(values[i], r.left, width, minimum, maximum),
                             r.top + static_cast<int>(i * step));
    }
    BYTE* bits = GetSurface()->GetBits();
    const int stride = static_cast<int>(CDIBSection::RowBytes(GetWidth(), 8));
    const BYTE colour = PenIndex(pen >= 0 && pen < kPenCount ? pen : 0);
    for (int i = 1; i < n; ++i)
        CScopePicture::Line(bits, stride, GetWidth(), GetHeight(), m_points[i - 1].x(), m_points[i - 1].y(),
                            m_points[i].x(), m_points[i].y(), colour);
    // A nonzero finite reference gets a vertical marker at its x and its value written beside it.
    if (reference != 0.0 && std::isfinite(reference)) {
        p.setPen(Index(kLines));
        DrawText(p, r.left + width / 2 + 10, r.bottom - 17, CScopePicture::FormatReference(reference));
        const int x = CScopePicture::TraceX(reference, r.left, width, minimum, maximum);
        p.setPen(Index(PenIndex(pen >= 0 && pen < kPenCount ? pen : 0)));
        Segment(x, r.top, x, r.bottom - 5, colour);
    }
}

void CScopeView::DrawAmplitude(QPainter& p)
{
    const CScopeDebugSettings& dialog = m_dialog;
    const CScopeDebugSettings::Rect& r = dialog.columns[CScopeDebugSettings::kAmplitude];
    const double d = m_ping.parameters.SampleDistance;
    int n = 0;
    // Samples span range over sample distance: 50 m at 0.2 m gives 250, capped at kTraceLength. A
    // zero or negative distance, or a non-finite quotient, gives none.
    if (d > 0.0 && std::isfinite(m_ping.range / d))
        n = static_cast<int>(std::clamp(m_ping.range / d, 0.0, static_cast<double>(kTraceLength)));
    if (n > 0)
        m_access->AddEchogramSamples(m_samples.data(), n, m_ping.start, dialog.sampleKind, SampleReference());
    double maximum = -25000.0, minimum = 25000.0;
    for (int i = 0; i < n; ++i) {
        const double db = m_samples[static_cast<std::size_t>(i)] * 0.011758984;
        m_traceA[static_cast<std::size_t>(i)] = db;
        maximum = std::max(maximum, db);
        // Values at or below -200 do not set the minimum, so empty samples do not stretch the axis
        // down.
        if (db > -200.0)
            minimum = std::min(minimum, db);
    }
    // Fixed limits from the dialog replace the measured ones.
    if (dialog.useMaximum)
        maximum = dialog.maximum;
    if (dialog.useMinimum)
        minimum = dialog.minimum;
    const std::string maxLabel = CNumberText::Format("%.1lf dB", maximum);
    const std::string minLabel = CNumberText::Format("%.1lf dB", minimum);
    DrawTrace(p, m_traceA.data(), n, r, maximum, minimum, minLabel, maxLabel, 2, 0.0);
    // Candidates are drawn over the same column and scale as the amplitude curve.
    if (dialog.bottomCandidates)
        DrawCandidates(p, r, n, maximum, minimum, maxLabel, minLabel);
    p.setPen(Index(kLines));
    DrawText(p, (r.left + r.right) / 2 - 60, GetHeight() - 34, CNumberText::Format("Noise=%.2fdBW", m_ping.noiseDb));
}

void CScopeView::DrawCandidates(QPainter& p, const CScopeDebugSettings::Rect& r, int n, double maximum, double minimum,
                                const std::string& maxLabel, const std::string& minLabel)
{
    const ChannelParameters& parameters = m_ping.parameters;
    const double d = parameters.SampleDistance;
    // Depth of the transducer face, with heave and the host's tide correction added.
    const double h = parameters.TransducerDepth + m_ping.heave + GetContext().Host().GetTideCorrection();
    CScopePicture::SCandidateFrame frame;
    // Without samples or a valid frame, neither candidates nor the detector curve are drawn.
    if (n <= 0 || !CScopePicture::MakeCandidateFrame(m_ping.start, d, h, parameters.PulseLength,
                                                     m_ping.limits.minimumDepth, m_ping.limits.backstep, frame))
        return;
    const double pixels = static_cast<double>(r.Height()) / n;
    for (int k = 0; k < IBottomDetector::kMaxCandidates; ++k) {
        const SBottomCandidate& c = m_ping.candidates[k];
        int u = 0;
        double f = 0.0;
        if (!CScopePicture::PlaceCandidate(c, frame, m_traceA.data(), n, u, f))
            continue;
        p.setPen(Index(PenIndex(k)));
        // PlaceCandidate gives each candidate a sample u and a fraction f; its line sits at u + 1
        // - f samples down the column, its score text 15 samples above and its depth 5 samples
        // below.
        const int y = r.top + static_cast<int>((u + 1 - f) * pixels);
        Segment(r.left, y, r.right, y, PenIndex(k));
        const std::string text = CNumberText::Format("Nr: %i S.nr: %i Score: %i = %i + %i + %i + %i", k, u, c.total,
                                                     c.scores[0], c.scores[1], c.scores[2], c.scores[3]);
        DrawText(p, r.right - 300, r.top + static_cast<int>((u - 15 - f) * pixels), text);
        DrawText(p, r.right - 90, r.top + static_cast<int>((u + 5 - f) * pixels),
                 CNumberText::Format("%0.2f m", (frame.s0 + u + 1) * d - f));
    }
    // The detector's own power curve over the same window and scale.
    const int first = m_access->RangeToSample(m_ping.start - parameters.TransducerDepth, d);
    m_access->GetBottomSamplesDb(m_traceC.data(), n, first);
    DrawTrace(p, m_traceC.data(), n, r, maximum, minimum, minLabel, maxLabel, 3, 0.0);
}

void CScopeView::DrawAngles(QPainter& p)
{
    const CScopeDebugSettings& d = m_dialog;
    for (int side = 0; side < 2; ++side) {
        if (!(side == 0 ? d.alongship : d.athwartship))
            continue;
        const CScopeDebugSettings::Rect& r =
            d.columns[side == 0 ? CScopeDebugSettings::kAlongship : CScopeDebugSettings::kAthwartship];
        // One angle per pixel row of the column, and never fewer than 10 or more than kMaxSamples.
        const int n = std::clamp(r.Height(), 10, CChannel::kMaxSamples);
        m_access->AddEchogramAngles(m_angles.data(), n, m_ping.start, SampleReference());
        for (int k = 0; k < n; ++k) {
            const std::uint16_t word = m_angles[static_cast<std::size_t>(k)];
            const int byte = static_cast<std::int8_t>(side == 0 ? word >> 8 : word & 0xFF);
            // A signed byte times 16 fills DrawAdTrace's -2048..2048 span: -128 gives -2048 and
            // 127 gives 2032.
            m_values[static_cast<std::size_t>(k)] = std::max(byte * 16, -2048);
        }
        DrawAdTrace(p, m_values.data(), nullptr, n, r, "-127", "+128");
    }
}

void CScopeView::DrawWideBand(QPainter& p)
{
    const CScopeDebugSettings& d = m_dialog;
    using Kind = CChannel::TraceKind;
    const CScopePicture::SFixedLimits fixed{d.useMaximum != 0, d.useMinimum != 0, d.maximum, d.minimum};
    const double start = m_ping.start, stop = m_ping.start + m_ping.range;
    const int bottom = GetHeight();
    double distance = 0.0;
    // The HG mean is kept for the LG column's ratio.
    bool haveHgMean = false;
    double hgMean = 0.0;
    if (d.nvuAbsolute) {
        const auto& r = d.columns[CScopeDebugSettings::kNvuAbsolute];
        const int n = m_access->GetScopeTrace(Kind::Linear, 1, m_traceA.data(), kTraceLength, start, stop, distance);
        // No upper cap, since HUGE_VAL lowers no maximum.
        haveHgMean = WideBandCurve(p, r, n, HUGE_VAL, &hgMean, fixed);
        WideBandLabel(p, r, "HG Abs");
    }
    if (d.nvuReal) {
        const auto& r = d.columns[CScopeDebugSettings::kNvuReal];
        const int na = m_access->GetScopeTrace(Kind::Float, 2, m_traceA.data(), kTraceLength, start, stop, distance);
        const int nb = m_access->GetScopeTrace(Kind::Float, 1, m_traceB.data(), kTraceLength, start, stop, distance);
        WideBandPair(p, r, na, nb, fixed);
        WideBandLabel(p, r, "HG R=real B=imag");
    }
    if (d.nvuCurrent) {
        const auto& r = d.columns[CScopeDebugSettings::kNvuCurrent];
        const int n = m_access->GetScopeTrace(Kind::Linear, 2, m_traceA.data(), kTraceLength, start, stop, distance);
        double lgMean = 0.0;
        // Without the HG curve of this drawing there is no ratio to show.
        if (WideBandCurve(p, r, n, HUGE_VAL, &lgMean, fixed) && haveHgMean && hgMean > 0.0 && lgMean > 0.0) {
            p.setPen(Index(kLines));
            // The larger mean is divided by the smaller: an HG mean of 4 and an LG mean of 2 show
            // "Hg/Lg 2.00".
            DrawText(p, r.left + 20, bottom - 17,
                     hgMean > lgMean ? CNumberText::Format("Hg/Lg %.2f ", hgMean / lgMean)
                                     : CNumberText::Format("Lg/Hg %.2f ", lgMean / hgMean));
        }
        WideBandLabel(p, r, "LG Abs");
    }
    if (d.nvuImaginary) {
        const auto& r = d.columns[CScopeDebugSettings::kNvuImaginary];
        const int na = m_access->GetScopeTrace(Kind::Packed, 2, m_traceA.data(), kTraceLength, start, stop, distance);
        const int nb = m_access->GetScopeTrace(Kind::Packed, 1, m_traceB.data(), kTraceLength, start, stop, distance);
        WideBandPair(p, r, na, nb, fixed);
        WideBandLabel(p, r, "LG R=real B=imag");
    }
    if (d.nvuPhase) {
        const auto& r = d.columns[CScopeDebugSettings::kNvuPhase];
        const int n = m_access->GetScopeTrace(Kind::Angle, 1, m_traceA.data(), kTraceLength, start, stop, distance);
        WideBandCurve(p, r, n, HUGE_VAL, nullptr, fixed);
        WideBandLabel(p, r, "Phase B=Volt R=Current");
    }
    if (d.nvuImpedance) {
        const auto& r = d.columns[CScopeDebugSettings::kNvuImpedance];
        // Read from 0 to the range rather than from the shown start.
        int n = m_access->GetScopeTrace(Kind::Combined, 1, m_traceA.data(), kTraceLength, 0.0, m_ping.range, distance);
        // One transmit pulse of samples; without a time per sample, none.
        const double perSample = m_access->GetScopeSampleTime();
        // A pulse length of 0.001 s at 0.00001 s a sample keeps 100 samples; the maximum is capped
        // at 150.
        const double pulse = perSample > 0.0 ? m_ping.parameters.PulseLength / perSample : 0.0;
        n = std::isfinite(pulse) ? std::min(n, static_cast<int>(std::clamp(pulse, 0.0, double(kTraceLength)))) : 0;
        WideBandCurve(p, r, n, 150.0, nullptr, fixed);
        WideBandLabel(p, r, "Impedance");
    }
    if (d.nvu16Bit) {
        const auto& r = d.columns[CScopeDebugSettings::kNvu16Bit];
        const int n = m_access->GetScopeTrace(Kind::Combined, 2, m_traceA.data(), kTraceLength, start, stop, distance);
        // This column gets no label.
        WideBandCurve(p, r, n, HUGE_VAL, nullptr, fixed);
    }
}

void CScopeView::WideBandLabel(QPainter& p, const CScopeDebugSettings::Rect& r, const char* text)
{
    p.setPen(Index(kLines));
    // Labels sit at the top of their column, 20 pixels in.
    DrawText(p, r.left + 20, 0, text);
}

bool CScopeView::WideBandCurve(QPainter& p, const CScopeDebugSettings::Rect& r, int n, double cap, double* mean,
                               const CScopePicture::SFixedLimits& fixed)
{
    CScopePicture::SAxis axis;
    // When no axis can be formed, only the column's edges are drawn and false is returned, so no
    // mean is passed on.
    if (!CScopePicture::FormatAxisValue(m_traceA.data(), n, fixed, axis)) {
        // No curve: the column keeps its edges.
        DrawTrace(p, m_traceA.data(), 0, r, 0.0, 0.0, {}, {}, 2, 0.0);
        return false;
    }
    axis.maximum = std::min(axis.maximum, cap);
    // The mean is drawn as the reference marker.
    DrawTrace(p, m_traceA.data(), n, r, axis.maximum, axis.minimum, axis.minLabel, axis.maxLabel, 2, axis.mean);
    if (mean)
        *mean = axis.mean;
    return true;
}

void CScopeView::WideBandPair(QPainter& p, const CScopeDebugSettings::Rect& r, int na, int nb,
                              const CScopePicture::SFixedLimits& fixed)
{
    CScopePicture::SAxis a, b;
    const bool hasA = CScopePicture::FormatAxisValue(m_traceA.data(), na, fixed, a);
    const bool hasB = CScopePicture::FormatAxisValue(m_traceB.data(), nb, fixed, b);
    if (!hasA && !hasB) {
        DrawTrace(p, m_traceA.data(), 0, r, 0.0, 0.0, {}, {}, 2, 0.0);
        return;
    }
    // Both curves share one scale: the higher maximum and the lower minimum, each with its own
    // label. A spanning 5 and -1 with B spanning 3 and -4 gives -4 to 5.
    const CScopePicture::SAxis& top = !hasB || (hasA && a.maximum >= b.maximum) ? a : b;
    const CScopePicture::SAxis& low = !hasB || (hasA && a.minimum <= b.minimum) ? a : b;
    // The first trace is drawn with pen 2 and the second with pen 3, each with its own mean
    // marker.
    if (hasA)
        DrawTrace(p, m_traceA.data(), na, r, top.maximum, low.minimum, low.minLabel, top.maxLabel, 2, a.mean);
    if (hasB)
        DrawTrace(p, m_traceB.data(), nb, r, top.maximum, low.minimum, low.minLabel, top.maxLabel, 3, b.mean);
}
