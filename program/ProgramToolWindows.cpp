/*
 * Owns the main frame's tool windows. Each is made on the first message that needs it, parented to
 * the main frame and flagged as a tool window. OnMessage dispatches the frame's messages to them
 * on the user-interface thread. PostReplayFile and PostReplayTable post owned payloads to a
 * private message window made in the constructor, whose handler OnOwnMessage hands them to the
 * replay bar. QPointer members turn null when their window is deleted, so each use checks them.
 */
#include "program/ProgramToolWindows.h"

#include "app/ReplayState.h"
#include "app/ui/MainFrame.h"
#include "engine/Channel.h"
#include "engine/ui/ChannelStatusDialog.h"
#include "engine/ui/PingerReadyDialog.h"
#include "engine/ui/PingerSyncDialog.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"
#include "recording/ui/ReplayButtons.h"
#include "sounder/OperationControl.h"
#include "transceivers/Transceiver.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

// To the object's own window, from the replay's trigger thread.
constexpr UINT kReplayFile = WM_USER + 1;
// Both go only to m_window, where OnOwnMessage tells them apart.
constexpr UINT kReplayTable = WM_USER + 2;

// Payload of kReplayFile. It holds the path by value, so the caller's string may go before the
// message is handled.
struct SReplayFile
{
    zv::recording::FileTime start = 0, end = 0;
    std::string path;
};
using ReplayTable = std::array<zv::recording::FileTime, zv::recording::CReplayReader::kPositions>;

}  // namespace

CProgramToolWindows::CProgramToolWindows(const CMainWindow& mainWindow, const CReplayState& replay,
                                         COperationControl& operation, CRecorderLink& recorder)
    : m_mainWindow(mainWindow), m_replay(replay), m_operation(operation), m_recorder(recorder)
{
    // The handler ignores the window, wParam and lParam: the data rides in the payload, read back
    // with CurrentPayload.
    m_window = CreateMessageWindow([this](HWND, UINT message, WPARAM, LPARAM) { return OnOwnMessage(message); });
}

CProgramToolWindows::~CProgramToolWindows()
{
    // m_window stays 0 if it was never made. It is destroyed before the dialogs its messages feed.
    if (m_window)
        DestroyWindow(m_window);
    // data() is null for a dialog already deleted, and deleting null does nothing, so each line is
    // harmless for a window closed earlier.
    delete m_status.data();
    delete m_bar.data();
    delete m_pingerReady.data();
    delete m_pingerSync.data();
}

CPingerReadyDialog* CProgramToolWindows::PingerReady() const
{
    return m_pingerReady.data();
}

CPingerSyncDialog* CProgramToolWindows::PingerSync() const
{
    return m_pingerSync.data();
}

void CProgramToolWindows::ShowPingerReady()
{
    if (!m_pingerReady) {
        m_pingerReady = new CPingerReadyDialog(MainFrameOf(m_mainWindow));
        m_pingerReady->setWindowFlag(Qt::Tool);
        // Closed, it goes; the next "ready" makes it again.
        QObject::connect(m_pingerReady, &CPingerReadyDialog::closed, m_pingerReady, [this] {
            // The pointer is cleared before deleteLater, so a "ready" arriving before the deletion
            // makes a fresh dialog instead of reusing the dying one. deleteLater lets the closed
            // signal finish first.
            CPingerReadyDialog* closed = m_pingerReady.data();
            m_pingerReady.clear();
            closed->deleteLater();
        });
    }
    m_pingerReady->show();
}

CPingerSyncDialog& CProgramToolWindows::MakePingerSync()
{
    if (!m_pingerSync) {
        // Unlike the ready dialog, it has no close handler: once made it is kept and reused, so
        // progress always lands in the same window.
        m_pingerSync = new CPingerSyncDialog(MainFrameOf(m_mainWindow));
        m_pingerSync->setWindowFlag(Qt::Tool);
    }
    return *m_pingerSync;
}

CChannelStatusDialog* CProgramToolWindows::ChannelStatus() const
{
    return m_status.data();
}

zv::recording::CReplayButtons* CProgramToolWindows::ReplayButtons() const
{
    return m_bar.data();
}

void CProgramToolWindows::PostReplayFile(zv::recording::FileTime start, zv::recording::FileTime end,
                                         const std::string& path)
{
    // The payload copies start, end and path, so nothing the caller owns is needed after this
    // returns.
    PostMessage(m_window, kReplayFile, 0, 0, MakePayload<SReplayFile>(SReplayFile{start, end, path}));
}

void CProgramToolWindows::PostReplayTable(const zv::recording::FileTime* times200)
{
    // Copies exactly table.size() (kPositions) times from times200 into a zeroed table, so the
    // caller must supply at least that many.
    ReplayTable table{};
    std::copy_n(times200, table.size(), table.begin());
    PostMessage(m_window, kReplayTable, 0, 0, MakePayload<ReplayTable>(table));
}

LRESULT CProgramToolWindows::OnOwnMessage(UINT message)
{
    // Without a bar, both payloads are dropped. A bar made later does not see this file or table.
    if (!m_bar)
        return 0;  // nothing to show them in
    if (message == kReplayFile) {
        // CurrentPayload gives null when the message carries no payload of that type. The file is
        // then skipped, but the REC state is still taken.
        if (const SReplayFile* file = CurrentPayload<SReplayFile>())
            m_bar->SetFile(file->start, file->end, file->path);
        // A new replay's recorder starts with its extract off.
        TakeRecState();
    } else if (message == kReplayTable) {
        if (const ReplayTable* table = CurrentPayload<ReplayTable>())
            m_bar->CopyReplayTable(*table);
    }
    return 0;
}

void CProgramToolWindows::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // A nonzero wParam shows the dialog. Zero only makes and fills it.
    case WM_ES_SHOWCHANNELSTATUS:
        ShowChannelStatus(wParam != 0);
        break;
    case WM_ES_UPDATECHANNELSTATUS:
        // Update and hide do nothing until a show message has made the dialog.
        if (m_status)
            FillChannelStatus();
        break;
    case WM_ES_HIDECHANNELSTATUS:
        if (m_status)
            m_status->hide();
        break;
    case WM_ES_SHOWREPLAYBUTTONS:
        ShowReplayButtons(wParam != 0);
        break;
    case WM_ES_HIDEREPLAYBUTTONS:
        if (m_bar)
            m_bar->hide();
        break;
    case WM_ES_REPLAYTIME:
        // wParam carries the current replay time, cut to an int.
        if (m_bar)
            m_bar->SetCurrentTime(static_cast<int>(wParam), true);
        break;
    case WM_ES_SHOWPINGERREADY:
        ShowPingerReady();
        break;
    case WM_ES_SHOWPINGERSYNC:
        // Show and drift both make the sync dialog if needed; only hide requires it to exist
        // already.
        MakePingerSync().show();
        break;
    case WM_ES_HIDEPINGERSYNC:
        if (m_pingerSync)
            m_pingerSync->hide();
        break;
    case WM_ES_PINGERDRIFT:
        // wParam and lParam pass to SetProgress as two ints. The dialog is made if needed but not
        // shown.
        MakePingerSync().SetProgress(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    default:
        break;
    }
}

void CProgramToolWindows::ShowChannelStatus(bool shown)
{
    // Its columns are the running sounder's channels: none without one.
    if (!m_operation.GetEchoSounder())
        return;
    if (!m_status) {
        m_status = new CChannelStatusDialog(MainFrameOf(m_mainWindow));
        m_status->setWindowFlag(Qt::Tool);
        QObject::connect(m_status, &CChannelStatusDialog::closed, m_status, [this] {
            // The height is kept on close and the frame is told, so the next show can restore the
            // size.
            m_statusHeight = m_status->height();
            if (CMainFrame* frame = MainFrameOf(m_mainWindow))
                frame->StatusWindowClosed();
        });
    }
    FillChannelStatus();
    // The saved height only grows the dialog back, never shrinks it. For example, saved 300 with a
    // new dialog of 200 resizes it to 300, while saved 150 leaves it at 200.
    if (m_statusHeight > m_status->height())
        m_status->resize(m_status->width(), m_statusHeight);
    if (shown)
        m_status->show();
}

void CProgramToolWindows::FillChannelStatus()
{
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    if (!sounder)
        return;
    // Eight displays are fetched, but only the first kChannels ids are copied. kChannels must not
    // exceed 8, or the copy reads past displays.
    std::array<COperationControl::ChannelDisplay, 8> displays;
    int arrangement = 0, extra = 0;
    m_operation.GetChannelDisplays(displays, arrangement, extra);
    std::array<std::string, CChannelStatusDialog::kChannels> ids;
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = displays[i].sShortChannelID;
    m_status->SetChannelIds(ids, m_replay.IsReplaying());
    // Rows are filled up to the smaller of count and kChannels. A null channel leaves its row as
    // it was.
    const int count = sounder->GetChannelCount();
    m_status->SetChannelCount(count);
    for (int i = 0; i < std::min(count, CChannelStatusDialog::kChannels); ++i)
        if (const CChannel* channel = sounder->GetChannel(i))
            m_status->SetChannel(i, channel->GetStatusValues());
    m_status->Refresh();
    m_status->update();
}

void CProgramToolWindows::DeleteChannelStatus()
{
    if (!m_status)
        return;
    // The height is saved only while the dialog is visible; otherwise the value saved on close
    // stays.
    if (m_status->isVisible())
        m_statusHeight = m_status->height();
    // QPointer turns null by itself after this delete, so the next show makes a new dialog.
    delete m_status.data();
}

void CProgramToolWindows::ShowReplayButtons(bool shown)
{
    if (!m_bar) {
        m_bar = new zv::recording::CReplayButtons(MainFrameOf(m_mainWindow));
        m_bar->setWindowFlag(Qt::Tool);
        // The slider's positionRequested becomes RequestPosition. With m_bar as context, the
        // connection ends with the bar.
        QObject::connect(m_bar, &zv::recording::CReplayButtons::positionRequested, m_bar,
                         [this](int position) { RequestPosition(position); });
    }
    // REC is taken again on every show message, even for an existing bar.
    TakeRecState();
    if (shown)
        m_bar->show();
}

void CProgramToolWindows::TakeRecState()
{
    // No current recorder means REC off.
    zv::recording::CStore* recorder = m_recorder.Current();
    m_bar->SetRec(recorder && recorder->IsReplayExtractOn());
}

void CProgramToolWindows::RequestPosition(int position)
{
    // The bar outlives replays: the position goes to the replay running now,
    // if any.
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    // Transceiver 0 of the sounder is taken as the replay. Nothing happens without a sounder,
    // outside replay, or with no transceivers.
    if (!sounder || !m_replay.IsReplaying() || sounder->GetTransceiverCount() == 0)
        return;
    if (CTransceiver* replay = sounder->GetTransceiver(0))
        replay->RequestPosition(position);
}

}  // namespace app
