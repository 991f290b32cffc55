/*
 * The printing document. It keeps the printer switches in the registry and tracks page views with
 * paper or history jobs. It gathers which printed echogram documents took each made ping, and
 * hands every Nth round to the views through m_rounds and a view update. It spreads texts to the
 * views and keeps the history folder's file list, newest file and numbering. m_settings is
 * published to atomics so that ping-thread and text calls never read it directly. m_printed is
 * guarded by m_printedLock, and the history state by m_pageLock. A layout must be collected with
 * CollectEchogramViews before any ping is noted.
 */
#include "display/PrinterDoc.h"

#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "display/EchogramDoc.h"
#include "display/HistoryFolder.h"
#include "display/PrintedEchogram.h"
#include "platform/MessageDispatcher.h"
#include "platform/Paths.h"
#include "sounder/PingRound.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

// The ten values in the order they are written.
struct SValue
{
    const char* name;
    // Pointer to the SSettings field this value fills, so one loop both reads and writes all ten
    // values.
    DWORD CPrinterDoc::SSettings::*field;
};
// SetDefaults reads in this order, so GetPrinterDefaults sees only the values read before
// OrientationLandscape.
constexpr SValue kValues[] = {
    {"Status", &CPrinterDoc::SSettings::status},
    {"Navigation", &CPrinterDoc::SSettings::navigation},
    {"Annotation", &CPrinterDoc::SSettings::annotation},
    {"ScaleAnnotation", &CPrinterDoc::SSettings::scaleAnnotation},
    {"SounderDetails", &CPrinterDoc::SSettings::sounderDetails},
    {"PrinterOn", &CPrinterDoc::SSettings::printerOn},
    {"OrientationLandscape", &CPrinterDoc::SSettings::orientationLandscape},
    {"NavigationTg", &CPrinterDoc::SSettings::navigationTg},
    {"TextBackground", &CPrinterDoc::SSettings::textBackground},
    {"PrinterEchogramSpeed", &CPrinterDoc::SSettings::printerEchogramSpeed},
};

std::string WithSeparator(std::string folder)
{
    // Only '/' counts as a separator. An empty folder stays empty, and "a/b" becomes "a/b/".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

CPrinterDoc::CPrinterDoc(const SDisplayContext& context, const TRoleLink<IPrintingShell>& shell)
    : m_context(context), m_shell(shell)
{}

CPrinterDoc::~CPrinterDoc()
{
    EndHandOff();
    DetachFromSource();
    // The pages given to the worker are written while the document is whole.
    m_worker.WaitIdle();
}

void CPrinterDoc::AddPageView(IPrinterPageView* view)
{
    // A null view or one already held is not added again; the job state is refreshed either way.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
    RefreshJobs();
}

void CPrinterDoc::RemovePageView(IPrinterPageView* view)
{
    std::erase(m_views, view);
    RefreshJobs();
}

void CPrinterDoc::RefreshJobs()
{
    // The ping thread reads this flag in OnSourceUpdate instead of walking m_views.
    m_jobsRunning.store(std::any_of(m_views.begin(), m_views.end(),
                                    [](const IPrinterPageView* v) { return v->HasPaperJob() || v->HasHistoryJob(); }));
}

std::vector<IPrinterPageView*> CPrinterDoc::Views() const
{
    // Returned as a copy, so the loops over Views() run over a snapshot of the list.
    return m_views;
}

// ---------------------------------------------------------------------------
// Settings

void CPrinterDoc::ResetSettings()
{
    // Defaults are published and written, but no printer job is started or stopped here.
    m_settings = SSettings{};
    PublishSwitches();
    WriteSettings();
}

void CPrinterDoc::WriteSettings()
{
    // m_root, when set, replaces the user root. With no root at all, nothing is written.
    const HKEY root = m_root ? m_root : CRegistrySupport::UserRootKey();
    if (!root)
        return;
    CRegistrySupport reg;
    for (const SValue& v : kValues)
        reg.SetDword(root, kKey, v.name, m_settings.*(v.field));
}

void CPrinterDoc::SetDefaults()
{
    const HKEY root = m_root ? m_root : CRegistrySupport::UserRootKey();
    m_settings = SSettings{};
    if (root) {
        CRegistrySupport reg;
        // A missing value is written with its default; one that cannot be
        // read keeps it.
        for (const SValue& v : kValues) {
            // The default is passed in as the fallback, so an unread value keeps it.
            DWORD value = m_settings.*(v.field);
            if (reg.GetDword(root, kKey, v.name, value, TRUE))
                m_settings.*(v.field) = value;
            // Printer defaults are loaded with the orientation as soon as it has been read.
            if (v.field == &SSettings::orientationLandscape)
                GetPrinterDefaults(m_settings.orientationLandscape != 0);
        }
    }
    PublishSwitches();
    RefreshHistoryFolder();
    // The shell is asked to refresh printing only when printing is on.
    if (m_settings.printerOn)
        m_shell->RefreshPrinting();
}

void CPrinterDoc::PublishSwitches()
{
    // These atomics are what text and ping calls read, so every change to m_settings that they
    // depend on must be followed by this call.
    m_speed.store(m_settings.printerEchogramSpeed);
    m_statusOn.store(m_settings.status != 0);
    m_annotationOn.store(m_settings.annotation != 0);
    m_navigationOn.store(m_settings.navigation != 0);
    m_navigationTg.store(static_cast<int>(m_settings.navigationTg));
}

CPrinterDoc::SSettings CPrinterDoc::GetSettings() const
{
    return m_settings;
}

int CPrinterDoc::SpeedDivisor() const
{
    const DWORD speed = m_speed.load();
    // An out-of-range stored speed uses the divisor of speed 0.
    return kSpeeds[speed < kSpeeds.size() ? speed : 0];
}

bool CPrinterDoc::GetPrinterDefaults(bool landscape)
{
    return m_devices && m_devices->GetPrinterDefaults(landscape);
}

// ---------------------------------------------------------------------------
// Pings

void CPrinterDoc::OnSourceUpdate(int flag, const CPingRound& round)
{
    // A round in which no ping was made has nothing to print: the strips
    // move on with the pings.
    if (flag == 0 || !round.IsMade())
        return;
    // Every made round is noted, so m_pending gathers all documents pinged since the last
    // hand-over, not just the last round's.
    NoteRound(round);
    // fetch_add returns the old count. With a divisor of 3, the first two rounds return and the
    // third passes and restarts the count; a divisor of 1 passes every round.
    if (m_pingCounter.fetch_add(1) + 1 < SpeedDivisor())
        return;
    m_pingCounter.store(0);
    // m_pending is emptied even when there is no job, so the pings gathered so far are dropped.
    SPrintedRound printed = std::exchange(m_pending, {});
    // Without a job no view copies anything: the ping is not handed over.
    if (!m_jobsRunning.load())
        return;
    // The columns are copied where the echogram views live.
    m_rounds.Push(std::move(printed));
    m_context.ViewUpdates().UpdateViews(*this);
}

void CPrinterDoc::NoteRound(const CPingRound& round)
{
    // The lock is needed because the layout calls replace m_printed on another thread.
    std::lock_guard lk(m_printedLock);
    for (const CEchogramDoc* doc : m_printed) {
        if (!doc->GetChannel() || !doc->TookPing(round))
            continue;
        // The time of a ping made, for a page that begins with it.
        m_pending.time = round.GetTime();
        // Each document is listed at most once per hand-over.
        if (!m_pending.Pinged(doc))
            m_pending.pinged.push_back(doc);
    }
}

bool CPrinterDoc::SPrintedRound::Pinged(const CEchogramDoc* doc) const
{
    return std::find(pinged.begin(), pinged.end(), doc) != pinged.end();
}

std::uint64_t CPrinterDoc::NewestResult() const
{
    return m_rounds.Newest();
}

bool CPrinterDoc::TakeResult(std::uint64_t upTo)
{
    // The views take queued rounds up to upTo into m_round.
    return m_rounds.TakeUpTo(upTo, m_round);
}

// ---------------------------------------------------------------------------
// Jobs

bool CPrinterDoc::IsPaperPrinting() const
{
    return std::any_of(m_views.begin(), m_views.end(), [](const IPrinterPageView* v) { return v->HasPaperJob(); });
}

bool CPrinterDoc::HasPrintingView() const
{
    return std::any_of(m_views.begin(), m_views.end(), [](const IPrinterPageView* v) { return v->HasHistoryJob(); });
}

void CPrinterDoc::StartPrinting()
{
    // Whatever the jobs end as, the ping thread learns it on the way out.
    const SJobsRefresh refresh{*this};
    // The pages to come go where the settings now say.
    RefreshHistoryFolder();
    for (IPrinterPageView* view : Views()) {
        // Views that are not history views, or already saving, are skipped.
        if (!view->IsHistoryView() || view->HasHistoryJob())
            continue;
        // The first job that fails to start ends the loop: views started before it keep running
        // and later views stay off.
        if (!view->StartHistoryJob())
            return;
        // A state message is posted for each view started, with the current next number.
        PostHistoryState(true, GetHistoryFileNumber());
    }
}

void CPrinterDoc::StopPrinting()
{
    // Whatever the jobs end as, the ping thread learns it on the way out.
    const SJobsRefresh refresh{*this};
    for (IPrinterPageView* view : Views()) {
        if (!view->IsHistoryView() || !view->HasHistoryJob())
            continue;
        view->StopHistoryJob();
        PostHistoryState(false, GetHistoryFileNumber());
    }
}

void CPrinterDoc::ApplyPrinterOn()
{
    // Whatever the jobs end as, the ping thread learns it on the way out.
    const SJobsRefresh refresh{*this};
    for (IPrinterPageView* view : Views()) {
        // Only the paper views are handled here; history views have their own start and stop.
        if (view->IsHistoryView())
            continue;
        if (m_settings.printerOn && !view->HasPaperJob()) {
            // A job that cannot start clears the wish in memory; the
            // registry keeps it for the next start.
            if (!view->StartPaperJob()) {
                m_settings.printerOn = 0;
                return;
            }
        } else if (!m_settings.printerOn && view->HasPaperJob()) {
            // Ends the paper jobs of all views at once, so later iterations find none left
            // running.
            EndPaperPrinting();
        }
    }
}

void CPrinterDoc::EndPaperPrinting()
{
    // Whatever the jobs end as, the ping thread learns it on the way out.
    const SJobsRefresh refresh{*this};
    for (IPrinterPageView* view : Views())
        if (!view->IsHistoryView() && view->HasPaperJob())
            view->EndPaperJob();
}

void CPrinterDoc::PostHistoryState(bool on, int number)
{
    // Posted to the main window: wParam is 1 for saving and 0 otherwise, and lParam is the next
    // history number.
    PostMessage(GetMainWindow(), app::WM_ES_HISTORYMESSAGE, on ? 1 : 0, number);
}

// ---------------------------------------------------------------------------
// Texts

void CPrinterDoc::PrintStatusText(const std::string& text)
{
    if (!m_statusOn.load())
        return;
    for (IPrinterPageView* view : Views())
        view->AddText(text, 0);
}

void CPrinterDoc::PrintAnnotationText(const std::string& text)
{
    if (!m_annotationOn.load())
        return;
    for (IPrinterPageView* view : Views())
        view->AddText(text, 1);
}

void CPrinterDoc::PrintNavigationText(const std::string& text)
{
    // navigationTg 0 turns navigation text off; otherwise each view receives the count with the
    // text.
    const int every = m_navigationTg.load();
    if (!m_navigationOn.load() || every == 0)
        return;
    for (IPrinterPageView* view : Views())
        view->QueueNavigationText(text, every);
}

// ---------------------------------------------------------------------------
// The layout

void CPrinterDoc::ClearViewList()
{
    m_viewList.clear();
    DetachFromSource();
    std::lock_guard lk(m_printedLock);
    // With m_printed empty, NoteRound gathers nothing until the next collection.
    m_printed.clear();
}

void CPrinterDoc::CollectEchogramViews(CESDocList* documents, const std::vector<IPrintedEchogram*>& echograms)
{
    // A layout is collected once: a second call replaces the first.
    m_viewList.clear();
    std::vector<const CEchogramDoc*> printed;
    for (IPrintedEchogram* echogram : echograms)
        if (echogram) {
            // The range fields of the entry start empty.
            m_viewList.push_back(SViewAndRange{echogram, {}, {}});
            // An echogram without a printed document stays in the view list but is never counted
            // as pinged.
            if (const CEchogramDoc* doc = echogram->GetPrintedDocument())
                printed.push_back(doc);
        }
    {
        // The list is built outside the lock, so the ping thread waits only for the swap.
        std::lock_guard lk(m_printedLock);
        m_printed = std::move(printed);
    }
    // The source is set before attaching, so the attach goes to this layout's document list.
    SetSource(documents);
    AttachToSource();
}

// ---------------------------------------------------------------------------
// "Print..."

bool CPrinterDoc::OnCommand(unsigned id)
{
    // Only FILE_PRINT is handled; other commands return false so they can be routed elsewhere.
    if (id != app::cmd::FILE_PRINT)
        return false;
    OnFilePrint();
    return true;
}

bool CPrinterDoc::OnUpdateCommand(app::CCmdUI& ui)
{
    if (ui.id != app::cmd::FILE_PRINT)
        return false;
    ui.Enable(true);
    return true;
}

void CPrinterDoc::OnFilePrint()
{
    // Without printer devices, the dialog is not shown.
    if (!m_devices)
        return;
    // The printer defaults follow the stored orientation before the dialog opens.
    GetPrinterDefaults(m_settings.orientationLandscape != 0);
    IPrinterDevices::SPrintDialogValues v;
    v.annotation = static_cast<int>(m_settings.annotation);
    v.navigation = static_cast<int>(m_settings.navigation);
    v.status = static_cast<int>(m_settings.status);
    v.print = static_cast<int>(m_settings.printerOn);
    v.navigationTg = static_cast<int>(m_settings.navigationTg);
    v.textBackground = static_cast<int>(m_settings.textBackground);
    v.speed = static_cast<int>(m_settings.printerEchogramSpeed);
    v.scaleAnnotation = static_cast<int>(m_settings.scaleAnnotation);
    v.sounderDetails = static_cast<int>(m_settings.sounderDetails);
    v.landscape = static_cast<int>(m_settings.orientationLandscape);
    const bool ok = m_devices->RunPrintDialog(v);
    // An orientation chosen through the set-up stays, even on Cancel.
    SetOrientation(v.landscape);
    if (!ok)
        return;
    m_settings.annotation = v.annotation ? 1 : 0;
    // Text background is on only for exactly 1; the other switches accept any nonzero value.
    m_settings.textBackground = v.textBackground == 1 ? 1 : 0;
    m_settings.scaleAnnotation = v.scaleAnnotation ? 1 : 0;
    m_settings.sounderDetails = v.sounderDetails ? 1 : 0;
    m_settings.navigation = v.navigation ? 1 : 0;
    m_settings.status = v.status ? 1 : 0;
    // A speed outside kSpeeds gives 0. A changed speed restarts the ping count so the new divisor
    // counts from zero.
    const DWORD speed = v.speed >= 0 && v.speed < static_cast<int>(kSpeeds.size()) ? static_cast<DWORD>(v.speed) : 0;
    if (speed != m_settings.printerEchogramSpeed) {
        m_settings.printerEchogramSpeed = speed;
        m_pingCounter.store(0);
    }
    // The navigation count is clamped to 0..999, so 1500 gives 999. A change restarts every view's
    // navigation counter.
    const DWORD every = static_cast<DWORD>(std::clamp(v.navigationTg, 0, 999));
    if (every != m_settings.navigationTg) {
        m_settings.navigationTg = every;
        for (IPrinterPageView* view : Views())
            view->ResetNavigationCounter();
    }
    // Published before any job changes, so the ping and text threads see the new switches first.
    PublishSwitches();
    const DWORD print = v.print ? 1 : 0;
    if (print != m_settings.printerOn) {
        m_settings.printerOn = print;
        // The shell gets the first chance to apply the change; only when it returns false does the
        // document start or end the paper jobs itself.
        if (!m_shell->RefreshPrinting())
            ApplyPrinterOn();
    }
    // Written last, after any change ApplyPrinterOn made to printerOn in memory.
    WriteSettings();
}

// ---------------------------------------------------------------------------
// History files

void CPrinterDoc::RefreshHistoryFolder()
{
    std::string folder = m_shell->GetHistoryPath();
    if (folder.empty()) {
        // None named: the program folder's "History", if there is one, else
        // the program folder itself. The file system is asked; the
        // process's current folder stays where it is.
        const std::string program = WithSeparator(CPaths::ProgramFolder());
        std::error_code ec;
        // The check goes through std::filesystem, and a failing check takes the program folder.
        folder = std::filesystem::is_directory(program + "History", ec) ? program + "History" : program;
    }
    folder = WithSeparator(folder);
    int number = 0;
    {
        std::lock_guard lk(m_pageLock);
        // The same folder is not scanned again, so files added there from outside stay unseen
        // until the folder changes.
        if (m_folderKnown && folder == m_historyFolder)
            return;
        m_folderKnown = true;
        m_historyFolder = folder;
        // The folder is scanned while the lock is held, so history queries wait for the scan.
        CHistoryFolder::SScan scan = CHistoryFolder::Scan(folder, CHistoryFolder::List(folder));
        m_historyFiles = std::move(scan.paths);
        m_newestHistoryFile = scan.newest;
        m_historyFileNumber = scan.nextNumber;
        // Pages still on their way to the folder before keep theirs.
        ++m_folderGeneration;
        // Tickets restart from the new folder's next number.
        m_nextTicket = scan.nextNumber;
        number = m_historyFileNumber;
    }
    // Posted outside the lock, with saving reported as off.
    PostHistoryState(false, number);
}

void CPrinterDoc::OpenHistoryDialog()
{
    // The folder is refreshed first so that the dialog opens on the current one.
    RefreshHistoryFolder();
    if (!m_devices)
        return;
    std::string folder;
    {
        std::lock_guard lk(m_pageLock);
        folder = m_historyFolder;
    }
    // The callback reads the list under the lock each time it is called, so the dialog sees pages
    // written while it is open.
    m_devices->RunHistoryDialog([this] { return GetHistoryList(); }, folder);
}

IPrinterDevices::SHistoryFiles CPrinterDoc::GetHistoryList() const
{
    std::lock_guard lk(m_pageLock);
    return {true, m_newestHistoryFile, m_historyFiles};
}

std::string CPrinterDoc::GetHistoryPath()
{
    // Refreshing may rescan, so the path comes back as the settings now name it.
    RefreshHistoryFolder();
    std::lock_guard lk(m_pageLock);
    return m_historyFolder;
}

std::vector<std::string> CPrinterDoc::GetHistoryFiles() const
{
    std::lock_guard lk(m_pageLock);
    return m_historyFiles;
}

int CPrinterDoc::GetHistoryFileNumber() const
{
    std::lock_guard lk(m_pageLock);
    return m_historyFileNumber;
}

int CPrinterDoc::GetNewestHistoryFile() const
{
    std::lock_guard lk(m_pageLock);
    return m_newestHistoryFile;
}

CPrinterDoc::SHistoryTicket CPrinterDoc::TakeHistoryTicketLocked()
{
    // The caller holds m_pageLock. Post-increment gives the ticket the current number and moves
    // m_nextTicket one above it.
    return {m_historyFolder, m_nextTicket++, m_folderGeneration};
}

void CPrinterDoc::HistoryFileWritten(const SHistoryTicket& ticket, const std::string& path, bool saving)
{
    int number = 0;
    {
        std::lock_guard lk(m_pageLock);
        // A file of a folder no longer held is not one of this folder's.
        if (ticket.generation == m_folderGeneration) {
            m_historyFiles.push_back(path);
            // The written file is the last one in the list, so its 1-based position is the list's
            // size.
            m_newestHistoryFile = static_cast<int>(m_historyFiles.size());
            // max keeps the number from falling when pages finish out of order.
            m_historyFileNumber = std::max(m_historyFileNumber, ticket.number + 1);
        }
        number = m_historyFileNumber;
    }
    // The state is posted even for a file of an old folder, carrying the current folder's number.
    PostHistoryState(saving, number);
}

void CPrinterDoc::HistoryFileFailed(const SHistoryTicket& ticket)
{
    std::lock_guard lk(m_pageLock);
    // Only the most recently issued ticket gives its number back. With tickets 5 and 6 out, a
    // failure of 6 sets the next number to 6, while a failure of 5 changes nothing.
    if (ticket.generation == m_folderGeneration && ticket.number + 1 == m_nextTicket)
        m_nextTicket = ticket.number;
}
