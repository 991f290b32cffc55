/*
 * Ties the history printing to the shell's rules. The constructor creates a message window, and
 * PostReplayFileOpened posts to it from another thread, so ReplayFileOpened runs on the window's
 * own thread. The other calls act directly on the printing.
 */
#include "program/PrintingLink.h"

#include "display/HistoryPrinting.h"
#include "platform/MessageDispatcher.h"

namespace app {

namespace {
// To the link's own window: a replayed file was opened.
constexpr UINT kReplayFileOpened = WM_USER + 1;
}  // namespace

CPrintingLink::CPrintingLink(IHistoryPrinting& printing, const TRoleLink<IMessagePane>& messagePane)
    : m_printing(printing), m_messagePane(messagePane)
{
    m_window = CreateMessageWindow([this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kReplayFileOpened)
            ReplayFileOpened();
        return 0;
    });
}

CPrintingLink::~CPrintingLink()
{
    if (m_window)
        DestroyWindow(m_window);
}

void CPrintingLink::HistorySaving(bool on)
{
    // Saving is judged by whether a printing view exists, so a call that matches the current state
    // does nothing.
    const bool saving = m_printing.HasPrintingView();
    if (on && !saving)
        m_printing.StartPrinting();
    else if (!on && saving)
        m_printing.StopPrinting();
}

void CPrintingLink::RecordingLine(bool active)
{
    // With the pane on, a running history is always stopped, and a new page starts only when the
    // line is active. A line that ends therefore just stops the history.
    if (!m_messagePane->IsMessagePaneOn())
        return;
    if (m_printing.HasPrintingView())
        m_printing.StopPrinting();
    if (active)
        m_printing.StartPrinting();
}

void CPrintingLink::PostReplayFileOpened()
{
    PostMessage(m_window, kReplayFileOpened, 0, 0);
}

void CPrintingLink::ReplayFileOpened()
{
    // A replayed file restarts the history only when the pane is on and a history is already
    // running.
    if (!m_messagePane->IsMessagePaneOn() || !m_printing.HasPrintingView())
        return;
    m_printing.StopPrinting();
    m_printing.StartPrinting();
}

bool CPrintingLink::Refresh()
{
    // The printer setting is applied before asking whether paper printing runs, so the answer
    // reflects the new settings.
    m_printing.ApplyPrinterOn();
    return m_printing.IsPaperPrinting();
}

}  // namespace app
