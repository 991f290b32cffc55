/*
 * Holds the status bar's panes and runs its two message queues on one-shot timers. The constructor
 * takes the model's panes from the full pane table and, when no timers are given, makes its own. A
 * status message shows for kStatusShowMs, then the text clears, and after kStatusGapMs it leaves
 * the queue and the next one shows. An alarm shows for kAlarmShowMs, then leaves the queue and the
 * next one shows. The queues only move while an owner is set, and every pane change is reported
 * through the owner's PanesChanged.
 */
#include "base/Status.h"

#include "base/DiagRecord.h"
#include "base/EchosounderError.h"
#include "base/ModelTable.h"
#include "base/StringTable.h"
#include "platform/MessageDispatcher.h"

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

// One-shot timers on the dispatcher's thread timers.
class DispatcherTimers final : public IStatusTimers
{
public:
    std::uintptr_t Start(unsigned ms, std::function<void()> fire) override
    {
        // The callback sits in a shared holder, so every copy of the lambda calls the same
        // function.
        auto holder = std::make_shared<std::function<void()>>(std::move(fire));
        // The timer kills itself before it calls fire, so each Start fires at most once; the id it
        // returns is what Stop takes.
        return ::SetTimer(0, 0, ms, [holder](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(0, id);
            (*holder)();
        });
    }
    void Stop(std::uintptr_t id) override
    {
        // Zero is the id CStatus stores for "no timer running", so stopping it does nothing.
        if (id != 0)
            ::KillTimer(0, id);
    }
};

struct PaneRow
{
    unsigned id;
    const char* text;
    unsigned style;
    int width;
};

// Every pane the bar can have, with its starting text, style and width; the model decides which of
// them appear.
constexpr PaneRow kAllPanes[] = {
    {0, "", SBPS_STRETCH, 0},
    {ids::EVENT_COUNTER, "E0000", SBPS_NORMAL, 50},
    {ids::ACTIVITY, "I", SBPS_DISABLED_NOBORDERS, 0},
    {ids::PING_RATE, "Hz", SBPS_NORMAL, 60},
    {ids::WATER_TEMPERATURE, "Celsius", SBPS_NORMAL, 60},
    {ids::SOUND_VELOCITY, "m/s", SBPS_NORMAL, 75},
    {ids::LINE_COUNTER, "L0000", SBPS_NORMAL, 50},
    {ids::H_COUNTER, "H0000", SBPS_POPOUT, 50},
    {ids::ES_STATUS_TEXT_PANE, " ", SBPS_NORMAL, 225},
    {ids::CLOCK_PANE, " ", SBPS_NORMAL, 100},
};

// Panes that go to the second bar when the frame is narrow.
constexpr unsigned kMovingPanes[] = {ids::EVENT_COUNTER, ids::ACTIVITY,          ids::LINE_COUNTER,
                                     ids::H_COUNTER,     ids::WATER_TEMPERATURE, ids::ES_STATUS_TEXT_PANE};

bool IsMoving(unsigned id)
{
    return std::find(std::begin(kMovingPanes), std::end(kMovingPanes), id) != std::end(kMovingPanes);
}

}  // namespace

// When timers is null, the object owns dispatcher timers through m_ownTimers, which live as long
// as it does.
CStatus::CStatus(SounderModel model, IStatusTimers* timers, const TRoleLink<IStatusTextSink>& texts)
    : m_timers(timers), m_texts(texts)
{
    if (!m_timers) {
        m_ownTimers = std::make_unique<DispatcherTimers>();
        m_timers = m_ownTimers.get();
    }
    // Panes follow the order of the model's list; an id that has no row in kAllPanes is skipped.
    for (unsigned id : ModelRow(model).statusPanes) {
        for (const auto& row : kAllPanes) {
            if (row.id == id)
                m_panes.push_back({row.id, row.text, row.style, row.width, false, false});
        }
    }
}

CStatus::~CStatus()
{
    // The timer lambdas capture this, so both timers are stopped before the object goes away.
    m_timers->Stop(m_statusTimer);
    m_timers->Stop(m_alarmTimer);
}

void CStatus::PostStatusMessage(unsigned stringId)
{
    ::PostMessage(::GetMainWindow(), WM_ES_STATUSMESSAGE, stringId, MESSAGE_TYPE_STATUS);
}

BOOL CStatus::PostAlarm(unsigned stringId)
{
    return ::PostMessage(::GetMainWindow(), WM_ES_STATUSMESSAGE, stringId, MESSAGE_TYPE_ALARM);
}

std::string CStatus::CounterText(const char* letter, long number)
{
    char text[32];
    // For example, ("L", 7) gives "L0007"; numbers above 9999 print wider, and -7 gives "L-007".
    std::snprintf(text, sizeof text, "%s%04ld", letter, number);
    return text;
}

StatusPane* CStatus::Pane(unsigned id)
{
    for (auto& pane : m_panes)
        if (pane.id == id)
            return &pane;
    return nullptr;
}

const StatusPane* CStatus::FindPane(unsigned id) const
{
    // Pane does not modify the object, so the const lookup reuses it.
    return const_cast<CStatus*>(this)->Pane(id);
}

void CStatus::Changed()
{
    if (m_owner)
        m_owner->PanesChanged();
}

void CStatus::AddMessage(unsigned stringId, int type)
{
    // MESSAGE_TYPE_STATUS picks the status queue and any other type picks the alarm queue; a type
    // that is neither is reported as a fatal error.
    auto& queue = type == MESSAGE_TYPE_STATUS ? m_statusQueue : m_alarmQueue;
    if (type != MESSAGE_TYPE_STATUS && type != MESSAGE_TYPE_ALARM)
        EchosounderFatalError("Status", 214, "Invalid MESSAGE_TYPE (%d)", type);
    // An id that is already queued is not queued again, and this includes the one on screen,
    // because the front stays in the queue until its time is over.
    if (std::find(queue.begin(), queue.end(), stringId) == queue.end())
        queue.push_back(stringId);
    if (type == MESSAGE_TYPE_STATUS)
        ShowNextStatus();
    else
        ShowNextAlarm();
}

void CStatus::ShowNextStatus()
{
    // The ready flag is false while a message is shown or in its gap, so the new id simply waits
    // in the queue.
    if (!m_owner || m_statusQueue.empty() || !m_statusReady)
        return;
    m_statusReady = false;
    m_statusText = Strings().Find(m_statusQueue.front()).value_or("Unknown Status Message");
    // Turning the pane off hides the text on the bar only; the sink and the beep still get it.
    if (m_messagesEnabled)
        m_owner->ShowStatusText(m_statusText);
    m_texts->ForwardText(m_statusText);
    if (m_beepStatus && beep)
        beep(1000, 100);
    m_statusTimer = m_timers->Start(kStatusShowMs, [this] { StatusShown(); });
}

void CStatus::StatusShown()
{
    m_statusTimer = 0;
    m_statusText.clear();
    if (m_owner)
        m_owner->ShowStatusText(std::string());
    // The empty gap keeps two messages in a row visibly apart, so each status takes 5500 ms in
    // all.
    m_statusTimer = m_timers->Start(kStatusGapMs, [this] { StatusGapOver(); });
}

void CStatus::StatusGapOver()
{
    m_statusTimer = 0;
    if (!m_statusQueue.empty())
        m_statusQueue.pop_front();
    m_statusReady = true;
    ShowNextStatus();
}

// Unlike status messages, an alarm has no gap and no on/off switch for the bar, and it writes a
// diagnostic record.
void CStatus::ShowNextAlarm()
{
    if (!m_owner || m_alarmQueue.empty() || !m_alarmReady)
        return;
    m_alarmReady = false;
    const unsigned id = m_alarmQueue.front();
    m_alarmText = Strings().Find(id).value_or("Unknown Alarm Message");
    CDiagRecord record(recordSource, recordComponent, recordVersion, "Status", 269);
    record.ReportText(id, m_alarmText);
    m_owner->ShowAlarmText(m_alarmText);
    m_texts->ForwardText(m_alarmText);
    if (m_beepAlarm && beep)
        beep(500, 1000);
    m_alarmTimer = m_timers->Start(kAlarmShowMs, [this] { AlarmOver(); });
}

void CStatus::AlarmOver()
{
    m_alarmTimer = 0;
    if (!m_alarmQueue.empty())
        m_alarmQueue.pop_front();
    m_alarmText.clear();
    m_alarmReady = true;
    if (m_owner)
        m_owner->ShowAlarmText(std::string());
    ShowNextAlarm();
}

void CStatus::SetPaneString(unsigned paneId, const std::string* text)
{
    if (paneId == 0)
        return;
    StatusPane* pane = Pane(paneId);
    if (!pane)
        return;
    // A null text clears the pane. If the string table holds an entry under the pane's id, that
    // entry is put in front of the text. Changed is called even when the text is unchanged.
    if (!text) {
        pane->text.clear();
    } else if (auto own = Strings().Find(paneId)) {
        pane->text = *own + *text;
    } else {
        pane->text = *text;
    }
    Changed();
}

void CStatus::SetPaneText(unsigned paneId, std::string text)
{
    StatusPane* pane = Pane(paneId);
    // The owner is told only when the text really differs.
    if (pane && pane->text != text) {
        pane->text = std::move(text);
        Changed();
    }
}

void CStatus::SetCounter(unsigned paneId, const char* letter, long number, bool active)
{
    StatusPane* pane = Pane(paneId);
    if (!pane)
        return;
    pane->text = CounterText(letter, number);
    pane->active = active;
    // An active counter becomes owner-drawn so that the owner can draw it in red.
    if (active)
        pane->style |= SBPS_OWNERDRAW;
    else
        pane->style &= ~SBPS_OWNERDRAW;
    Changed();
}

void CStatus::SetActivityIndicator(bool on)
{
    StatusPane* pane = Pane(ids::ACTIVITY);
    if (!pane)
        return;
    // On gives an 18-wide owner-drawn pane; off restores the table's borderless, zero-width style.
    pane->style = on ? SBPS_OWNERDRAW : SBPS_DISABLED_NOBORDERS;
    pane->width = on ? 18 : 0;
    pane->active = on;
    Changed();
}

void CStatus::ResetCounters()
{
    for (unsigned id : {ids::EVENT_COUNTER, ids::LINE_COUNTER, ids::H_COUNTER}) {
        if (StatusPane* pane = Pane(id)) {
            // Only the style and the active mark are reset; the counter text stays as it was.
            pane->style = SBPS_POPOUT;
            pane->active = false;
        }
    }
    Changed();
}

void CStatus::OnBarWidth(int width)
{
    // The two tests leave a dead point: a width of 719 moves the panes, 720 changes nothing, and
    // 721 brings them back.
    if (width < kSecondBarBelowWidth && !m_secondBar) {
        m_secondBar = true;
        for (auto& pane : m_panes)
            if (IsMoving(pane.id))
                pane.inSecondBar = true;
        Changed();
    } else if (width > kSecondBarBelowWidth && m_secondBar) {
        m_secondBar = false;
        for (auto& pane : m_panes)
            pane.inSecondBar = false;
        Changed();
    }
}

}  // namespace app
