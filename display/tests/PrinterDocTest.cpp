// The printing document: its settings in the registry, the ping thinning by
// speed, the jobs it starts and stops on its views, the texts it passes on,
// its dialog's values, and the history folder it scans.
#include "display/PrinterDoc.h"
#include "display/tests/TempFolder.h"
#include "display/tests/TestDisplayContext.h"
#include "display/tests/TestPrintingShell.h"

#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "display/tests/TestPingRound.h"
#include "platform/TempHives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Records each job call in log and each text in texts. canStart decides whether a start succeeds,
// and the job flag follows the result.
class CFakePageView final : public IPrinterPageView
{
public:
    explicit CFakePageView(bool history) : history(history) {}
    bool IsHistoryView() const override { return history; }
    bool HasHistoryJob() const override { return historyJob; }
    bool HasPaperJob() const override { return paperJob; }
    bool StartHistoryJob() override
    {
        log.push_back("start history");
        historyJob = canStart;
        return canStart;
    }
    void StopHistoryJob() override
    {
        log.push_back("stop history");
        historyJob = false;
    }
    bool StartPaperJob() override
    {
        log.push_back("start paper");
        paperJob = canStart;
        return canStart;
    }
    void EndPaperJob() override
    {
        log.push_back("end paper");
        paperJob = false;
    }
    // Every text is accepted; text and priority are joined so a check compares one string.
    bool AddText(const std::string& text, int priority) override
    {
        texts.push_back(text + "/" + std::to_string(priority));
        return true;
    }
    // A navigation text is recorded with its interval so the checks can see both.
    void QueueNavigationText(const std::string& text, int every) override
    {
        texts.push_back(text + " every " + std::to_string(every));
    }
    void ResetNavigationCounter() override { log.push_back("reset navigation"); }

    bool history;
    bool historyJob = false, paperJob = false, canStart = true;
    std::vector<std::string> log, texts;
};

// GetPrinterDefaults records the orientation asked for and returns printer. RunPrintDialog keeps
// the values it was shown, lets edit change them as a user would, and returns ok as the dialog's
// answer. RunHistoryDialog keeps the folder and the list callback, then runs whileOpen as if the
// dialog were open.
class CFakeDevices final : public IPrinterDevices
{
public:
    bool GetPrinterDefaults(bool landscape) override
    {
        asked.push_back(landscape);
        return printer;
    }
    bool RunPrintDialog(SPrintDialogValues& values) override
    {
        shown = values;
        if (edit)
            edit(values);
        return ok;
    }
    void RunHistoryDialog(std::function<SHistoryFiles()> files, const std::string& folder) override
    {
        historyFolder = folder;
        historyFiles = std::move(files);
        if (whileOpen)
            whileOpen();
    }
    std::string historyFolder;
    std::function<SHistoryFiles()> historyFiles;
    std::function<void()> whileOpen;
    bool printer = true;
    bool ok = true;
    std::function<void(SPrintDialogValues&)> edit;
    SPrintDialogValues shown;
    std::vector<bool> asked;
};

class PrinterDocTest : public ::testing::Test
{
protected:
    // Opens the document's root key, creating it if needed, and wires in the fake devices and both
    // views, paper before history.
    PrinterDocTest()
    {
        root = reg.OpenKey(HKEY_CURRENT_USER, "Software\\Zelvar\\EchoSounder\\QY310\\1.0", TRUE);
        doc.SetRootKey(root);
        doc.SetDevices(&devices);
        doc.AddPageView(&paper);
        doc.AddPageView(&history);
    }
    DWORD Stored(const char* name)
    {
        DWORD value = 12345;
        reg.GetDword(root, "Printer", name, value, FALSE);
        return value;
    }

    // Members are built in declaration order, so context, shell and shellLink exist before doc is
    // built from them.
    CTempHives hives;
    CRegistrySupport reg;
    HKEY root = 0;
    CTestDisplayContext context;
    CTestPrintingShell shell;
    TFixedLink<IPrintingShell> shellLink{shell};
    CPrinterDoc doc{context.Context(), shellLink};
    CFakeDevices devices;
    CFakePageView paper{false}, history{true};
};

TEST_F(PrinterDocTest, MissingValuesAreWrittenWithTheirDefaultsAndStoredOnesRead)
{
    // Status and speed are stored before SetDefaults, so their values 0 and 3 are read back.
    // NavigationTg, ScaleAnnotation and SounderDetails are missing, so they are written with 60, 1
    // and 0. SetDefaults also asks the printer for defaults with landscape false.
    ASSERT_TRUE(reg.SetDword(root, "Printer", "Status", 0));
    ASSERT_TRUE(reg.SetDword(root, "Printer", "PrinterEchogramSpeed", 3));
    doc.SetDefaults();
    const CPrinterDoc::SSettings s = doc.GetSettings();
    EXPECT_EQ(s.status, 0u);
    EXPECT_EQ(s.printerEchogramSpeed, 3u);
    EXPECT_EQ(s.navigationTg, 60u);
    EXPECT_EQ(Stored("NavigationTg"), 60u) << "a missing value is written";
    EXPECT_EQ(Stored("ScaleAnnotation"), 1u);
    EXPECT_EQ(Stored("SounderDetails"), 0u);
    EXPECT_EQ(Stored("Status"), 0u) << "a stored value stays";
    EXPECT_EQ(devices.asked, std::vector<bool>{false}) << "the orientation goes to the printer";

    // ResetSettings writes the defaults over the stored values: Status becomes 1 and the speed 0.
    doc.ResetSettings();
    EXPECT_EQ(Stored("Status"), 1u);
    EXPECT_EQ(Stored("PrinterEchogramSpeed"), 0u);
}

TEST_F(PrinterDocTest, EveryNthPingReachesTheViewsByTheSpeed)
{
    struct Case
    {
        const char* legend;
        DWORD stored;
        int pings, expected;
    };
    // The stored speed picks the ratio. 0 passes all 7 pings, 3 passes 2 of 12 at 1:5, and 4
    // passes 2 of 25 at 1:10. Both 7 and 0xFFFFFFFF fall back to passing every ping.
    const Case cases[] = {
        {"1:1", 0, 7, 7},
        {"1:5", 3, 12, 2},
        {"1:10: only every tenth", 4, 25, 2},
        {"outside the table counts as 1:1", 7, 4, 4},
        {"far outside the table", 0xFFFFFFFF, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ASSERT_TRUE(reg.SetDword(root, "Printer", "PrinterEchogramSpeed", c.stored));
        // Each case builds its own document from the stored speed, with only its own history view
        // and no fixture devices.
        CPrinterDoc fresh(context.Context());
        fresh.SetRootKey(root);
        fresh.SetDefaults();
        CFakePageView historyView{true};
        fresh.AddPageView(&historyView);
        fresh.StartPrinting();
        context.updates = 0;
        // The channel-0 call with an empty round adds no update: in the 1:1 case seven pings give
        // exactly seven.
        fresh.OnSourceUpdate(0, CPingRound{});
        for (int i = 0; i < c.pings; ++i)
            fresh.OnSourceUpdate(1, displaytest::FirstChannelRound());
        EXPECT_EQ(context.updates, c.expected);
    }
}

TEST_F(PrinterDocTest, PingsReachTheViewsOnlyWhileAJobRuns)
{
    doc.SetDefaults();
    // Counts the updates that n channel-1 pings cause.
    auto pings = [&](int n) {
        context.updates = 0;
        for (int i = 0; i < n; ++i)
            doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
        return context.updates;
    };
    EXPECT_EQ(pings(3), 0) << "no job";
    doc.StartPrinting();
    EXPECT_EQ(pings(3), 3) << "history";
    doc.StopPrinting();
    EXPECT_EQ(pings(3), 0) << "history stopped";
    // With PrinterOn stored as 1, SetDefaults and ApplyPrinterOn start a paper job. Pings then
    // pass until EndPaperPrinting.
    ASSERT_TRUE(reg.SetDword(root, "Printer", "PrinterOn", 1));
    doc.SetDefaults();
    doc.ApplyPrinterOn();
    ASSERT_TRUE(doc.IsPaperPrinting());
    EXPECT_EQ(pings(3), 3) << "paper";
    doc.EndPaperPrinting();
    EXPECT_EQ(pings(3), 0) << "paper ended";
    doc.StartPrinting();
    // History is running again, but its view is removed, so no remaining view has a job and
    // nothing passes.
    doc.RemovePageView(&history);
    EXPECT_EQ(pings(3), 0) << "the view with the job left";
}

TEST_F(PrinterDocTest, ASpeedChangedInTheDialogRestartsTheCount)
{
    doc.SetDefaults();
    doc.StartPrinting();
    // The dialog chooses speed 1. After OnFilePrint the first ping is held and the second passes,
    // so the count starts again from the change, and the new speed is written.
    devices.edit = [](IPrinterDevices::SPrintDialogValues& v) { v.speed = 1; };
    context.updates = 0;
    doc.OnSourceUpdate(1, displaytest::FirstChannelRound());  // 1:1 prints it
    EXPECT_EQ(context.updates, 1);
    doc.OnFilePrint();
    doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_EQ(context.updates, 1);
    doc.OnSourceUpdate(1, displaytest::FirstChannelRound());
    EXPECT_EQ(context.updates, 2);
    EXPECT_EQ(Stored("PrinterEchogramSpeed"), 1u);
}

// StartPrinting starts a job on the history view only; the paper view's log stays empty. A second
// start while the job runs and a second stop after it ended add nothing to the log.
TEST_F(PrinterDocTest, HistoryStartsAndStopsOnTheHistoryViewAlone)
{
    doc.StartPrinting();
    EXPECT_TRUE(doc.HasPrintingView());
    EXPECT_TRUE(paper.log.empty());
    doc.StartPrinting();
    EXPECT_EQ(history.log, std::vector<std::string>{"start history"}) << "a running job is not started again";
    doc.StopPrinting();
    doc.StopPrinting();
    EXPECT_EQ(history.log, (std::vector<std::string>{"start history", "stop history"}));
    EXPECT_FALSE(doc.HasPrintingView());
}

TEST_F(PrinterDocTest, PaperFollowsPrinterOnAndAJobThatCannotStartClearsItInMemoryOnly)
{
    ASSERT_TRUE(reg.SetDword(root, "Printer", "PrinterOn", 1));
    int refreshes = 0;
    // The refresh stands in for the main frame, which applies PrinterOn again. SetDefaults with
    // PrinterOn 1 triggers it once, and that starts paper.
    shell.refresh = [&] {
        ++refreshes;
        doc.ApplyPrinterOn();
    };
    doc.SetDefaults();
    EXPECT_EQ(refreshes, 1) << "PrinterOn set: the main frame is refreshed";
    EXPECT_TRUE(doc.IsPaperPrinting());
    EXPECT_TRUE(history.log.empty());

    // Switching print off in the dialog ends the paper job and writes 0.
    devices.edit = [](IPrinterDevices::SPrintDialogValues& v) { v.print = 0; };
    doc.OnFilePrint();
    EXPECT_FALSE(doc.IsPaperPrinting()) << "switched off: the last page is printed";
    EXPECT_EQ(paper.log, (std::vector<std::string>{"start paper", "end paper"}));
    EXPECT_EQ(Stored("PrinterOn"), 0u);

    ASSERT_TRUE(reg.SetDword(root, "Printer", "PrinterOn", 1));
    // When the paper job cannot start, the in-memory printerOn drops to 0 while the stored 1
    // stays.
    paper.canStart = false;
    doc.SetDefaults();
    EXPECT_FALSE(doc.IsPaperPrinting());
    EXPECT_EQ(doc.GetSettings().printerOn, 0u);
    EXPECT_EQ(Stored("PrinterOn"), 1u) << "the registry keeps the wish";
}

TEST_F(PrinterDocTest, TextsPassOnlyUnderTheirSwitches)
{
    // With the default switches, status goes out at priority 0, annotation at 1, and navigation
    // with an interval of 60, all to the history view.
    doc.SetDefaults();
    doc.PrintStatusText("status");
    doc.PrintAnnotationText("note");
    doc.PrintNavigationText("$GPGGA");
    EXPECT_EQ(history.texts, (std::vector<std::string>{"status/0", "note/1", "$GPGGA every 60"}));

    struct Case
    {
        const char* legend;
        std::function<void(IPrinterDevices::SPrintDialogValues&)> edit;
    };
    // In the second case navigation stays on, but an interval of 0 still keeps its text from the
    // paper view.
    const Case cases[] = {
        {"all off", [](auto& v) { v.status = v.annotation = v.navigation = 0; }},
        {"navigation on, but every 0th telegram", [](auto& v) { v.navigationTg = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        doc.ResetSettings();
        devices.edit = c.edit;
        doc.OnFilePrint();
        paper.texts.clear();
        doc.PrintNavigationText("$GPGGA");
        // Only the all-off case also sends status and annotation, since the other case turns
        // neither switch off.
        if (std::string(c.legend) == "all off") {
            doc.PrintStatusText("status");
            doc.PrintAnnotationText("note");
        }
        EXPECT_TRUE(paper.texts.empty());
    }
    EXPECT_EQ(paper.log.back(), "reset navigation") << "a changed count restarts the views' counters";
}

TEST_F(PrinterDocTest, CancelKeepsEverythingButAnOrientationChosenBySetUp)
{
    // On Cancel the status edit is dropped, but the landscape orientation set in the dialog stays
    // in the document unwritten. The next OK shows landscape 1 and writes it.
    doc.SetDefaults();
    devices.ok = false;
    devices.edit = [](IPrinterDevices::SPrintDialogValues& v) {
        v.landscape = 1;
        v.status = 0;
    };
    doc.OnFilePrint();
    EXPECT_EQ(doc.GetSettings().status, 1u);
    EXPECT_EQ(doc.GetOrientation(), 1);
    EXPECT_EQ(Stored("OrientationLandscape"), 0u) << "not written on Cancel";
    devices.ok = true;
    devices.edit = {};
    doc.OnFilePrint();
    EXPECT_EQ(devices.shown.landscape, 1);
    EXPECT_EQ(Stored("OrientationLandscape"), 1u) << "written with the next OK";
}

// FILE_PRINT is handled and enabled even though ui arrives disabled; HISTORY is neither handled
// nor updated here. Running FILE_PRINT asks the printer for defaults once.
TEST_F(PrinterDocTest, PrintIsRoutedToTheDocumentAndAlwaysEnabled)
{
    app::CCmdUI ui;
    ui.id = app::cmd::FILE_PRINT;
    ui.enabled = false;
    EXPECT_TRUE(doc.OnUpdateCommand(ui));
    EXPECT_TRUE(ui.enabled);
    ui.id = app::cmd::HISTORY;
    EXPECT_FALSE(doc.OnUpdateCommand(ui));
    EXPECT_TRUE(doc.OnCommand(app::cmd::FILE_PRINT));
    EXPECT_FALSE(doc.OnCommand(app::cmd::HISTORY));
    EXPECT_EQ(devices.asked.size(), 1u);
}

TEST_F(PrinterDocTest, TheHistoryFolderIsScannedWhenItChangesAndNumbersFollowTheHighest)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    const std::string folder = tmp.File("history");
    std::filesystem::create_directories(folder);
    std::string named = folder;
    shell.historyPath = [&] { return named; };
    const std::string cwd = std::filesystem::current_path().string();
    // An empty folder gives next number 0 and newest 0, and the path gets a trailing slash.
    doc.RefreshHistoryFolder();
    EXPECT_EQ(doc.GetHistoryFileNumber(), 0) << "an empty folder";
    EXPECT_EQ(doc.GetNewestHistoryFile(), 0);
    EXPECT_EQ(doc.GetHistoryPath(), folder + "/");

    // Three files whose newest is the second in name order, and a foreign one.
    const std::pair<const char*, int> files[] = {{"H0003-D20260101-T000000.bmp", 100},
                                                 {"H0007-D20260101-T000100.bmp", 50},
                                                 {"H0005-D20260101-T000200.bmp", 1},
                                                 {"Harbour.bmp", 50}};
    // Each file's age is set in hours back from now, so H0005 is the newest and H0003 the oldest.
    for (const auto& [name, hours] : files) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "x";
        std::filesystem::last_write_time(path,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours));
    }
    // The shell returns the same path as before, so nothing is rescanned and the list stays empty.
    // The next path adds "/./", a different string, which makes the following refresh scan.
    doc.RefreshHistoryFolder();
    EXPECT_EQ(doc.GetHistoryFiles().size(), 0u) << "the same folder is not scanned again";
    named = folder + "/";
    shell.historyPath = [&] { return folder + "/./"; };
    doc.RefreshHistoryFolder();
    // Sorted H0003, H0005, H0007 and Harbour.bmp: H0005 is the newest at position 2, and the next
    // number is 7 + 1.
    ASSERT_EQ(doc.GetHistoryFiles().size(), 4u);
    EXPECT_EQ(doc.GetNewestHistoryFile(), 2) << "H0005 sorts second and is the newest";
    EXPECT_EQ(doc.GetHistoryFileNumber(), 8) << "one above the highest number";
    EXPECT_EQ(std::filesystem::current_path().string(), cwd) << "the process's folder stays";

    // The ticket is taken while PageLock is held, as the Locked suffix asks. It carries number 8.
    const auto ticket = [&] {
        std::lock_guard lk(doc.PageLock());
        return doc.TakeHistoryTicketLocked();
    }();
    EXPECT_EQ(ticket.number, 8);
    // The written file is appended as the fifth entry and becomes the newest, and the next number
    // moves to 9.
    doc.HistoryFileWritten(ticket, folder + "/H0008-D20260101-T010000.bmp", true);
    EXPECT_EQ(doc.GetHistoryFiles().size(), 5u) << "appended: no entry is overwritten";
    EXPECT_EQ(doc.GetHistoryFileNumber(), 9);
    EXPECT_EQ(doc.GetNewestHistoryFile(), 5);
}

TEST_F(PrinterDocTest, HistoryDialogOpensOnARefreshedFolderAndCopiesTheListAfresh)
{
    TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    const std::string folder = tmp.File("history");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/H0001-D20260101-T000000.bmp") << "x";
    // The shell returns the folder without a trailing slash; the dialog receives it with one
    // added.
    shell.historyPath = [&] { return folder; };
    // A page written while the dialog is open reaches its next copy, and a
    // copy taken before stays as it was.
    IPrinterDevices::SHistoryFiles before, after;
    // Each call of the callback returns a fresh copy. The first copy has one file, newest 1. After
    // a page is written the next copy has two, newest 2, while the earlier copy keeps its one
    // entry.
    devices.whileOpen = [&] {
        before = devices.historyFiles();
        const auto ticket = [&] {
            std::lock_guard lk(doc.PageLock());
            return doc.TakeHistoryTicketLocked();
        }();
        doc.HistoryFileWritten(ticket, folder + "/H0002-D20260101-T000100.bmp", true);
        after = devices.historyFiles();
    };
    doc.OpenHistoryDialog();
    EXPECT_EQ(devices.historyFolder, folder + "/");
    EXPECT_TRUE(before.exists);
    EXPECT_EQ(before.files.size(), 1u);
    EXPECT_EQ(before.newest, 1);
    EXPECT_EQ(after.files.size(), 2u);
    EXPECT_EQ(after.newest, 2);
}

}  // namespace
