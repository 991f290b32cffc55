/*
 * Holds what every channel frame kind shares: an outer vertical splitter with the depth view over
 * an inner vertical splitter of two horizontal row splitters. m_ownedDocs owns the documents, and
 * m_docList lists them in the order they were made, the depth document first. That list drives
 * channel assignment, source attach and detach, defaults and serialization. The views are
 * registered with the view host before their initial update and unregistered on destruction. An
 * event filter on the splitter handles follows drags of the depth bar and of the first column bar.
 * It then resizes the panes by its own rules: the row or column on the far side of the bar keeps
 * its size. A kind calls CreateOuter, CreateRows, SendInitialUpdates and WatchSplitBars from
 * OnCreateClient; SetChannel and AttachDocuments come after.
 */
#include "display/ui/ChannelFrameAbstract.h"

#include "display/DepthDoc.h"
#include "display/ESDocList.h"
#include "display/EchoTraceDoc.h"
#include "display/EchogramDoc.h"
#include "display/FrameDocuments.h"
#include "display/ui/DepthView.h"
#include "display/ui/EchoTraceView.h"
#include "display/ui/EchogramView.h"
#include "display/ui/ScopeView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSplitter>

#include <algorithm>
#include <cmath>

CChannelFrameAbstract::CChannelFrameAbstract(int width, int height, const SFrameContext& context, QWidget* parent)
    : QMdiSubWindow(parent),
      CSerializeSupport(context.settingsFolder),
      m_context(context),
      m_width(width),
      m_height(height)
{
    // A thin border and no caption: the layout places the frame, the user
    // neither moves nor closes it.
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    // A negative width or height means no creation size, and the frame keeps the size Qt gives it.
    if (width >= 0 && height >= 0)
        resize(width, height);
}

CChannelFrameAbstract::~CChannelFrameAbstract()
{
    // Views are unregistered from the host before any of them is destroyed.
    IViewHost& host = m_context.views.Host();
    if (m_depthView)
        host.RegisterView(m_depthView->GetSafeHwnd(), false);
    for (CEchogramView* view : m_echogramViews)
        host.RegisterView(view->GetSafeHwnd(), false);
    for (CScopeView* view : m_scopeViews)
        host.RegisterView(view->GetSafeHwnd(), false);
    for (CEchoTraceView* view : m_echoTraceViews)
        host.RegisterView(view->GetSafeHwnd(), false);
    // A ping update running on another thread is waited for before the
    // documents go; the views go before the documents they show.
    DetachDocuments();
    // Deleting the outer splitter takes every splitter and view with it, since all are its
    // descendants. The documents are freed only afterwards, when m_ownedDocs is cleared.
    delete m_outer;
    m_outer = nullptr;
    m_echogramViews.clear();
    m_scopeViews.clear();
    m_echoTraceViews.clear();
    m_docList.clear();
    m_ownedDocs.clear();
}

void CChannelFrameAbstract::closeEvent(QCloseEvent* event)
{
    // Only the layout takes a channel frame down.
    event->ignore();
}

// Each document is given the list as its source before it attaches to it.
void CChannelFrameAbstract::AttachDocuments(CESDocList* list)
{
    for (CAbstractESDoc* doc : m_docList) {
        doc->SetSource(list);
        doc->AttachToSource();
    }
}

void CChannelFrameAbstract::DetachDocuments()
{
    for (CAbstractESDoc* doc : m_docList)
        doc->DetachFromSource();
}

std::string CChannelFrameAbstract::SettingsFileName(const std::string& channelName, bool replaying)
{
    // A replayed channel is named "Replay ..." already; the mode's prefix
    // stands for it once.
    static const std::string replay = "Replay ";
    // rfind at position 0 tests for the prefix only.
    const bool named = replaying && channelName.rfind(replay, 0) == 0;
    // For example, replaying "Replay 38 kHz" gives "Replay 38 kHz.ser", not "Replay Replay 38
    // kHz.ser". The same name when not replaying gives "Normal Replay 38 kHz.ser".
    std::string name = (replaying ? replay : "Normal ") + channelName.substr(named ? replay.size() : 0) + ".ser";
    // Each listed character is replaced wherever it occurs; for example, "A:B" becomes "Normal
    // A_B.ser".
    for (char c : std::string("/\\:*?\"<>|"))
        std::replace(name.begin(), name.end(), c, '_');
    return name;
}

void CChannelFrameAbstract::SetChannel(CChannel* channel, const std::string& title, const std::string& channelName,
                                       bool replaying)
{
    for (CAbstractESDoc* doc : m_docList)
        doc->SetChannel(channel);
    setWindowTitle(QString::fromStdString(title));
    // The name must be set before LoadSettings, which refuses an empty one.
    m_strFileName = SettingsFileName(channelName, replaying);
    LoadSettings();
}

bool CChannelFrameAbstract::SaveSettings()
{
    // Before SetChannel the name is empty, so nothing is written and false is returned.
    return !m_strFileName.empty() && CSerializeSupport::SaveSettings(m_strFileName) != 0;
}

bool CChannelFrameAbstract::LoadSettings()
{
    return !m_strFileName.empty() && CSerializeSupport::LoadSettings(m_strFileName) != 0;
}

void CChannelFrameAbstract::ArrangeViews()
{
    if (m_outer)
        m_outer->update();
}

void CChannelFrameAbstract::SetSharedMenu(unsigned menuId)
{
    m_sharedMenu = menuId;
    update();
}

// The documents realize their own views' palettes first, then the echogram and echo trace views
// are called directly; scope and depth views are reached only through the documents.
void CChannelFrameAbstract::RealizeViewPalettes()
{
    for (CAbstractESDoc* doc : m_docList)
        doc->RealizeViewPalettes();
    for (CEchogramView* view : m_echogramViews)
        view->RealizeViewPalette();
    for (CEchoTraceView* view : m_echoTraceViews)
        view->RealizeViewPalette();
}

// The depth document is made first, so it leads m_docList and its settings come first in the file.
// Always returns true.
bool CChannelFrameAbstract::CreateOuter(int cx, int topHeight)
{
    m_outer = new QSplitter(Qt::Vertical);
    m_outer->setChildrenCollapsible(true);
    auto depth = std::make_unique<CDepthDoc>(m_context.documents);
    m_depthDoc = depth.get();
    m_docList.push_back(depth.get());
    m_ownedDocs.push_back(std::move(depth));
    m_depthView = new CDepthView(m_depthDoc, m_context.views, m_outer);
    m_depthView->resize(cx, topHeight);
    m_outer->addWidget(m_depthView);
    // The subwindow takes the outer splitter as its widget, with the depth view as its first pane.
    setWidget(m_outer);
    return true;
}

void CChannelFrameAbstract::CreateRows(int cy, int top, const int (&rowHeights)[2], const QList<int>& columns,
                                       const std::function<void(QSplitter*, int, int)>& addPanes)
{
    // The inner splitter becomes the outer splitter's second pane, under the depth view.
    m_inner = new QSplitter(Qt::Vertical, m_outer);
    m_outer->addWidget(m_inner);
    for (int r = 0; r < 2; ++r) {
        m_rows[r] = new QSplitter(Qt::Horizontal, m_inner);
        m_inner->addWidget(m_rows[r]);
        // The callback gets the row's index, so a kind can tell the upper row (0) from the lower
        // one.
        addPanes(m_rows[r], r, rowHeights[r]);
    }
    // The two rows share their columns.
    QObject::connect(m_rows[0], &QSplitter::splitterMoved, m_rows[1],
                     [this] { m_rows[1]->setSizes(m_rows[0]->sizes()); });
    QObject::connect(m_rows[1], &QSplitter::splitterMoved, m_rows[0],
                     [this] { m_rows[0]->setSizes(m_rows[1]->sizes()); });
    // Sizes are set only after every pane exists, since setSizes applies to the panes a splitter
    // has.
    m_outer->setSizes({top, cy - top});
    m_inner->setSizes({rowHeights[0], rowHeights[1]});
    for (QSplitter* row : m_rows)
        row->setSizes(columns);
}

CEchogramDoc* CChannelFrameAbstract::AddEchogram(QSplitter* row, int width, int height)
{
    auto doc = std::make_unique<CEchogramDoc>(m_context.documents);
    CEchogramDoc* raw = doc.get();
    // The document is listed and owned by the frame; the view, parented to the row, only points at
    // it. The returned pointer stays owned by the frame.
    m_docList.push_back(raw);
    m_ownedDocs.push_back(std::move(doc));
    auto* view = new CEchogramView(raw, m_context.views, row);
    view->resize(width, height);
    row->addWidget(view);
    m_echogramViews.push_back(view);
    return raw;
}

CEchoTraceDoc* CChannelFrameAbstract::AddEchoTrace(QSplitter* row, int width, int height)
{
    auto doc = std::make_unique<CEchoTraceDoc>(m_context.documents);
    CEchoTraceDoc* raw = doc.get();
    m_docList.push_back(raw);
    m_ownedDocs.push_back(std::move(doc));
    auto* view = new CEchoTraceView(raw, m_context.views, row);
    view->resize(width, height);
    row->addWidget(view);
    m_echoTraceViews.push_back(view);
    return raw;
}

// The scope has no document of its own and is not added to m_docList, so it plays no part in
// serialization or attaching.
void CChannelFrameAbstract::AddScope(QSplitter* row, CEchogramDoc* document, int width, int height)
{
    // Large (its trace buffers), so on the heap like every pane.
    auto* view = new CScopeView(document, m_context.views, row);
    view->resize(width, height);
    row->addWidget(view);
    m_scopeViews.push_back(view);
}

void CChannelFrameAbstract::SendInitialUpdates()
{
    // Registered first: the initial update asks the main window for the palette.
    IViewHost& host = m_context.views.Host();
    // Each view is registered before any view's initial update. The order is depth, echogram,
    // scope, echo trace, and the same order is kept below.
    if (m_depthView)
        host.RegisterView(m_depthView->GetSafeHwnd(), true);
    for (CEchogramView* view : m_echogramViews)
        host.RegisterView(view->GetSafeHwnd(), true);
    for (CScopeView* view : m_scopeViews)
        host.RegisterView(view->GetSafeHwnd(), true);
    for (CEchoTraceView* view : m_echoTraceViews)
        host.RegisterView(view->GetSafeHwnd(), true);
    if (m_depthView)
        m_depthView->OnInitialUpdate();
    for (CEchogramView* view : m_echogramViews)
        view->OnInitialUpdate();
    for (CScopeView* view : m_scopeViews)
        view->OnInitialUpdate();
    for (CEchoTraceView* view : m_echoTraceViews)
        view->OnInitialUpdate();
}

int CChannelFrameAbstract::ReferenceWidth() const
{
    return m_width >= 0 ? m_width : width();
}

// For example, a 150 and b 1000 give 0.15. A b of 0 (or NaN, which fails the test) gives the
// fallback, and an a above b gives a ratio over 1, which also falls back.
double CChannelFrameAbstract::SafeRatio(double a, double b, double fallback)
{
    if (!(b > 0.0))
        return fallback;
    return CheckedShare(a / b, fallback);
}

double CChannelFrameAbstract::CheckedShare(double value, double fallback)
{
    // NaN and infinities fail isfinite, so a damaged file cannot bring them in.
    return std::isfinite(value) && value >= 0.0 && value <= 1.0 ? value : fallback;
}

double CChannelFrameAbstract::CheckedHeight(double value, double fallback)
{
    // A depth row higher than any screen is as wrong as a negative one.
    return std::isfinite(value) && value >= 0.0 && value <= 10000.0 ? value : fallback;
}

// For example, h 600 with a depth height of 20 and a row share of 0.65 gives the outer splitter
// {20, 580}. rest is then 600 − 20 − 20 = 560, so the inner splitter gets {364, 196}. Each size is
// clamped at 0 for a frame smaller than the depth row.
void CChannelFrameAbstract::ApplyRowProportions(int h)
{
    const int top = static_cast<int>(m_topHeight);
    m_outer->setSizes({top, std::max(0, h - top)});
    const double rest = h - m_topHeight - 20.0;
    m_inner->setSizes(
        {std::max(0, static_cast<int>(rest * m_rowRatio)), std::max(0, static_cast<int>(rest * (1.0 - m_rowRatio)))});
}

void CChannelFrameAbstract::SerializeDocuments(CArchive& ar)
{
    CFrameDocuments::Serialize(ar, m_docList);
}

void CChannelFrameAbstract::SetDocumentDefaults()
{
    for (CAbstractESDoc* doc : m_docList)
        doc->SetDefaults();
}

void CChannelFrameAbstract::TakeRowProportions()
{
    const QList<int> outer = m_outer->sizes();
    const QList<int> rows = m_inner->sizes();
    // Before layout both outer sizes are 0, and the stored height stays.
    if (outer.size() == 2 && outer[0] + outer[1] > 0)
        m_topHeight = outer[0];
    if (rows.size() == 2)
        m_rowRatio = SafeRatio(rows[0], rows[0] + rows[1], m_rowRatio);
}

// Take h0 300, h1 200 and t 20. A d of 50 gives upper 250, lower 200. A d of 350 passes the upper
// row: upper 0, lower 150. A d of 600 or more leaves both 0. A d of −10 gives upper 310, but a d
// of −30 stops at 320 (h0 + t).
CChannelFrameAbstract::RowIdeals CChannelFrameAbstract::DepthBarIdeals(int d, int h0, int h1, int t)
{
    RowIdeals ideals{h0, h1};
    if (d > 0 && d < h0) {
        ideals.upper = h0 - d;
    } else if (d > 0) {
        ideals.upper = 0;
        ideals.lower = d < h0 + h1 ? h0 + h1 - d : 0;
    } else {
        // Dragged up: the upper row grows by no more than the depth row had.
        ideals.upper = t + d > 0 ? h0 - d : h0 + t;
    }
    return ideals;
}

// The drag is first clamped so the first column cannot go below 0. Take w0 200 and w1 650. A dx of
// 50 gives 600, and a dx of −300 is cut to −200 and gives 850. A dx of 650 or more gives −1.
int CChannelFrameAbstract::ColumnBarIdeal(int dx, int w0, int w1)
{
    if (w0 + dx < 0)
        dx = -w0;
    return dx < w1 ? w1 - dx : -1;
}

void CChannelFrameAbstract::WatchSplitBars(bool firstColumnBar)
{
    // The bar between a splitter's first and second pane is its handle 1.
    if (m_outer && m_outer->count() > 1) {
        // Handle 1 exists only when the outer splitter has its second pane.
        m_depthBar = m_outer->handle(1);
        m_depthBar->installEventFilter(this);
    }
    for (int r = 0; r < 2 && firstColumnBar; ++r)
        if (m_rows[r] && m_rows[r]->count() > 2) {
            m_columnBars[r] = m_rows[r]->handle(1);
            m_columnBars[r]->installEventFilter(this);
        }
}

bool CChannelFrameAbstract::PassThen(QObject* watched, QEvent* event, const std::function<void()>& after)
{
    // The filter is removed while the splitter handles the event, so the event does not come back
    // into eventFilter. It is installed again before `after` runs, so `after` sees the sizes the
    // splitter has just set.
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    watched->installEventFilter(this);
    after();
    // True stops the event here; the splitter has already had it once.
    return true;
}

bool CChannelFrameAbstract::eventFilter(QObject* watched, QEvent* event)
{
    const bool depthBar = watched == m_depthBar && m_depthBar;
    const bool columnBar = watched && (watched == m_columnBars[0] || watched == m_columnBars[1]);
    // Events on any other object go to the base class unchanged.
    if (!depthBar && !columnBar)
        return QMdiSubWindow::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // Events that are not mouse presses, moves or releases reach the bar unchanged.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Global coordinates are used because the bar moves under the cursor during the drag, and
    // local positions would shift with it.
    const QPoint at = mouse->globalPosition().toPoint();
    // Both column bars share one Drag, since the rows keep their columns in step.
    Drag& drag = depthBar ? m_rowDrag : m_columnDrag;
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The sizes before the drag: the splitter changes them as it goes.
        drag = Drag{};
        drag.active = true;
        if (depthBar) {
            const QList<int> rows = m_inner->sizes();
            drag.start = at.y();
            drag.size0 = rows.value(0);
            drag.size1 = rows.value(1);
            // For a depth drag, size2 holds the depth row's height, which DepthBarIdeals takes as
            // t.
            drag.size2 = m_outer->sizes().value(0);
        } else {
            const QList<int> columns = m_rows[0]->sizes();
            drag.start = at.x();
            drag.size0 = columns.value(0);
            drag.size1 = columns.value(1);
            drag.size2 = columns.value(2);
        }
        // The press itself goes on to the splitter, which starts its own drag.
        return false;
    }
    // A move without the left button, or any event after the drag ended, is left to the splitter.
    if (!drag.active || (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)))
        return false;
    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The release still applies the final distance before the drag ends.
        drag.active = false;
    }
    const int distance = (depthBar ? at.y() : at.x()) - drag.start;
    if (depthBar)
        return PassThen(watched, event, [this, distance] { FollowDepthBar(distance); });
    return PassThen(watched, event, [this, distance] { FollowColumnBar(distance); });
}

void CChannelFrameAbstract::FollowDepthBar(int d)
{
    if (!m_inner)
        return;
    const RowIdeals ideals = DepthBarIdeals(d, m_rowDrag.size0, m_rowDrag.size1, m_rowDrag.size2);
    // The lower row takes what the splitter left over, as the last pane of
    // a splitter does.
    const QList<int> rows = m_inner->sizes();
    const int available = rows.value(0) + rows.value(1);
    // Only the upper ideal is used, clamped to what the two rows have together. For example, with
    // 560 available and an ideal of 600, the upper row gets 560 and the lower row 0.
    const int upper = std::clamp(ideals.upper, 0, available);
    m_inner->setSizes({upper, available - upper});
}

void CChannelFrameAbstract::FollowColumnBar(int dx)
{
    const Drag& drag = m_columnDrag;
    const int ideal = ColumnBarIdeal(dx, drag.size0, drag.size1);
    // Past the whole echogram column the splitter's own result stands.
    if (ideal < 0)
        return;
    // For example, sizes 200 and 650 with dx 50 give an ideal of 600, so the first column becomes
    // 250.
    const int first = drag.size0 + (drag.size1 - ideal);
    for (QSplitter* row : m_rows) {
        // Rows with fewer than three panes have no first column bar to follow.
        if (!row || row->count() < 3)
            continue;
        const QList<int> columns = row->sizes();
        const int total = columns.value(0) + columns.value(1) + columns.value(2);
        // The last column keeps what is left after the first and middle columns. With a total of
        // 1000 that is 150; the middle column then gets 600.
        const int last = std::max(0, total - first - ideal);
        row->setSizes({first, total - first - last, last});
    }
}
