// What the pointer does on an echogram view: the wheel (threshold over the
// picture, window over the scale strip), tool tips, position marks, the
// marker line dragged with Ctrl, the measuring line drawn with Shift, the
// settings dialogs of the right button and focus following the mouse; and
// the two lines it draws over the picture while painting.
//
// Part of its view: made with it, reaches it only through
// IEchogramPointerTarget, and lives on the user-interface thread like the
// view.
#pragma once

#include "display/EchogramInteraction.h"
#include "display/ui/LaidOutText.h"
#include "platform/WinTypes.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include <deque>

class CEchogramDoc;
class IEchogramViewChannel;
class QHelpEvent;
class QMouseEvent;
class QPainter;
class QRegion;
class QWheelEvent;
class QWidget;
struct SViewContext;

// What the pointer tools need of the echogram view they work on.
class IEchogramPointerTarget
{
public:
    // Where the picture lies in the window now.
    struct SLayout
    {
        int width = 0;
        int height = 0;
        // The scale strip right of the echogram area (pings as columns).
        int scaleMargin = 0;
        // The header above the rows (pings as rows).
        int topMargin = 0;
        // Pings are rows (a side-looking echogram).
        bool rows = false;
        // The echogram area, which the lines the tools draw lie over.
        QRect area;
        // Columns of the echogram area, left of the scale strip.
        int AreaWidth() const { return width - scaleMargin; }
    };

    virtual ~IEchogramPointerTarget() = default;

    // The window the pointer is over: its repaints, focus, cursor and tool
    // tips.
    virtual QWidget& PointerWindow() = 0;
    // The document shown; null without one.
    virtual CEchogramDoc* GetDocument() const = 0;
    // There is a picture to point into.
    virtual bool IsEnabled() const = 0;
    // The channel the view reads now.
    virtual IEchogramViewChannel& PointedChannel() const = 0;
    virtual SLayout PointerLayout() const = 0;
    // The tool at a point of the window (the view's hit test, with the call
    // counter all echogram views share).
    virtual int OnToolHitTest(const QPoint& point, CEchogramInteraction::SToolHit* tool) = 0;
    // A text written into the picture, so that it moves on with it, and
    // shown.
    virtual void WriteIntoPicture(const QString& text, const QFont& font, const QRect& box, BYTE colour) = 0;
};

class CEchogramPointerTools
{
public:
    // context: the program around the view (its wheel's environment, the
    // geographic history), which lives as long as the view.
    CEchogramPointerTools(IEchogramPointerTarget& view, const SViewContext& context);

    // The view's events, passed on.
    void ToolTip(QHelpEvent* event);
    void Wheel(QWheelEvent* event);
    void Press(QMouseEvent* event);
    void Move(QMouseEvent* event);
    void Release(QMouseEvent* event);
    void DoubleClick(QMouseEvent* event);

    // What the tool tip and the clicks read of the view now.
    CEchogramInteraction::SPointerView PointerView() const;

    // The measuring and marker lines over the picture being painted:
    // `repainted` is what the paint repaints, `colours` the view's table.
    void Draw(QPainter& painter, const QRegion& repainted, const QVector<QRgb>& colours);
    // A ping moved the picture on: the measuring line's start moves with
    // it, and a row keeps its external depth for a click on it.
    void AfterPing();
    // A frame update moved the picture by `lines`: the lines stay where
    // they are, so what they cover is repainted.
    void RepaintLines(int lines);

    bool IsMeasuring() const { return m_measuring; }
    QPoint MeasuringStart() const { return m_measureStart; }
    QPoint MeasuringEnd() const { return m_measureEnd; }
    const QString& MeasuringText() const { return m_measureText; }
    QRect MeasuringTextBox() const { return m_measureTextBox; }
    const std::deque<double>& ExternalDepthHistory() const { return m_externalHistory; }

private:
    // The wheel over the scale strip; true when the window changed.
    bool StripWheel(int delta, Qt::KeyboardModifiers keys, Qt::MouseButtons buttons);
    void RunDialog(Qt::KeyboardModifiers keys, const QPoint& p);
    // A position mark at a point: the ping's position sent, an "X" drawn.
    void PositionMark(const QPoint& p);
    // The marker value and the measuring line from the pointer.
    void TakeMarker(int y);
    void StartMeasuring(const QPoint& p);
    void DrawMeasuringLine(QPainter& painter, const QVector<QRgb>& colours);
    void DrawMarkerLine(QPainter& painter, const QRegion& repainted, const QVector<QRgb>& colours);
    // Row of the marker value in the shown window; -1 when outside.
    int MarkerLineRow() const;
    // The band of the marker line at a row: the line and its label below
    // it; and the label's box alone, all that a scroll along the line
    // leaves to repaint.
    QRect MarkerBand(int row) const;
    QRect MarkerLabelBox(int row) const;
    QString MarkerLabelText() const;
    void FocusFrame();
    // Columns of the echogram area, left of the scale strip.
    int AreaWidth() const;

    IEchogramPointerTarget& m_view;
    const SViewContext& m_context;
    QFont m_markFont;
    // The marker: dragged with Ctrl and the left button; the row last drawn
    // and its label.
    bool m_markerDrag = false;
    int m_markerDrawnRow = -1;
    SLaidOutText m_markerText;
    // The measuring line, from a stored depth to the pointer.
    bool m_measuring = false;
    QPoint m_measureStart;
    QPoint m_measureEnd;
    QString m_measureText;
    QRect m_measureTextBox;
    // External depths of the rows, newest first, at most max(W, H).
    std::deque<double> m_externalHistory;
};
