// The echo trace pane left of an echogram: the TS distribution of the
// recent pings as a bar histogram labelled in fish length, weight or TS,
// and the beam's cross-section with the accepted single echoes of the last
// four pings as circles at their angles; above both a title strip with the
// companion echogram's mean layer value. A tool tip over the histogram
// gives the size under the mouse; the right button opens the settings.
//
// Each ping's update draws into the view's surface from what the document
// handed over with the ping: the title, the histogram's labels, its bars
// and the echo trace each only when what they show changed since they were
// drawn (the echoes over the beam kept without them), and only the rows
// drawn into are compared, converted where they changed and copied to the
// window; painting only copies. User-interface thread only.
#pragma once

#include "display/EchoTraceDoc.h"
#include "display/ui/SCView.h"

#include <QFont>
#include <QRect>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CEchoTraceView : public CSCView
{
    Q_OBJECT
public:
    static constexpr unsigned IDS_BIOMASS = 45136;
    static constexpr unsigned IDS_SA = 45139;
    static constexpr int kPingsDrawn = 4;
    static constexpr UINT WM_QUERYNEWPALETTE = 0x30F;
    // Palette entries the pane draws with.
    static constexpr BYTE kBackground = 78;
    static constexpr BYTE kForeground = 79;
    static constexpr BYTE kBeamAxes = 39;
    static constexpr BYTE kBeamOutline = 193;
    static constexpr BYTE kFirstBar = 160;
    static constexpr BYTE kFirstEcho = 159;

    explicit CEchoTraceView(CEchoTraceDoc* document, const SViewContext& context = {}, QWidget* parent = nullptr);
    ~CEchoTraceView() override;
    CEchoTraceDoc* GetDocument() const { return m_document; }

    void OnInitialUpdate();
    void OnUpdate() override;
    int RealizeViewPalette() override;

    // A rectangle as the drawing steps reckon: right and bottom exclusive.
    struct Box
    {
        int left = 0, top = 0, right = 0, bottom = 0;
        int Width() const { return right - left; }
        int Height() const { return bottom - top; }
        bool operator==(const Box&) const = default;
    };
    // The histogram's plot area of the last update (empty: none, so no tips).
    const Box& HistogramArea() const { return m_histogramArea; }
    int GetColourThreshold() const { return m_colourThreshold; }
    // How often the title's text has been laid out and drawn.
    std::uint64_t TitleLayouts() const { return m_titleLayouts; }
    bool IsTooSmall() const { return m_tooSmall != 0; }

    // A TS (dB) in a size scale with the fish constant b: length in cm or
    // inches, weight in kg, or the TS itself.
    static double SizeValue(double ts, int sizeScale, double fishConstant);
    static const char* Unit(int sizeScale);
    // The axis label of a value in a size scale, two blanks behind it.
    static std::string LabelText(double value, int sizeScale);
    // The tool tip at x over a plot area: the text, or empty for none (an
    // area narrower than its 24 bins).
    static std::string TipText(int x, const Box& area, double level, double interval, int sizeScale,
                               double fishConstant);
    // The beam's half widths as drawn (degrees), athwartship and alongship,
    // and the aspect ratio.
    struct Beam
    {
        double a = 10.0;
        double b = 10.0;
        double q = 1.0;
    };
    static Beam BeamShape(int beamType, double alongship, double athwartship);
    // The beam box in an area of w by h pixels: as wide or as high as the
    // area, the other side following the beam's aspect ratio, never more than
    // the area.
    struct BoxSize
    {
        int width = 0;
        int height = 0;
    };
    static BoxSize BeamBox(const Beam& beam, int w, int h);
    // The pixels of an echo's circle of radius r as the painter draws it
    // (aliased: the fill, then a 1-pixel outline over it), as offsets from
    // its centre; each ping's circles are stamped with these rather than
    // painted. Empty for a radius beyond any pane's circles.
    struct SCirclePixel
    {
        int dx = 0, dy = 0;
        bool outline = false;
    };
    static constexpr int kMaxStampRadius = 100;
    static const std::vector<SCirclePixel>& CirclePixels(int radius);
    // Whether a circle of radius r offset by (dx, dy) from the centre lies
    // inside an ellipse of half axes a and b; never inside a degenerate one.
    static bool InsideEllipse(int dx, int dy, int r, int a, int b);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void OnDraw(QPainter& painter) override;
    // The surface in the window's colours, converted row by row as it changes.
    QImage PaintImage() const override { return ConvertedPicture(); }
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The painter of an update, set up only when a step draws text or
    // curves; most pings draw none.
    class Canvas;
    void FillSurface();
    // Fills a rectangle of the surface, clipped to it, with a palette index.
    void Fill(const QRect& r, BYTE index);
    // A horizontal or vertical line of the histogram, straight into the
    // surface (a tall one given to the painter goes to Qt's thread pool).
    void Rule(int x0, int y0, int x1, int y1, BYTE index);
    // An axis of the beam (horizontal or vertical), dotted on the background.
    void DottedAxis(QPoint from, QPoint to);
    // Each step draws only when what it shows changed since it last drew,
    // and marks the rows it drew into. The histogram says whether it drew
    // its labels, which may reach into the echo trace's half.
    void DrawTitle(Canvas& p, const CEchoTraceDoc::SShownTrace& shown, Box& area);
    bool DrawHistogram(Canvas& p, const CEchoTraceDoc::SShownTrace& shown, const Box& r);
    void DrawEchoTrace(Canvas& p, const CEchoTraceDoc::SShownTrace& shown, const Box& r, bool redraw);
    // Forgets what the steps drew: the surface was cleared or drawn over.
    void ForgetDrawn();
    double FishConstant() const;

    // What the histogram's labels and its bars were last drawn from.
    struct SLabelsKey
    {
        Box r;
        int fontPixels = 0;
        bool labelled = false;
        double level = 0.0, interval = 0.0, fishConstant = 0.0;
        int sizeScale = 0;
        bool operator==(const SLabelsKey&) const = default;
    };
    struct SBarsKey
    {
        Box plot;
        int threshold = 0;
        // Each bar's height in pixels: the counts grow every ping, the
        // bars seldom.
        std::array<int, CEchoTraceDoc::kBins> heights{};
        bool operator==(const SBarsKey&) const = default;
    };
    // The histogram's steps: the scale font sized to the area, the labels
    // around plot P, and the bars (always when the labels were drawn anew).
    void MeasureScaleFont(int w, int h);
    void DrawHistogramLabels(Canvas& canvas, const SLabelsKey& labels, const Box& P);
    void DrawHistogramBars(const CEchoTraceDoc::SShownTrace& shown, const Box& P, bool labelsDrawn);
    // The beam without echoes: the area it was drawn in and its shape.
    struct SBeamKey
    {
        Box area;
        double a = 0.0, b = 0.0, q = 0.0;
        bool operator==(const SBeamKey&) const = default;
    };
    // One echo's circle, or a tracking line between two of them.
    struct SMark
    {
        bool line = false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        int radius = 0;
        BYTE pen = 0, fill = 0;
        bool operator==(const SMark&) const = default;
    };
    void DrawMark(Canvas& p, const SMark& mark);
    void RestoreBeam(const SMark& mark);

    CEchoTraceDoc* m_document;
    Box m_histogramArea;
    int m_fontRebuild = 1;
    QFont m_scaleFont;
    QFont m_titleFont;
    int m_colourThreshold = 0;
    int m_tooSmall = 0;
    // Whether the surface may hold rows not yet taken for the window: what
    // an update draws it takes itself, so a paint after it compares nothing.
    bool m_untaken = true;
    // The title the surface's strip holds; empty: none (a filled surface).
    std::string m_titleShown;
    QRect m_titleStrip;
    std::uint64_t m_titleLayouts = 0;
    double m_titleValue = 0.0;
    int m_titleHeight = 0;
    int m_titleAscent = 0;
    // The scale font's measures, taken when it is made.
    int m_scaleHeight = 0;
    int m_scaleAverage = 1;
    int m_scaleAscent = 0;
    bool m_scaleMeasured = false;
    // What the histogram and the echo trace drew last (none: not drawn, or
    // drawn over since).
    bool m_labelsDrawn = false;
    SLabelsKey m_labelsShown;
    bool m_barsDrawn = false;
    SBarsKey m_barsShown;
    bool m_beamDrawn = false;
    SBeamKey m_beamShown;
    // The beam's pixels without echoes, for the rows an echo leaves.
    QRect m_beamRect;
    std::vector<BYTE> m_beam;
    std::vector<SMark> m_marksShown;
    std::vector<SMark> m_marksNext;
    // The level and interval of the last histogram drawn, for its tips.
    double m_tipLevel = 0.0;
    double m_tipInterval = 0.0;
};
