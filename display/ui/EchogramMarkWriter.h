// The marks and labels each ping writes into the newest column (row) of an
// echogram picture: minute ticks, the linked echogram's window, range and
// sound speed changes, net sensors, external depths, the pinger, the
// multi-pulse depths, the marker depth, annotations and the depth grid.
// Everything goes into the picture's bytes, so it scrolls away with the
// picture and is never drawn again.
//
// Texts are drawn with Qt fonts on a grey image over the same bytes (grey i
// writes index i, no antialiasing), so the writer needs no window: the view
// hands it its surface, a test any image.
//
// User-interface thread only, as the view that owns it. The rectangles it
// wrote besides the newest line (labels) are kept until taken, so that the
// view converts their colours and repaints them.
#pragma once

#include "base/ModelCodes.h"
#include "display/EchogramMarks.h"
#include "display/EchogramPicture.h"

#include <QFont>
#include <QImage>
#include <QRegion>

#include <string>

class CEchogramDoc;
class IEchogramMarkSources;
class IEchogramViewChannel;

class CEchogramMarkWriter
{
public:
    // What the marks of the ping being written read beside the document.
    struct SPing
    {
        // The channel's depth this ping.
        bool hasDepth = false;
        double depth = 0.0;
        // A slope column: labels end left of the slope strip, q columns wide.
        bool slopeReference = false;
        int q = 0;
        // The colour of the range and sound speed labels.
        BYTE pictureText = CPaletteControl::kTextIndex;
    };

    // A font of the picture's texts: `height` pixels a line, characters
    // `width` pixels wide on average, drawn without antialiasing so that
    // only the text's own index is written.
    static QFont PictureFont(int height, int width, QFont::Weight weight);
    // A depth (m) in the unit the scale shows; the slope reference's values
    // are angles and stay as they are.
    static double ToDepthUnit(double metres, int reference);

    CEchogramMarkWriter(CEchogramPicture& picture, const CEchogramDoc* document, const IEchogramMarkSources& sources,
                        SounderModel model);

    // The channel the minute tick and the sound speed mark read; without
    // one they draw nothing.
    void SetChannel(IEchogramViewChannel* channel) { m_channel = channel; }
    // The picture's bytes, which texts are drawn on as a grey image (null:
    // none to write texts on); set whenever the picture is attached anew.
    void SetCanvas(BYTE* bits, int width, int height, int stride);

    // A new ping: its readings, and no labels yet.
    void BeginPing(const SPing& ping);
    // The marks of a ping of samples, in the order they are drawn over its
    // new column (row): linked window, net sensors, external depths,
    // pinger, multi-pulse depths.
    void MarkSampleColumn();
    // The marks of every ping, sample or slope: marker depth, depth grid,
    // minute tick, range and sound speed changes.
    void MarkEveryColumn();
    // The annotation's text, along the newest column or across the top of
    // the rows.
    void DrawAnnotation(const std::string& text);

    void MarkLinkedWindow(int h);
    void MarkNetSensors(int h);
    void MarkExternalDepths(int h);
    void MarkExternalDepthsRow();
    void MarkPingerDepth(int h);
    void MarkMultiPulseDepths(double first, double second, int h);
    void MarkMarkerDepth(double value, int h);
    void DrawDepthGrid(int lineCount, int h);
    void MarkMinute(int rows);
    void MarkRangeChange(double top, double bottom);
    void MarkSoundSpeedChange(double velocity);
    void DrawAnnotationText(const std::string& text);
    void DrawAnnotationTextRow(const std::string& text);

    // A column run of the newest column; in row orientation it reaches rows
    // of earlier pings, which are then labels of this ping too.
    void Run(BYTE colour, int row, int count);
    // Writes a text into the picture in colour index `colour` over a
    // background of `fill` (none when negative); `box` as the picture shows.
    // A turned text reads upwards from the box's foot.
    void WriteText(const QString& text, const QFont& font, const QRect& box, bool turned, BYTE colour, int fill);

    // Rectangles written besides the newest line since the last ping began
    // (as the picture shows), and their end.
    const QRegion& Labels() const { return m_labels; }
    void ClearLabels() { m_labels = QRegion(); }
    // The depth grid last drawn, in the depth unit shown.
    const EchogramMarks::SDepthGrid& DepthGrid() const { return m_grid; }

private:
    // The document's window: its top for the reference, with the channel's
    // depth of this ping; false for a reference without one.
    bool WindowTop(double& top) const;
    // Every third row of the newest column: a range or sound speed changed.
    void DottedLine();
    // The right edge of the echogram area, left of the slope strip.
    int LabelRight() const;

    CEchogramPicture& m_picture;
    const CEchogramDoc* m_document;
    const IEchogramMarkSources& m_sources;
    SounderModel m_model;
    IEchogramViewChannel* m_channel = nullptr;
    BYTE* m_canvas = nullptr;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    int m_canvasStride = 0;
    SPing m_ping;
    QRegion m_labels;

    // Fonts of the texts in the picture: turned texts along a column, the
    // depth grid's labels, texts across (the range labels and the texts of
    // row orientation).
    QFont m_columnFont;
    QFont m_gridFont;
    QFont m_rowFont;
    // The marks' memory from ping to ping.
    EchogramMarks::CDashes m_linkedDashes;
    EchogramMarks::CDashes m_gridDashes;
    EchogramMarks::SDepthGrid m_grid;
    int m_gridLabelCountdown = 10;
    bool m_gridLabelled = true;
    double m_lastRangeTop = 0.0;
    double m_lastRangeBottom = 0.0;
    int m_rangeLabelCountdown = 0;
    double m_lastSoundSpeed = 0.0;
    int m_soundSpeedCountdown = 0;
    int m_lastMinute = 0;
};
