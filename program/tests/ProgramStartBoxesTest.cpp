// The boxes the program shows at the very start, before its window, about a
// settings store it cannot use: its folder read-only ("Settings cannot be
// saved ...") or the store damaged ("The settings file cannot be read ...
// renamed ..."). While one is open, a signal or the exit request ends the
// program with exit code 0 and nothing written: the user's settings are
// left as they were, the damaged store renamed and kept, and its empty
// successor as the box found it. A second start meanwhile hands its file to
// the waiting program, which replays it once its box is answered.
//
// Each run in a network namespace of its own; the read-only folder is a
// read-only bind mount in a mount namespace of its own as well (as root).
#include "sounder/OperationControl.h"

#include "app/tests/ShellTestSupport.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "platform/Registry.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/RunningProgram.h"
#include "sim/recgen/RecordingGenerator.h"
#include "testsupport/NetNamespace.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/mount.h>
#include <tuple>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

using nettest::Checks;

enum class Store {
    ReadOnly,  // its folder mounted read-only
    Damaged,   // a file that is not a settings store
};

// The store, and the signal that comes while its box is open (0: the exit
// request on the instance socket).
using Case = std::tuple<Store, int>;

// What the box says, as the event log has it the moment before it opens.
const char* BoxText(Store store)
{
    return store == Store::ReadOnly ? "Settings cannot be saved: " : "The settings file cannot be read: ";
}

// A file's bytes and the time it was last written.
struct FileState
{
    std::string bytes;
    fs::file_time_type written;
    bool operator==(const FileState&) const = default;
};

// Every file below the folders, by path.
std::map<fs::path, FileState> Files(const std::vector<fs::path>& folders)
{
    std::map<fs::path, FileState> files;
    for (const fs::path& folder : folders)
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path()] = {{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                                       entry.last_write_time()};
            }
    return files;
}

// A folder read-only for the life of the object, seen so by this process
// and its children alone.
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const fs::path& folder) : m_folder(folder)
    {
        m_mounted = mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        m_mounted =
            m_mounted && mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyMount() { umount2(m_folder.c_str(), MNT_DETACH); }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

// A value of the user's that differs from its default: a close that wrote
// defaults over the settings would change it.
bool SetUsersSequence(DWORD sequence)
{
    CRegistrySupport reg;
    if (!reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"))
        return false;
    const bool set = reg.SetDword(CRegistrySupport::UserRootKey(), "OperationControl\\Normal", "iSequence", sequence);
    reg.CloseRootKeys();
    return set;
}

// The socket's name is there from its bind on, a moment before the program
// listens on it: a connection refused meanwhile is made again.
bool SendExitRequest(const fs::path& socket)
{
    return zv::test::WaitUntil([&] {
        return app::CSingleInstance::SendToRunning(QString::fromStdString(socket.string()), app::kExitMessageName);
    });
}

int RunBoxCase(Store store, int signo)
{
    QtApp();
    ShellEnvironment env;
    Checks check;
    const fs::path socket = env.Root() / "instance";
    const fs::path userHive = RegistryHivePath(HKEY_CURRENT_USER);
    const fs::path settingsFolder = userHive.parent_path();

    // The user's settings, as a run of the program leaves them.
    check(SetUsersSequence(7), "the user's sequence number set");
    RegistryCloseHives();
    {
        RunningProgram first(socket, "QY310");
        check(first.WaitUntilListening(), "the first run listens");
        check(SendExitRequest(socket), "the first run asked to end");
        check(first.WaitForExit() && first.EndedWithZero(), "the first run ended with exit code 0");
    }
    fs::remove(socket);

    std::optional<ReadOnlyMount> readOnly;
    if (store == Store::ReadOnly) {
        readOnly.emplace(settingsFolder);
        if (!check(readOnly->Mounted(), "the settings folder mounted read-only"))
            return check.failures;
    } else {
        std::ofstream(userHive, std::ios::binary | std::ios::trunc) << "a settings file that is no longer one\n";
    }
    const std::vector<fs::path> folders{settingsFolder, env.DataRoot()};
    auto before = Files(folders);
    check(std::any_of(before.begin(), before.end(),
                      [](const auto& file) { return file.first.filename() == "OperationControl.sav"; }),
          "the first run saved the operation settings");

    RunningProgram program(socket, "QY310");
    const bool boxOpen = zv::test::WaitUntil(
        [&] { return env.EventLog().find(BoxText(store)) != std::string::npos || program.Exited(); });
    if (!check(boxOpen && !program.Exited(), "the box opened"))
        return check.failures;
    if (signo != 0)
        kill(program.Pid(), signo);
    else
        check(fs::exists(socket) && SendExitRequest(socket), "the exit request sent while the box is open");
    check(program.WaitForExit(), "the program ended");
    check(program.EndedWithZero(), "exit code 0 (status " + std::to_string(program.Status()) + ")");

    auto after = Files(folders);
    if (store == Store::Damaged) {
        // Renamed and kept as it was; in its place the new, empty store,
        // whole and without a key.
        const auto kept = std::find_if(after.begin(), after.end(), [&](const auto& file) {
            return file.first.filename().string().starts_with(userHive.filename().string() + ".damaged-");
        });
        if (check(kept != after.end(), "the damaged store renamed and kept")) {
            check(kept->second.bytes == before.at(userHive).bytes, "the damaged store's bytes kept");
            after.erase(kept);
        }
        check(after.erase(userHive) == 1, "a new store in its place");
        for (const char* side : {"-wal", "-shm"})
            check(!fs::exists(userHive.string() + side), std::string("no ") + side + " file left beside it");
        RegistryResetStore();
        HKEY key = nullptr;
        check.Equal(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND,
                    "nothing written into the new store");
        RegistryResetStore();
        before.erase(userHive);
    }
    for (const auto& [path, state] : before) {
        const auto found = after.find(path);
        check(found != after.end() && found->second == state, "unchanged: " + path.string());
    }
    for (const auto& [path, state] : after)
        check(before.contains(path), "nothing new: " + path.string());
    return check.failures;
}

class InputEdges : public ::testing::TestWithParam<Case>
{};

}  // namespace

TEST_P(InputEdges, ABoxOfStartUpEndsOnTheSignalOrTheExitRequestWithNothingWritten)
{
    const auto [store, signo] = GetParam();
    nettest::RunNamespaceTest([store, signo] { return RunBoxCase(store, signo); },
                              nettest::Namespaces::NetworkAndMounts);
}

INSTANTIATE_TEST_SUITE_P(
    StartBoxes, InputEdges,
    ::testing::Combine(::testing::Values(Store::ReadOnly, Store::Damaged), ::testing::Values(SIGTERM, 0)),
    [](const ::testing::TestParamInfo<Case>& info) {
        return std::string(std::get<Store>(info.param) == Store::ReadOnly ? "ReadOnly" : "Damaged") + "SettingsBoxOn" +
               (std::get<int>(info.param) == SIGTERM ? "Sigterm" : "ExitRequest");
    });

namespace {

// The program in this process, its store damaged: while its box is open, a
// second start of the real program with a recording hands the file over and
// ends; the box answered, the program replays that recording.
int RunSecondStart()
{
    CProgramChild child;
    Checks& check = child.check;
    const fs::path socket = child.env.Root() / "instance";
    ScopedEnv socketName("ZELVAR_INSTANCE_SOCKET", socket.c_str());
    std::ofstream(RegistryHivePath(HKEY_CURRENT_USER), std::ios::trunc) << "a settings file that is no longer one\n";
    RegistryResetStore();

    zv::recgen::SRecGenScene scene;
    std::string error;
    for (const char* setting : {"pings=3", "channels=38", "samples=100"})
        check(zv::recgen::ApplySetting(scene, setting, &error), error);
    const fs::path recording = child.env.Root() / "survey 2.raw";
    check(zv::recgen::CRecordingGenerator(scene).Write(recording.string(), nullptr, &error), error);

    // The second start, once the box is up; the box answered once it has
    // ended (or, when it does not hand over, once it has been given up on).
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    bool started = false;
    int secondCode = -1;
    QTimer hand;
    hand.setInterval(20);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || secondCode >= 0)
            return;
        if (!started) {
            started = true;
            second.start(QString(ZELVAR_PROGRAM_DIR) + "/QY310", {QString::fromStdString(recording.string())});
        } else if (second.state() == QProcess::NotRunning) {
            secondCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : 128;
            box->button(QMessageBox::Ok)->click();
        }
    });
    hand.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { second.kill(); });
    guard.start(30000);

    auto options = TestProgramOptions({"QY310"});
    options.singleInstance = true;
    auto program = child.Start(std::move(options), "the program started once its box was answered");
    hand.stop();
    check.Equal(secondCode, 0, "the second start handed its file over and ended");
    if (!program)
        return check.failures;

    COperationControl& operation = program->Operation();
    const bool replaying = WaitFor(
        [&] {
            const CReplayFileList* files = operation.GetReplayFileList();
            return operation.GetEchoSounder() && files && files->GetFiles() == std::vector{recording.string()};
        },
        30000);
    check(replaying, "the program replays the file of the second start");
    child.Stop(*program);
    return check.failures;
}

}  // namespace

TEST(InputEdgesStartBoxes, ASecondStartHandsItsFileToTheProgramWaitingInABox)
{
    nettest::RunNamespaceTest(RunSecondStart);
}
