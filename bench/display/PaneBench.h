// What the benchmarks of the panes share: the document updates its views at
// once, a counter of the pixels the window's paints cover, and a view shown
// at its size on the offscreen platform.
#pragma once

#include "display/AbstractESDoc.h"
#include "display/DisplayContext.h"
#include "display/tests/TestPingRound.h"

#include <QApplication>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>

namespace panebench {

struct DirectViews : IViewUpdates
{
    void UpdateViews(CAbstractESDoc& document) override { document.UpdateAllViews(); }
};

// Counts the pixels the window's paints cover, whatever the view is.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += static_cast<double>(r.width()) * r.height();
        return false;
    }
    double pixels = 0.0;
};

template <class View>
void Show(View& view, int w, int h)
{
    view.resize(w, h);
    view.show();
    QResizeEvent event(QSize(w, h), QSize());
    QApplication::sendEvent(&view, &event);
    view.OnInitialUpdate();
    QApplication::processEvents();
}

// `warmUp` pings of the document first, then one ping each iteration, with
// the event loop run after each as the program's would; `measuring` runs
// between the two. Returns the pixels the view's paints covered in the
// measured pings.
template <class Document>
double PingEachIteration(benchmark::State& state, Document& doc, QWidget& view, int warmUp,
                         const std::function<void()>& measuring = {})
{
    PaintCounter counter;
    view.installEventFilter(&counter);
    for (int k = 0; k < warmUp; ++k) {
        doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
        QApplication::processEvents();
    }
    counter.pixels = 0.0;
    if (measuring)
        measuring();
    for (auto _ : state) {
        doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
        QApplication::processEvents();
    }
    view.removeEventFilter(&counter);
    return counter.pixels;
}

}  // namespace panebench
