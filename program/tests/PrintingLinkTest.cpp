// The rules the program keeps around the history printing: history saving
// follows operation control, a recording line and a replayed file start new
// pages while the message pane is on, and a replay's file, which comes on
// its trigger thread, reaches the printing on the link's own thread.
#include "program/PrintingLink.h"

#include "display/HistoryPrinting.h"
#include "platform/MessageDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tests app::CPrintingLink against a fake history printing that only logs its start and stop
// calls, and a message pane stub fixed on or off. Each case builds a fresh printing, pane and
// link, sets whether history is already saving, makes one call on the link and compares the log
// with the expected calls. The first test calls HistorySaving and RecordingLine directly. The
// second posts a replayed file from another thread and expects nothing logged until the link's own
// thread has pumped its messages.
class CLogPrinting final : public IHistoryPrinting
{
public:
    void SetDefaults() override {}
    void ResetSettings() override {}
    void ApplyPrinterOn() override {}
    bool IsPaperPrinting() const override { return false; }
    // The fake's one varying answer, so a case's `saving` reaches the link through this.
    bool HasPrintingView() const override { return saving; }
    void StartPrinting() override { log.push_back("start"); }
    void StopPrinting() override { log.push_back("stop"); }
    void PrintStatusText(const std::string&) override {}
    void PrintAnnotationText(const std::string&) override {}
    void PrintNavigationText(const std::string&) override {}
    void ClearViewList() override {}
    void CollectEchogramViews(CESDocList*, const std::vector<IPrintedEchogram*>&) override {}

    bool saving = false;
    // Start and stop calls in order, compared as a whole, so an extra or reversed call fails the
    // case.
    std::vector<std::string> log;
};

// The main frame's message pane, on or off for the case.
class Pane final : public app::IMessagePane
{
public:
    explicit Pane(bool on) : m_on(on) {}
    bool IsMessagePaneOn() const override { return m_on; }

private:
    bool m_on;
};

using Log = std::vector<std::string>;

}  // namespace

TEST(PrintingLink, HistorySavingAndRecordingLinesStartAndStopPages)
{
    struct Case
    {
        const char* legend;
        bool paneOn, saving;
        void (*call)(app::CPrintingLink&);
        Log expected;
    };
    // Lambdas without captures convert to the plain function pointer Case::call holds.
    const auto savingOn = [](app::CPrintingLink& link) { link.HistorySaving(true); };
    const auto savingOff = [](app::CPrintingLink& link) { link.HistorySaving(false); };
    const auto lineOn = [](app::CPrintingLink& link) { link.RecordingLine(true); };
    const auto lineOff = [](app::CPrintingLink& link) { link.RecordingLine(false); };
    // For example, the row with pane on and saving running: RecordingLine(true) closes the running
    // page and opens another, logging "stop" then "start".
    const Case cases[] = {
        {"saving switched on starts it", false, false, savingOn, {"start"}},
        {"saving switched on while it runs", false, true, savingOn, {}},
        {"saving switched off stops it", false, true, savingOff, {"stop"}},
        {"saving switched off while it does not run", false, false, savingOff, {}},
        {"a new line with the pane off", false, true, lineOn, {}},
        {"a new line starts a new page", true, true, lineOn, {"stop", "start"}},
        {"a new line starts saving", true, false, lineOn, {"start"}},
        {"the line's end stops saving", true, true, lineOff, {"stop"}},
        {"the line's end while not saving", true, false, lineOff, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CLogPrinting printing;
        printing.saving = c.saving;
        Pane pane(c.paneOn);
        const TFixedLink<app::IMessagePane> paneLink(pane);
        app::CPrintingLink link(printing, paneLink);
        c.call(link);
        EXPECT_EQ(printing.log, c.expected);
    }
}

TEST(PrintingLink, AReplayedFileRestartsARunningHistoryOnTheLinksThread)
{
    struct Case
    {
        const char* legend;
        bool paneOn, saving;
        Log expected;
    };
    const Case cases[] = {
        {"running, pane on", true, true, {"stop", "start"}},
        {"not running", true, false, {}},
        {"pane off", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CLogPrinting printing;
        printing.saving = c.saving;
        Pane pane(c.paneOn);
        const TFixedLink<app::IMessagePane> paneLink(pane);
        app::CPrintingLink link(printing, paneLink);
        // Joined before any check, so the posting is finished and only its delivery is still
        // pending.
        std::thread trigger([&] { link.PostReplayFileOpened(); });
        trigger.join();
        // Nothing may run on the trigger thread: an entry here would mean the printing was called
        // there.
        EXPECT_TRUE(printing.log.empty());
        // The request and a marker after it: once the marker is handled, so
        // is the request.
        bool marked = false;
        const HWND marker = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            marked = true;
            return 0;
        });
        PostMessage(marker, WM_USER, 0, 0);
        // Bounded at ten seconds so a lost message fails the case rather than hanging the test.
        ASSERT_TRUE(PumpUntil([&] { return marked; }, std::chrono::seconds(10)));
        DestroyWindow(marker);
        // The pane-off and not-running rows expect an empty log even after the pump.
        EXPECT_EQ(printing.log, c.expected);
    }
}
