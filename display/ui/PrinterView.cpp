/*
 * Builds printed echogram pages one pixel column at a time and hands each full page to the
 * document's worker, either to print on paper or to save as a history bitmap. While a job runs,
 * OnUpdate calls ColumnLocked, which gathers the strips of unfrozen echograms, scales them to
 * share the page height and stamps the page start on a page's first column. PrintStripLocked then
 * copies each strip through the colour map and queues range, scale and detail texts. When the
 * column passes the page's last index, FinishPageLocked moves the page and its texts into a shared
 * page for the worker and starts a blank one. Page state is guarded by the document's page lock;
 * the job flags and the paper-failure flag are atomics because the worker reads or sets them.
 */
#include "display/ui/PrinterView.h"

#include "base/AppIds.h"
#include "base/DepthUnit.h"
#include "base/File.h"
#include "display/EchogramDoc.h"
#include "display/HistoryFolder.h"
#include "display/PaletteControl.h"
#include "display/PrintedEchogram.h"
#include "display/ui/PaperPrinter.h"
#include "engine/Channel.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/Paths.h"
#include "transceivers/Transceiver.h"

#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Title of every message box posted from this file.
constexpr const char* kCaption = "Ostrival";
// The class library's prompt for a print job that failed to start.
constexpr const char* kFailedToStartPrint = "Could not start print job.";
// Row from the page top where status and navigation texts from AddText are placed, one column
// right of the current column.
constexpr int kTextRow = 15;

// Indices below 10 are black and above 245 white; the rest read palette entry index-10, so index
// 78 reads palPalEntry[68].
QRgb EntryColour(const LOGPALETTE& block, int index)
{
    // Entries 0..235 of a palette show at indices 10..245.
    if (index < 10 || index > 245)
        return index < 10 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    const PALETTEENTRY& e = block.palPalEntry[static_cast<std::size_t>(index - 10)];
    return qRgb(e.peRed, e.peGreen, e.peBlue);
}

// The day palette as the palette control makes it, until a palette is
// broadcast.
const LOGPALETTE& DefaultPalette()
{
    // Built once on first use and kept for the program's life; the returned reference points into
    // it.
    static const CPaletteControl palettes;
    return *palettes.GetLogPalette(2);
}

// The scale of an echogram in the depth unit, degrees for a slope.
double InUnit(double value, int reference)
{
    // Slope ranges are already in degrees and pass unchanged; any other reference is metres
    // converted to the user's depth unit.
    return reference == CEchogramDoc::SLOPE ? value : CDepthUnit::FromMeters(value);
}

std::string UnitOf(int reference)
{
    return reference == CEchogramDoc::SLOPE ? std::string("deg") : CDepthUnit::GetUnitSymbol();
}

// Runs on the worker. It stamps the history number into the page header, names the file from that
// number and the page's start time in local time, creates the folder and saves the bitmap. Either
// failure releases the ticket through HistoryFileFailed and posts a warning box.
void WriteHistoryFile(CPrinterDoc& document, const std::atomic<bool>& saving, CPageRenderer::SPage& page,
                      const CPrinterDoc::SHistoryTicket& ticket)
{
    CPageRenderer::DrawHistory(page, ticket.number);
    SYSTEMTIME local;
    CFileTime::ToLocalSystemTime(page.startTime, local);
    const std::string path = ticket.folder + CHistoryFolder::FileName(ticket.number, local);
    CPaths::CreateFolder(ticket.folder);
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite)) {
        document.HistoryFileFailed(ticket);
        PostMessageBox(0, "History path error!!", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const bool written = page.page.Bitmap().Save(file);
    file.Close();
    if (!written) {
        document.HistoryFileFailed(ticket);
        PostMessageBox(0, "History write error!!", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // saving is read when the file is written, so a job stopped while this page waited in the
    // queue reports false, unless a new job has started since.
    document.HistoryFileWritten(ticket, path, saving.load());
}

}  // namespace

// Fills both colour sets from the default palette before any broadcast arrives, and registers with
// the document as a view and as a page view. A hidden message window lets the host's
// background-colour broadcasts reach OnColorChange.
CPrinterView::CPrinterView(CPrinterDoc& document, bool historyView, QSize screen, IPaperPrinter* paper,
                           const SViewContext& context)
    : m_document(document), m_history(historyView), m_screen(screen), m_paper(paper), m_context(context)
{
    const LOGPALETTE& palette = DefaultPalette();
    for (int i = 0; i < 256; ++i)
        m_palette[static_cast<std::size_t>(i)] = EntryColour(palette, i);
    // Page colour k takes the display colour at kColourIndices[k].
    for (int k = 0; k < CPrinterPage::kColours; ++k)
        m_printerColours[static_cast<std::size_t>(k)] = m_palette[kColourIndices[static_cast<std::size_t>(k)]];
    // Paper is white under the echograms.
    m_printerColours[0] = qRgb(255, 255, 255);
    // Both colour sets start equal; OnColorChange lets them diverge later.
    m_historyColours = m_printerColours;
    BuildColourMap();
    m_document.AddView(this);
    m_document.AddPageView(this);
    m_hwnd = CreateMessageWindow([this](HWND, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == app::WM_ES_BACKGROUNDCOLOR)
            OnColorChange(static_cast<int>(w), reinterpret_cast<const LOGPALETTE*>(l));
        return 0;
    });
    m_context.Host().RegisterView(m_hwnd, true);
}

// Order matters: ending the jobs queues the last partial page, and WaitIdle lets the worker finish
// every queued task, each of which captures this, before the window and the document registrations
// go away.
CPrinterView::~CPrinterView()
{
    // A running job keeps what it has: the partial page is written or printed.
    if (m_historyJob.load())
        StopHistoryJob();
    if (m_paperJob.load())
        EndPaperJob();
    m_document.Worker().WaitIdle();
    m_context.Host().RegisterView(m_hwnd, false);
    DestroyWindow(m_hwnd);
    m_document.RemovePageView(this);
    m_document.RemoveView(this);
}

// ---------------------------------------------------------------------------
// Colours

void CPrinterView::OnColorChange(int palette, const LOGPALETTE* block)
{
    // Messages whose lParam is not a palette block change nothing.
    if (!CPaletteControl::IsPaletteBlock(block))
        return;
    // Columns read the colour map and colour sets under this same lock.
    std::lock_guard lk(m_document.PageLock());
    for (int i = 0; i < 256; ++i)
        m_palette[static_cast<std::size_t>(i)] = EntryColour(*block, i);
    for (int k = 0; k < CPrinterPage::kColours; ++k) {
        const QRgb c = m_palette[kColourIndices[static_cast<std::size_t>(k)]];
        m_historyColours[static_cast<std::size_t>(k)] = c;
        if (palette == 2)
            m_printerColours[static_cast<std::size_t>(k)] = c;
    }
    BuildColourMap();
}

// Finds the nearest colour by squared RGB distance, with ties going to the lower k. For example, a
// colour 25 away from both page colour 3 and page colour 5 maps to 3. The second loop pins each
// page index afterwards, so duplicate display colours cannot pull it elsewhere.
void CPrinterView::BuildColourMap()
{
    // Each display index prints as the page colour nearest to it; the
    // sixteen of the page print as themselves.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = m_palette[static_cast<std::size_t>(i)];
        int best = 0;
        long bestDistance = -1;
        for (int k = 0; k < CPrinterPage::kColours; ++k) {
            const QRgb p = m_palette[kColourIndices[static_cast<std::size_t>(k)]];
            const long dr = qRed(c) - qRed(p), dg = qGreen(c) - qGreen(p), db = qBlue(c) - qBlue(p);
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        m_map[static_cast<std::size_t>(i)] = static_cast<BYTE>(best);
    }
    for (int k = 0; k < CPrinterPage::kColours; ++k)
        m_map[kColourIndices[static_cast<std::size_t>(k)]] = static_cast<BYTE>(k);
}

// ---------------------------------------------------------------------------
// Jobs

int CPrinterView::FirstColumn() const
{
    // With sounder details on, a page's columns start at kSounderDetailsColumns, leaving room for
    // them; otherwise at 0.
    return m_document.GetSettings().sounderDetails ? kSounderDetailsColumns : 0;
}

// The page is created once; later calls keep the existing page and column. A 1280×600 screen gives
// a history page of 640×(600+kHeaderHeight).
void CPrinterView::InitialUpdateLocked()
{
    if (m_page.IsValid())
        return;
    const int width = m_history ? m_screen.width() / 2 : m_screen.width();
    const int height = m_screen.height() + (m_history ? CPageRenderer::kHeaderHeight : 0);
    m_page.Create(width, height);
    m_column = FirstColumn();
}

// Blanks the page to colour 0 and drops the queued texts; m_newPage makes the next printed column
// stamp a fresh start time. Fails only when no page exists yet.
bool CPrinterView::StartPageLocked()
{
    if (!m_page.IsValid())
        return false;
    m_page.Clear(0);
    m_texts.clear();
    m_scaleTexts.clear();
    m_column = FirstColumn();
    m_newPage = true;
    return true;
}

// Only a history view accepts a history job; the flag is set last, after the page is ready.
bool CPrinterView::StartHistoryJob()
{
    std::lock_guard lk(m_document.PageLock());
    if (!m_history)
        return false;
    InitialUpdateLocked();
    if (!StartPageLocked())
        return false;
    m_historyJob.store(true);
    return true;
}

void CPrinterView::StopHistoryJob()
{
    std::lock_guard lk(m_document.PageLock());
    if (!m_historyJob.load())
        return;
    // Cleared before FinishPageLocked, so the last page's WriteHistoryFile normally reports saving
    // as false.
    m_historyJob.store(false);
    FinishPageLocked();
}

// The paper view only. With no printer, a box is posted and no job starts; otherwise page
// numbering restarts at 1 and any earlier failure is forgotten.
bool CPrinterView::StartPaperJob()
{
    std::lock_guard lk(m_document.PageLock());
    if (m_history)
        return false;
    InitialUpdateLocked();
    if (!m_paper || !m_paper->HasPrinter()) {
        PostMessageBox(0, kFailedToStartPrint, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_pageNumber = 1;
    m_paperFailed.store(false);
    if (!StartPageLocked())
        return false;
    m_paperJob.store(true);
    return true;
}

void CPrinterView::EndPaperJob()
{
    std::lock_guard lk(m_document.PageLock());
    if (!m_paperJob.load())
        return;
    m_paperJob.store(false);
    FinishPageLocked();
}

void CPrinterView::FinishPageLocked()
{
    // The page itself goes to the worker; a fresh one takes its place.
    auto page = std::make_shared<CPageRenderer::SPage>();
    // Page and texts are moved out; the colour sets are copied as they stand, so a later palette
    // change does not recolour a queued page.
    page->page = std::move(m_page);
    page->texts = std::move(m_texts);
    page->scales = std::move(m_scaleTexts);
    page->startTime = m_pageStart;
    page->pageNumber = m_pageNumber;
    // Only a textBackground of 1 makes the texts transparent.
    page->transparentTexts = m_document.GetSettings().textBackground == 1;
    page->printer = m_printerColours;
    page->history = m_historyColours;
    // The replacement page keeps the finished page's size.
    m_page.Create(page->page.Width(), page->page.Height());
    if (m_history) {
        // The ticket is taken now, under the page lock, so each page keeps the number it had when
        // finished, however late the worker writes it.
        m_document.Worker().Post([this, page, ticket = m_document.TakeHistoryTicketLocked()] {
            WriteHistoryFile(m_document, m_historyJob, *page, ticket);
        });
    } else {
        // The page above already holds the number from before this increment, so the first page
        // prints as 1.
        ++m_pageNumber;
        // The printer is found here, on the user-interface thread, as the
        // print support wants; the worker only prints on it.
        const bool landscape = m_document.GetSettings().orientationLandscape != 0;
        std::shared_ptr<QPrinter> printer = m_paper ? m_paper->MakePrinter(landscape, "Echogram") : nullptr;
        // A failed print only sets m_paperFailed; the next OnUpdate, on the user-interface thread,
        // ends the job.
        m_document.Worker().Post([this, page, printer] {
            if (!printer || !CPageRenderer::PrintPaper(*printer, *page)) {
                PostMessageBox(0, kFailedToStartPrint, kCaption, MB_OK | MB_ICONEXCLAMATION);
                m_paperFailed.store(true);
            }
        });
    }
    StartPageLocked();
}

// ---------------------------------------------------------------------------
// Texts

bool CPrinterView::AddTextLocked(const std::string& text, int priority)
{
    // Texts are dropped, returning false, when no job runs or no page exists.
    if ((!m_paperJob.load() && !m_historyJob.load()) || m_page.Height() <= 0)
        return false;
    SPrintedText t;
    t.x = m_column + 1;
    t.y = kTextRow;
    t.pageHeight = m_page.Height();
    t.topAnchored = true;
    t.text = text;
    t.priority = priority;
    t.below = true;
    m_texts.push_back(std::move(t));
    return true;
}

bool CPrinterView::AddText(const std::string& text, int priority)
{
    std::lock_guard lk(m_document.PageLock());
    return AddTextLocked(text, priority);
}

void CPrinterView::QueueNavigationText(const std::string& text, int every)
{
    std::lock_guard lk(m_document.PageLock());
    ++m_navigationCounter;
    // Every call counts, but a text is queued only once the count reaches every. The counter
    // resets only when the text was queued: with every at 5, calls 1 to 4 are skipped and call 5
    // queues, and if call 5 is refused, call 6 tries again.
    if (m_navigationCounter >= every && !text.empty() && AddTextLocked(text, SPrintedText::kStatus))
        m_navigationCounter = 0;
}

void CPrinterView::ResetNavigationCounter()
{
    std::lock_guard lk(m_document.PageLock());
    m_navigationCounter = 0;
}

// ---------------------------------------------------------------------------
// Columns

void CPrinterView::OnUpdate()
{
    std::lock_guard lk(m_document.PageLock());
    // exchange clears a failure even when no job runs, so a stale failure cannot end a later job.
    if (m_paperFailed.exchange(false) && m_paperJob.load()) {
        // The printer refused a page: paper printing ends until it is
        // switched on again.
        m_paperJob.store(false);
        StartPageLocked();
    }
    if (!m_paperJob.load() && !m_historyJob.load())
        return;
    ColumnLocked();
}

void CPrinterView::ColumnLocked()
{
    // Copied, so one column uses one consistent set of settings.
    const CPrinterDoc::SSettings settings = m_document.GetSettings();
    const CPrinterDoc::SPrintedRound& round = m_document.Round();
    const int header = m_history ? CPageRenderer::kHeaderHeight : 0;
    int sum = 0;
    const std::vector<SStrip> strips = CollectStripsLocked(sum);
    // Rows left after a 4-row top margin, a 4-row separator per strip and the history header; a
    // 600-row paper page with 3 strips leaves 584.
    const int available = m_page.Height() - 4 - 4 * static_cast<int>(strips.size()) - header;
    // Nothing to print, or no room: no column. Nor when no echogram's
    // channel made a ping since the last column: each would be the last
    // one again.
    if (strips.empty() || sum <= 0 || available <= 0 ||
        std::none_of(strips.begin(), strips.end(), [&](const SStrip& s) { return round.Pinged(s.doc); }))
        return;
    // Strips share the rows in proportion to their extents: extents 300 and 100 over 584 rows give
    // a scale of 1.46, or 438 and 146 rows.
    const double scale = static_cast<double>(available) / sum;
    // The first column of a page, or the first after StartPageLocked, takes its start time from
    // this round.
    if (m_column == FirstColumn() || m_newPage)
        StampPageStartLocked(round.time);
    int row = 4;
    for (const SStrip& strip : strips)
        row = PrintStripLocked(strip, round.Pinged(strip.doc), row, scale, settings);
    if (++m_column >= m_page.Width())
        FinishPageLocked();
}

std::vector<CPrinterView::SStrip> CPrinterView::CollectStripsLocked(int& sum)
{
    std::vector<SStrip> strips;
    sum = 0;
    // The order of the document's view list sets the top-to-bottom order of the strips.
    for (CPrinterDoc::SViewAndRange& entry : m_document.ViewList()) {
        CEchogramDoc* doc = entry.view->GetPrintedDocument();
        // Frozen echograms and views without a document take no strip and no share of the height.
        if (!doc || doc->m_frozen)
            continue;
        int extent = 0;
        entry.view->AddLineExtent(extent);
        strips.push_back({&entry, doc, extent});
        sum += extent;
    }
    return strips;
}

void CPrinterView::StampPageStartLocked(std::uint64_t pingTime)
{
    m_newPage = false;
    m_pageStart = pingTime != 0 ? pingTime : CFileTime::Now();
}

int CPrinterView::PrintStripLocked(const SStrip& strip, bool pinged, int row, double scale,
                                   const CPrinterDoc::SSettings& settings)
{
    // Index into each entry's remembered height and range text, 0 for paper and 1 for history, so
    // a paper view and a history view keep separate copies.
    const auto kind = static_cast<std::size_t>(m_history ? 1 : 0);
    CEchogramDoc& doc = *strip.doc;
    const int top = row;
    // Truncates, so the strips together can fall a few rows short of the available height.
    const int drawn = static_cast<int>(strip.extent * scale);
    // A channel that made no ping keeps its strip in step with the others
    // in paper colour: its echogram's newest column is printed already.
    int y = row;
    if (pinged)
        strip.entry->view->CopyNewestLine(m_page, m_map, m_column, y, scale);
    else
        m_page.FillColumn(m_column, top, drawn, kPaperColour);
    // Compared with this kind's previous height, which is updated only after the texts below are
    // queued.
    const bool heightChanged = drawn != strip.entry->height[kind];
    const int reference = doc.m_rangeReference;

    // Sounder details, once a page, in the columns kept for them.
    if (settings.sounderDetails && m_column == kSounderDetailsColumns && reference == CEchogramDoc::SURFACE)
        AddSounderDetailsLocked(doc, top);

    // The range beside the strip whenever it or the strip changed.
    const double start = InUnit(doc.ShownRangeStart(), reference);
    const double end = InUnit(doc.ShownRangeOffset(), reference);
    const std::string unit = UnitOf(reference);
    const std::string key = CPrinterTexts::RangeKey(start, end, unit);
    std::string& remembered = strip.entry->rangeText[kind];
    // Range texts are queued again only when the formatted range or the strip height changed, not
    // on every column.
    if (key != remembered || heightChanged) {
        remembered = key;
        AddRangeTextsLocked(start, end, unit, doc.m_sidescan, top, drawn);
    }

    // Scale marks at the page's first and middle column, and when the
    // strip changed.
    if (settings.scaleAnnotation && strip.entry->view->ShowsScale() &&
        (m_column == 0 || m_column == m_page.Width() / 2 || heightChanged))
        AddScaleMarksLocked(start, end, doc.m_depthLines, top, drawn);
    strip.entry->height[kind] = drawn;

    row = top + drawn;
    const int header = m_history ? CPageRenderer::kHeaderHeight : 0;
    // The separator is drawn only when it fits above the header; otherwise the next strip starts
    // right below this one.
    if (row + 4 <= m_page.Height() - header) {
        m_page.FillColumn(m_column, row, 4, kSeparatorColour);
        row += 4;
    }
    return row;
}

void CPrinterView::AddSounderDetailsLocked(CEchogramDoc& doc, int top)
{
    CChannel* channel = doc.GetChannel();
    if (!channel)
        return;
    double pulse = 0.0, power = 0.0, gain = 0.0, length = 0.0;
    if (CTransceiver* transceiver = channel->GetTransceiver())
        transceiver->GetChannelValues(channel, pulse, power, gain, length);
    const CChannel::TvgRecord tvg = channel->GetTvgRecord(doc.m_echogramType);
    const std::string texts[2] = {CPrinterTexts::SounderDetails(channel->GetChannelName(), power, pulse, length),
                                  CPrinterTexts::Tvg(CDepthUnit::FromMeters(tvg.from), CDepthUnit::FromMeters(tvg.to),
                                                     CDepthUnit::GetUnitSymbol(), tvg.limitDb, doc.m_echogramType)};
    // The TVG text goes to the right of the sounder details, nearer on the narrower history page.
    const int xs[2] = {0, m_history ? 15 : 20};
    for (int i = 0; i < 2; ++i) {
        SPrintedText t;
        t.x = xs[i];
        t.y = top + 5;
        t.pageHeight = m_page.Height();
        t.topAnchored = true;
        t.text = texts[i];
        t.priority = SPrintedText::kRange;
        m_texts.push_back(std::move(t));
    }
}

void CPrinterView::AddRangeTextsLocked(double start, double end, const std::string& unit, bool swapped, int top,
                                       int drawn)
{
    // For side-scan the end value goes at the top and the start at the bottom.
    const double values[2] = {swapped ? end : start, swapped ? start : end};
    for (int i = 0; i < 2; ++i) {
        SPrintedText t;
        t.x = m_column + 2;
        // The first value sits at the strip's top, placed below that row; the second at the
        // strip's bottom, placed above it.
        t.y = i == 0 ? top : top + drawn;
        t.pageHeight = m_page.Height();
        t.text = CPrinterTexts::RangeValue(values[i], unit);
        t.priority = SPrintedText::kRange;
        t.below = i == 0;
        m_texts.push_back(std::move(t));
    }
}

void CPrinterView::AddScaleMarksLocked(double start, double end, int depthLines, int top, int drawn)
{
    const double step = CPrinterTexts::ScaleStep(start, end, depthLines);
    // At most 1001 marks; a step of zero or less gives none.
    for (int i = 0; step > 0.0 && i <= 1000; ++i) {
        const double value = start + i * step;
        // The small tolerance keeps a mark that lands on end despite rounding in start+i*step.
        if (value > end + 1e-9)
            break;
        SPrintedText t;
        t.x = m_column + 20;
        // Rows are linear in value: with start 0, end 50 and drawn 200, a value of 10 sits 40 rows
        // below top.
        t.y = top + static_cast<int>((value - start) / (end - start) * drawn);
        t.pageHeight = m_page.Height();
        t.text = CPrinterTexts::ScaleMark(value, step, end);
        t.priority = SPrintedText::kRange;
        t.below = false;
        // Scale marks go to their own list, which FinishPageLocked hands on as the page's scales.
        m_scaleTexts.push_back(std::move(t));
    }
}

// ---------------------------------------------------------------------------
// Tests

int CPrinterView::GetCurrentColumn() const
{
    std::lock_guard lk(m_document.PageLock());
    return m_column;
}

int CPrinterView::GetPageNumber() const
{
    std::lock_guard lk(m_document.PageLock());
    return m_pageNumber;
}

std::uint64_t CPrinterView::GetPageStart() const
{
    std::lock_guard lk(m_document.PageLock());
    return m_pageStart;
}

CPrinterPage CPrinterView::GetPage() const
{
    std::lock_guard lk(m_document.PageLock());
    // Returned by value, so the caller reads a snapshot taken under the lock.
    return m_page;
}

std::vector<SPrintedText> CPrinterView::GetTexts() const
{
    std::lock_guard lk(m_document.PageLock());
    return m_texts;
}

std::vector<SPrintedText> CPrinterView::GetScaleTexts() const
{
    std::lock_guard lk(m_document.PageLock());
    return m_scaleTexts;
}
