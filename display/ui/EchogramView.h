// The echogram of one echogram document. Every ping moves the picture one
// column left and writes the new column into the view's surface (see
// CEchogramPicture); painting copies the surface and draws the range scale
// beside it. Side-looking documents turn the picture: pings are rows, the
// scale is a header across the top. With the slope reference each ping draws
// the bottom's angle instead of its samples.
//
// A ping only writes the surface and notes what changed: the window is
// brought up to date at most once a screen frame, by scrolling what it
// shows by the pings since (the view is opaque, so only the exposed columns
// are painted) and repainting the labels the pings wrote, and the scale
// when its values changed. Without a usable scroll (after a resize, a
// cleared or turned picture, a hidden window) the whole area is repainted.
//
// The marks each ping writes into the picture are the mark writer's; what
// the pointer does, and the lines it draws over the picture, the pointer
// tools'; what the view reads of its channel goes through the channel
// access (CEchogramViewChannelAccess unless a test puts its own in).
//
// User-interface thread only: OnUpdate runs when the document has its views
// updated.
#pragma once

#include "display/EchogramInteraction.h"
#include "display/EchogramMarks.h"
#include "display/EchogramPicture.h"
#include "display/PrintedEchogram.h"
#include "display/ui/EchogramMarkWriter.h"
#include "display/ui/EchogramPointerTools.h"
#include "display/ui/EchogramViewChannel.h"
#include "display/ui/LaidOutText.h"
#include "display/ui/SCView.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CEchogramDoc;
class CExternalDepth;
class QPainter;

class CEchogramView : public CSCView, public IPrintedEchogram, private IEchogramPointerTarget
{
    Q_OBJECT
public:
    // The second side as the external depth table holds it under a name;
    // false without a table or an entry of that name.
    static bool ReadSecondSide(const CExternalDepth* table, const std::string& name,
                               std::vector<std::int16_t>& samples);

    explicit CEchogramView(CEchogramDoc* document, const SViewContext& context = {}, QWidget* parent = nullptr);
    ~CEchogramView() override;

    // The channel the view reads; null: its document's real channel again.
    void SetChannelAccess(IEchogramViewChannel* channel);
    CEchogramDoc* GetDocument() const override { return m_document; }

    void OnInitialUpdate();
    // The per-ping update.
    void OnUpdate() override;
    int IsSideScan() const override;
    int RealizeViewPalette() override;

    bool IsEnabled() const override { return m_enabled; }
    const CEchogramPicture& Picture() const { return m_picture; }
    // The depth grid last drawn, in the depth unit shown.
    const EchogramMarks::SDepthGrid& DepthGrid() const { return m_marks.DepthGrid(); }
    int GetScaleMargin() const { return m_picture.GetScaleMargin(); }
    int GetTopMargin() const { return EchogramMapping::TopMargin(GetHeight()); }
    // Q: the columns by which the slope echogram lags.
    int GetSlopeLag() const { return m_q; }

    // What the history printing copies of it.
    void CopyNewestLine(CPrinterPage& page, const CPrinterPage::ColourMap& map, int x, int& y, double scale) override;
    void AddLineExtent(int& y) const override;
    CEchogramDoc* GetPrintedDocument() const override { return m_document; }
    bool ShowsScale() const override { return GetScaleMargin() > 0; }

    // The picture in the order it shows (the surface holds a ring).
    QImage ShowImage() const override;
    int SurfaceParts(const QRect& shown, SurfacePart (&parts)[kMaxSurfaceParts]) const override;
    // A rectangle of the picture (as it shows) was written outside a ping:
    // its colours are taken anew and it is repainted.
    void PictureChanged(const QRect& rect);

    // Colours of texts written into the picture, set by RealizeViewPalette.
    BYTE GetPictureTextIndex() const { return m_pictureText; }
    BYTE GetPictureBackgroundIndex() const { return m_pictureBackground; }

    // Scale values as written (top, bottom) in the depth unit.
    static std::string FormatScaleValue(double value, const std::string& unit);
    // Extent values of the header in row orientation.
    static std::string FormatExtentValue(double value);
    // Rows of the scale's ticks: k × H / 10 rounded, k = 1..9.
    static int TickRow(int k, int height);

    // The annotation message: the next ping marks its column and, with a
    // text (null: none), writes it. Nothing while the document is frozen.
    void SetAnnotation(const char* text);
    // Annotation columns and texts drawn so far.
    int GetAnnotationsShown() const { return m_annotationsShown; }
    int GetAnnotationTextsShown() const { return m_annotationTextsShown; }

    // The tool at a point of the window (see CEchogramInteraction::
    // ToolHitTest); the call counter is shared by all echogram views.
    int OnToolHitTest(const QPoint& point, CEchogramInteraction::SToolHit* tool) override;
    static unsigned& ToolHitCounter();
    // What the tool tip and the clicks read of the view now.
    CEchogramInteraction::SPointerView PointerView() const { return m_tools.PointerView(); }

    // The measuring line while the left button draws it.
    bool IsMeasuring() const { return m_tools.IsMeasuring(); }
    QPoint MeasuringStart() const { return m_tools.MeasuringStart(); }
    QPoint MeasuringEnd() const { return m_tools.MeasuringEnd(); }
    // The measuring line's text and its box as last drawn.
    const QString& MeasuringText() const { return m_tools.MeasuringText(); }
    QRect MeasuringTextBox() const { return m_tools.MeasuringTextBox(); }
    // The depths of the external sources of the last rows (newest first),
    // which a click on a row sends with its position.
    const std::deque<double>& ExternalDepthHistory() const { return m_tools.ExternalDepthHistory(); }

    // Brings the window up to date with the pings since the last time;
    // what the frame timer runs. Nothing when nothing is pending.
    void FlushUpdates();
    bool HasPendingUpdates() const { return m_pendingLines > 0 || m_pendingAll || m_pendingScale; }
    // A screen frame (ms), and the time since the window was last brought
    // up to date.
    int FrameInterval() const;
    qint64 SinceFlush() const { return m_sinceFlush.elapsed(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDraw(QPainter& painter) override;
    QImage PaintImage() const override { return m_colours; }
    void ColourTableChanged() override { RebuildColours(); }

private:
    // What the pointer tools reach of the view.
    QWidget& PointerWindow() override { return *this; }
    IEchogramViewChannel& PointedChannel() const override { return *m_access; }
    SLayout PointerLayout() const override;
    void WriteIntoPicture(const QString& text, const QFont& font, const QRect& box, BYTE colour) override;

    // The steps of a ping: the picture made ready and moved on (true when
    // all of it is to be shown anew), the channel read, the ping written
    // with its marks, the annotation, and what is to be shown.
    bool MovePicture(CEchogramDoc& doc);
    // The channel's readings of this ping; true with a second side.
    bool ReadChannel(const CEchogramDoc& doc);
    // The ping's column (row) or slope column and the marks of a sample
    // ping; true when the slope strip was cleared with it.
    bool WriteColumn(CEchogramDoc& doc, bool secondSide);
    void WriteAnnotation(const CEchogramDoc& doc);
    void ConvertPing(bool wholeArea);
    // The automatic range and start of a surface window after a ping.
    void FollowBottom(double depth);
    void Reattach();
    // The old picture (oldWidth x oldHeight as it showed) into the new one.
    void CarryOver(const std::vector<BYTE>& old, int oldWidth, int oldArea, int oldHeight);
    void DrawScale(QPainter& painter);
    void DrawRowScale(QPainter& painter);
    // The scale's values as the document has them now, in the depth unit.
    std::pair<double, double> ScaleValues() const;
    void WritePing(CEchogramDoc& doc, CEchogramPicture::Column& column, bool hasDepth, double depth);
    // The window's echogram area, the part of it that scrolls, and the scale.
    QRect AreaRect() const;
    QRect ScrollRect() const;
    QRect ScaleRect() const;
    // The colours of the surface, through the colour table: all of it, or
    // a rectangle of the picture as it shows.
    void RebuildColours();
    void ConvertColours(const QRect& shown);
    // A rectangle of the surface as it lies.
    void ConvertSurface(const QRect& lies);
    // Notes one ping's changes for the next frame.
    void NotePing(bool scaleChanged);

    CEchogramDoc* m_document;
    std::unique_ptr<IEchogramViewChannel> m_ownAccess;
    IEchogramViewChannel* m_access = nullptr;
    CEchogramPicture m_picture;
    bool m_enabled = false;
    double m_scaleTop = 0.0;
    double m_scaleBottom = 0.0;
    int m_q = 0;
    // The last update drew a slope column: the printer copies from there.
    bool m_slopeReference = false;
    BYTE m_pictureText = CPaletteControl::kTextIndex;
    BYTE m_pictureBackground = EchogramMapping::kMarker;
    std::vector<std::int16_t> m_secondSide;
    CColorScaleSettings m_scale;

    // The channel's depth this ping.
    bool m_hasDepth = false;
    double m_depth = 0.0;
    CEchogramMarkWriter m_marks;
    CEchogramPointerTools m_tools;
    // An automatic start refused a ping's depth or range; told once a run.
    bool m_autoStartRefused = false;
    int m_annotationsShown = 0;
    int m_annotationTextsShown = 0;
    bool m_annotationMark = false;
    bool m_annotationTextDue = false;
    std::string m_annotationText;
    // The surface in 32-bit colour, laid out as the surface (a ring too):
    // painting copies from it, so no paint converts palette indices. Each
    // ping converts the lines and labels it wrote; a new colour table or a
    // new surface converts all of it.
    QImage m_colours;

    // What the pings since the last frame left to show: lines to scroll in,
    // label rectangles (where they show now), the whole area, the scale.
    int m_pendingLines = 0;
    QRegion m_pendingLabels;
    bool m_pendingAll = true;
    bool m_pendingScale = false;
    // The scroll rectangle the pending lines belong to.
    QRect m_pendingScroll;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFlush;
    // The ping running now brings the window up to date when it is done.
    bool m_flushWithPing = false;

    // The scale's texts, laid out when they change.
    SLaidOutText m_topText;
    SLaidOutText m_bottomText;
};
