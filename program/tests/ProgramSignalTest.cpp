// The program as the system runs it: its own process, ended by a signal as a
// session end, `kill` or a service stop ends it. Inside a network namespace
// of the test's own, so that the ports it opens meet nothing but the test.
// Then the program inside the test's process, running its loop, ended by
// Exit or a signal while its own help window or a message box is open, or
// its frame has gone.
#include "app/Help.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "platform/MessageBox.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/RunningProgram.h"
#include "program/tests/TestProgram.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kInputPort = 10183;

bool FileBelow(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == name)
            return true;
    return false;
}

}  // namespace

TEST(ProgramSignal, TermHupAndIntCloseTheProgramAsExitDoes)
{
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        shelltest::ShellEnvironment env;
        nettest::RunNamespaceTest([&] {
            nettest::Checks check;
            shelltest::RunningProgram program(env.Root() / "instance", "QY310");
            if (!check(program.WaitUntilListening(), "the program started"))
                return check.failures;
            // What the close writes is not there before it.
            check(!FileBelow(env.Root(), "OperationControl.sav"), "no operation settings saved before the close");
            kill(program.Pid(), signo);
            check(program.WaitForExit(), "the program ended");
            check(WIFEXITED(program.Status()), "exit code 0 after signal " + std::to_string(signo) + " (status " +
                                                   std::to_string(program.Status()) + ")");
            check.Equal(WEXITSTATUS(program.Status()), 0,
                        "exit code 0 after signal " + std::to_string(signo) + " (status " +
                            std::to_string(program.Status()) + ")");
            check(FileBelow(env.Root(), "OperationControl.sav"), "the operation settings were saved");
            return check.failures;
        });
    }
}

namespace {

// The program in this process with its loop, its signals taken over and
// help pages shown in its own window.
class ProgramExit : public ::testing::Test
{
protected:
    ProgramExit() { shelltest::QtApp(); }
    ~ProgramExit() override { program.reset(); }

    void Start()
    {
        // Operation control's profiles live below the transceiver list's
        // folder: here, not beside the test.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zelvar\\EchoSounder\\QY310\\1.0", 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string folder = (env.Root() / "program").string();
        RegSetValueEx(key, "TrListPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                      static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(key);
        auto options = shelltest::TestProgramOptions({"QY310"});
        options.exitOnSignals = true;
        options.openHelpExternally = [](const QUrl&) { return false; };
        program = shelltest::MakeProgram(std::move(options));
        ASSERT_TRUE(program->Start());
        frame = program->Frame();
        ASSERT_NE(frame, nullptr);
    }

    // Help as F1 in the layout dialog asks for it; the window it opened.
    QPointer<QTextBrowser> OpenHelp()
    {
        program->Application().GetHelp().ShowHelp(app::CHelp::kContextBase + 150, app::CHelp::HELP_CONTEXT);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "HelpWindow" && widget->isVisible())
                return qobject_cast<QTextBrowser*>(widget);
        return nullptr;
    }

    // The program's loop with `first` run inside it; the loop's exit code,
    // or -1 when it still ran after a minute.
    int RunLoop(const std::function<void()>& first)
    {
        QTimer::singleShot(0, qApp, first);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(60000);
        return program->Run();
    }

    shelltest::ShellEnvironment env;
    std::unique_ptr<app::CProgram> program;
    app::CMainFrame* frame = nullptr;
};

}  // namespace

// The ways the user or the system ends the program.
struct ExitWay
{
    const char* name;
    void (*exit)(app::CMainFrame& frame);
};
const ExitWay kExitWays[] = {
    {"ExitCommand", [](app::CMainFrame& frame) { frame.RunCommand(app::cmd::APP_EXIT); }},
    {"Sigterm", [](app::CMainFrame&) { std::raise(SIGTERM); }},
};

class ProgramExitWithHelp : public ProgramExit, public ::testing::WithParamInterface<ExitWay>
{};

// The help window is an outside window: neither Exit nor a signal waits for
// it, and it goes with the main frame.
TEST_P(ProgramExitWithHelp, EndsTheProgramAndClosesTheHelpWindow)
{
    Start();
    const QPointer<QTextBrowser> help = OpenHelp();
    ASSERT_TRUE(help) << "the help page shows in the program's own window";
    const fs::path saved = fs::path(program->Application().GetSerializePath()) / "OperationControl.sav";
    ASSERT_FALSE(fs::exists(saved)) << saved;
    EXPECT_EQ(RunLoop([this] { GetParam().exit(*frame); }), 0) << "the loop returned";
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(!help || !help->isVisible()) << "the help window closed with the main frame";
    program.reset();
    EXPECT_FALSE(help) << "the help window is gone with the program";
    EXPECT_TRUE(fs::exists(saved)) << "closed as Exit closes: the operation settings saved";
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExitWithHelp, ::testing::ValuesIn(kExitWays),
                         [](const ::testing::TestParamInfo<ExitWay>& info) { return std::string(info.param.name); });

// A signal that comes once the main frame has closed still ends the loop,
// though nothing is left to receive the exit message.
TEST_F(ProgramExit, SignalAfterTheFrameHasGoneEndsTheLoop)
{
    Start();
    frame->RunCommand(app::cmd::APP_EXIT);
    ASSERT_TRUE(shelltest::WaitFor([&] { return !frame->isVisible(); }));
    EXPECT_EQ(RunLoop([] { std::raise(SIGTERM); }), 0);
}

namespace {

// The boxes and dialogs shown while it lives, and the boxes shown without
// an owner window.
class ShownWindows : public QObject
{
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }

    std::vector<std::string> boxTexts;
    int ownerlessBoxes = 0;
    int dialogs = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(object)) {
            boxTexts.push_back(box->text().toStdString());
            if (!box->parentWidget())
                ++ownerlessBoxes;
        } else if (qobject_cast<QDialog*>(object)) {
            ++dialogs;
        }
        return false;
    }
};

}  // namespace

// A signal while a box waits for an answer: no one is there to give it, so
// the box closes with its escape answer and the program closes as Exit does.
// The desktop has another client focused: no window of the program is
// active, and still the box has an owner.
class ProgramSignalWithBox : public ProgramExit, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        Start();
        saved = fs::path(program->Application().GetSerializePath()) / "OperationControl.sav";
        ASSERT_FALSE(fs::exists(saved)) << saved;
    }

    // The program's loop with `ask` run inside it; the signal comes once
    // `ask` waits on its first box.
    int RunLoopWithSignal(const std::function<void()>& ask)
    {
        const int signo = GetParam();
        return RunLoop([ask, signo] {
            QApplication::setActiveWindow(nullptr);
            QTimer::singleShot(0, [signo] { std::raise(signo); });
            ask();
        });
    }

    fs::path saved;
    ShownWindows shown;
};

TEST_P(ProgramSignalWithBox, ClosesTheBoxWithItsEscapeAnswerAndOpensNoOther)
{
    int answer = 0;
    int later = 0;
    EXPECT_EQ(RunLoopWithSignal([&] {
                  answer = MessageBox(0, "Overwrite the layout?", "Layout", MB_YESNO | MB_ICONQUESTION);
                  later = MessageBox(0, "Asked while closing", "Layout", MB_OKCANCEL);
              }),
              0)
        << "the loop returned";
    EXPECT_EQ(answer, IDNO) << "the open box's escape answer";
    EXPECT_EQ(later, IDCANCEL) << "a box asked for while closing gets its escape answer";
    EXPECT_EQ(shown.boxTexts, std::vector<std::string>{"Overwrite the layout?"}) << "nothing opened while closing";
    EXPECT_EQ(shown.ownerlessBoxes, 0) << "the box opened on the main window";
    EXPECT_FALSE(frame->isVisible());
    program.reset();
    EXPECT_TRUE(fs::exists(saved)) << "closed as Exit closes: the operation settings saved";
}

// The installation's box about the missing transceiver list: once it has
// closed on the signal, the installation dialog does not open on a program
// that is closing.
TEST_P(ProgramSignalWithBox, OpensNoInstallationDialogAfterTheMissingListBox)
{
    EXPECT_EQ(RunLoopWithSignal([this] { frame->RunCommand(app::cmd::INSPECT_INSTALLATION); }), 0)
        << "the loop returned";
    ASSERT_EQ(shown.boxTexts.size(), 1u);
    EXPECT_NE(shown.boxTexts.front().find("Missing TrList.ini"), std::string::npos) << shown.boxTexts.front();
    EXPECT_EQ(shown.ownerlessBoxes, 0) << "the box opened on the main window";
    EXPECT_EQ(shown.dialogs, 0) << "no installation dialog opened";
    program.reset();
    EXPECT_TRUE(fs::exists(saved)) << "closed as Exit closes: the operation settings saved";
}

// A box asked for while a modal dialog is up opens on that dialog, the
// topmost modal window; the signal closes both.
TEST_P(ProgramSignalWithBox, OpensOnTheTopmostModalWindowAndClosesWithIt)
{
    QPointer<QDialog> dialog = new QDialog(frame);
    QWidget* owner = nullptr;
    int answer = 0;
    EXPECT_EQ(RunLoop([&] {
                  QTimer::singleShot(0, dialog, [&] {
                      // Another client takes the focus from the dialog.
                      QApplication::setActiveWindow(nullptr);
                      answer = MessageBox(0, "Overwrite the layout?", "Layout", MB_YESNO | MB_ICONQUESTION);
                      dialog->reject();
                  });
                  // The box's owner, read while it waits; then the signal.
                  QTimer::singleShot(0, [&] {
                      for (QWidget* widget : QApplication::topLevelWidgets())
                          if (widget->objectName() == "MessageBox" && widget->isVisible())
                              owner = widget->parentWidget();
                      std::raise(GetParam());
                  });
                  dialog->exec();
              }),
              0)
        << "the loop returned";
    EXPECT_EQ(owner, dialog.data()) << "the box opened on the modal dialog";
    EXPECT_EQ(answer, IDNO) << "the open box's escape answer";
    EXPECT_EQ(shown.boxTexts.size(), 1u);
    EXPECT_FALSE(frame->isVisible());
    program.reset();
    EXPECT_TRUE(fs::exists(saved)) << "closed as Exit closes: the operation settings saved";
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalWithBox, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

namespace {

// The posts of boxes that were folded into a shown one, from the event log.
std::size_t FoldedInLog(const fs::path& log)
{
    std::ifstream in(log);
    std::string line;
    std::size_t folded = 0;
    const std::string mark = "Message box asked for ";
    while (std::getline(in, line))
        if (auto at = line.find(mark); at != std::string::npos && line.find("Svp row") != std::string::npos)
            folded += std::stoul(line.substr(at + mark.size()));
    return folded;
}

std::vector<QMessageBox*> VisibleBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

std::size_t RefusalBoxesShown()
{
    std::size_t shown = 0;
    for (const auto& entry : MessageBoxRecord())
        shown += entry.text.find("Svp row") != std::string::npos ? 1 : 0;
    return shown;
}

// The real program with its Qt boxes; 10,000 profile rows, each too deep and
// each different, to its input port. One box at a time, never one inside
// another; every refused row is either the box shown or counted in the log;
// and the program ends on its exit request.
int RunRefusedRowFlood()
{
    constexpr int kRows = 10000;
    shelltest::CProgramChild child;
    nettest::Checks& check = child.check;
    const shelltest::ShellEnvironment& env = child.env;
    auto options = shelltest::TestProgramOptions({"QY310"});
    auto program = shelltest::MakeProgram(std::move(options));
    if (!check(program->Start(), "the program started"))
        return check.failures;

    std::atomic<bool> sent{false};
    std::thread sender([&] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kInputPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < kRows; ++i) {
            // In steps the port's reader keeps up with: none is lost to a
            // full receive buffer.
            if (i % 50 == 0)
                zv::test::WaitUntil([] { return nettest::WaitingOnUdpPort(kInputPort) == 0; });
            const std::string row = "SV,120000,1," + std::to_string(12001 + i) + ",1500";
            sendto(fd, row.data(), row.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        zv::test::WaitUntil([] { return nettest::WaitingOnUdpPort(kInputPort) == 0; });
        close(fd);
        sent = true;
    });

    std::size_t mostOpen = 0;
    std::size_t closed = 0;
    bool exitAsked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto boxes = VisibleBoxes();
        mostOpen = std::max(mostOpen, boxes.size());
        if (!sent || exitAsked)
            return;
        if (!boxes.empty()) {
            boxes.front()->button(QMessageBox::Ok)->click();
            ++closed;
            return;
        }
        // Every row refused is accounted for: the exit request.
        if (RefusalBoxesShown() + FoldedInLog(env.Root() / "events.log") == kRows) {
            exitAsked = true;
            program->Frame()->RunCommand(app::cmd::APP_EXIT);
        }
    });
    watch.start(1);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(120000);
    const int code = program->Run();
    watch.stop();
    sender.join();

    check.Equal(mostOpen, 1u, "one box open at a time, not " + std::to_string(mostOpen));
    const std::size_t shown = RefusalBoxesShown();
    check.AtLeast(shown, 1u, "the refusals shown in one box and one waiting, not " + std::to_string(shown));
    check.AtMost(shown, 2u, "the refusals shown in one box and one waiting, not " + std::to_string(shown));
    check.Equal(closed, shown, "each box shown was closed by the test");
    check.Equal(shown + FoldedInLog(env.Root() / "events.log"), static_cast<std::size_t>(kRows),
                "every refused row shown or counted");
    check.Equal(code, 0, "the program ended on its exit request (loop code " + std::to_string(code) + ")");
    return check.failures;
}

}  // namespace

TEST(ProgramBoxes, RefusedRowFloodOpensNoBoxInsideAnother)
{
    nettest::RunNamespaceTest(RunRefusedRowFlood);
}
