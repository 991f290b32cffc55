// A full disk as the operator meets it: the recorder's alarm reaches the
// status bar as the main frame's message, and while the writes keep failing
// the alarm comes back each time its display time is over, instead of
// showing once and leaving the operator with a silent loss of pings. The
// status bar's display times run on timers the test fires.
#include "recording/tests/StoreFixture.h"

#include "base/AppIds.h"
#include "base/Status.h"
#include "base/tests/ManualStatusTimers.h"
#include "platform/MessageDispatcher.h"
#include "recording/StoreStatusEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zv::recording;
using namespace zv::recording::test;

namespace {

constexpr UINT kMarker = WM_USER + 7;

// The bar's message pane as the operator reads it.
struct Pane : app::IStatusOwner
{
    void ShowStatusText(const std::string&) override {}
    void ShowAlarmText(const std::string& text) override { alarms.push_back(text); }
    void PanesChanged() override {}
    std::vector<std::string> alarms;
};

// What the child checks, in turn; its exit code is the first step that
// failed, 0 when none did.
enum EStep : int {
    kPassed = 0,
    kNoLimit = 10,
    kNoFirstAlarm,
    kNotGoneAfterItsTime,
    kNotBackWhileFailing,
    kNotGoneAgain,
    kNotBackAgain,
};

// In a child whose files may not grow beyond a few kilobytes: the recorder
// writes its pings into the full file, a frame hands the alarms to the
// status bar, and the bar's ten seconds pass when the test says so.
int RecordIntoAFullDisk(const fs::path& folder)
{
    std::signal(SIGXFSZ, SIG_IGN);
    ::setenv("ZELVAR_EVENTLOG_FILE", (folder / "events.log").c_str(), 1);
    rlimit lim{5000, 5000};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        return kNoLimit;

    app::ManualStatusTimers timers;
    app::CStatus status(SounderModel::QY310, &timers);
    Pane pane;
    status.SetOwner(&pane);
    bool marked = false;
    const HWND frame = CreateMessageWindow([&](HWND, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == app::WM_ES_STATUSMESSAGE)
            status.AddMessage(static_cast<unsigned>(w), static_cast<int>(l));
        else if (message == kMarker)
            marked = true;
        return 0;
    });
    SetMainWindow(frame);

    CFakeSounder sounder{2};
    CStoreStatusEvents events;
    SStoreSettings settings;
    settings.filePath = (folder / "data").string();
    settings.saveRawData = 1;
    CStore store(sounder, events, nullptr, settings);
    store.OnToggleLogging();
    int ping = 0;
    // Pings into the full file, and every message they posted delivered.
    const auto record = [&](int pings) {
        for (int end = ping + pings; ping < end; ++ping) {
            sounder.SetPing(ping, std::uint64_t(ping + 1) * 10000000ULL);
            store.WritePing(sounder.Round());
        }
        marked = false;
        PostMessage(frame, kMarker, 0, 0);
        return PumpUntil([&] { return marked; }, std::chrono::seconds(30));
    };
    const std::string full = kTextDiskFull;

    if (!record(20) || status.CurrentAlarmText() != full)
        return kNoFirstAlarm;
    if (!timers.Fire(app::kAlarmShowMs) || !status.CurrentAlarmText().empty())
        return kNotGoneAfterItsTime;
    if (!record(3) || status.CurrentAlarmText() != full)
        return kNotBackWhileFailing;
    if (!timers.Fire(app::kAlarmShowMs) || !status.CurrentAlarmText().empty())
        return kNotGoneAgain;
    if (!record(3) || pane.alarms != std::vector<std::string>{full, "", full, "", full})
        return kNotBackAgain;
    SetMainWindow(0);
    DestroyWindow(frame);
    return kPassed;
}

TEST(DiskFullByHand, TheAlarmComesBackWhileTheWritesKeepFailing)
{
    TempFolder dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        _exit(RecordIntoAFullDisk(dir.path));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kPassed)
        << "10 no file size limit, 11 no alarm at the first failing pings, 12 the alarm stays beyond its time, "
           "13 not back while the writes fail, 14 not gone the second time, 15 not back the second time";
    // Each time the alarm showed it was written to the event log.
    const auto records = ReadBytes(dir.path / "events.log");
    const std::string log(records.begin(), records.end());
    std::size_t shown = 0;
    for (auto at = log.find("@Text:Disk full"); at != std::string::npos; at = log.find("@Text:Disk full", at + 1))
        ++shown;
    EXPECT_EQ(shown, 3u);
}

}  // namespace
