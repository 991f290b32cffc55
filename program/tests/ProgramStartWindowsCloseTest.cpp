// The program starts its sounder on a unit the operator installed with
// "Transceiver..." and which then went quiet (or which runs older software
// than the folder holds): the start waits in the unit's window, and with it
// every command behind the start, stop and exit among them. A signal or the
// exit request of a later start still closes the program as Exit does: the
// window ends with its own Cancel (or No) and opens no more, the loop ends
// with exit code 0, and the operation settings are saved. Each run inside a
// network namespace of its own, the simulated unit on loopback.
#include "sim/hxu/HxuSimulator.h"
#include "sim/nvu/NvuSimulator.h"
#include "sim/qy42/QY42Simulator.h"
#include "sounder/OperationControl.h"
#include "transceivers/ui/HXUNoContactDialog.h"
#include "transceivers/ui/HXUReprogramDialog.h"
#include "transceivers/ui/SearchNVU.h"

#include "app/ui/SingleInstance.h"
#include "base/AppIds.h"
#include "platform/Registry.h"
#include "program/tests/UserRoad.h"
#include "testsupport/NetNamespace.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

using nettest::Checks;

enum class Unit {
    WideBand,     // its search on QYNVU
    QY42,         // its search on QY310
    HxuSilent,    // "HXU Transceiver Not Found"
    HxuSoftware,  // "HXU Transceiver Software Mismatch"
};

struct Row
{
    const char* name;
    Unit unit;
    int signo;  // 0: the exit request on the instance socket
};

const Row kRows[] = {
    {"WideBandUnitSearchOnSigterm", Unit::WideBand, SIGTERM},
    {"WideBandUnitSearchOnExitRequest", Unit::WideBand, 0},
    {"QY42UnitSearchOnSighup", Unit::QY42, SIGHUP},
    {"QY42UnitSearchOnExitRequest", Unit::QY42, 0},
    {"HxuNoContactOnSigint", Unit::HxuSilent, SIGINT},
    {"HxuNoContactOnExitRequest", Unit::HxuSilent, 0},
    {"HxuSoftwareQuestionOnSigterm", Unit::HxuSoftware, SIGTERM},
};

// A value the settings file holds only once the close has saved it: read
// from the registry at the start, written to the file at the end.
constexpr DWORD kSequence = 7;
constexpr std::size_t kRecordSize = 1304;
constexpr std::size_t kSequenceOffset = 32;

bool IsTheRowsWindow(Unit unit, QWidget* w)
{
    switch (unit) {
    case Unit::WideBand:
    case Unit::QY42: {
        auto* search = qobject_cast<CSearchNVU*>(w);
        return search && search->IsAnimating();
    }
    case Unit::HxuSilent:
        return qobject_cast<CHXUNoContactDialog*>(w) != nullptr;
    case Unit::HxuSoftware:
        return qobject_cast<CHXUReprogramDialog*>(w) != nullptr;
    }
    return false;
}

bool SetSequenceInTheRegistry(const char* model)
{
    const std::string path = std::string("Software\\Zelvar\\EchoSounder\\") + model + "\\1.0\\OperationControl\\Normal";
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const DWORD value = kSequence;
    const bool set = RegSetValueEx(key, "iSequence", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                   sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

int RunRow(const Row& row)
{
    CRoad road;
    Checks& check = road.check;
    const char* model = row.unit == Unit::WideBand ? "QYNVU" : "QY310";
    const UnitTimings timings = NetworkUnitTimings();

    // The unit as the README starts it, and how it goes quiet.
    std::function<void()> quieten;
    CHxuSimulator* hxu = nullptr;
    switch (row.unit) {
    case Unit::WideBand:
        if (auto* sim = road.StartSimulator<CNvuSimulator>(ReadmeNvuUnit(), "wide-band unit simulator"))
            quieten = [sim] { sim->Stop(); };
        break;
    case Unit::QY42:
        if (auto* sim = road.StartSimulator<CQY42Simulator>(RoadUnit<CQY42Simulator>(), "QY42 simulator")) {
            quieten = [sim] { sim->Stop(); };
            ImportQY42Channel(road);
        }
        break;
    case Unit::HxuSilent:
        if ((hxu = road.StartSimulator<CHxuSimulator>(ReadmeHxuUnit(), "HXU simulator")))
            quieten = [hxu] { hxu->Stop(); };
        break;
    case Unit::HxuSoftware: {
        CHxuSimulator::Settings settings = ReadmeHxuUnit();
        settings.version = "1.00";
        if ((hxu = road.StartSimulator<CHxuSimulator>(settings, "HXU simulator")))
            quieten = [] {};
        break;
    }
    }
    if (!quieten)
        return check.failures;

    // The operator's road: installed from the menu, pinging, stopped.
    fs::path stateFile;
    {
        auto program = road.StartProgram(model, timings);
        if (!program)
            return check.failures;
        const int lines = CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine);
        check(lines > 0, "the unit's lines listed: " + std::to_string(lines));
        if (!check(PingingSounder(*program, 3) != nullptr, "the unit installed pings"))
            return check.failures;
        stateFile = program->Operation().GetStateFileName();
        road.Stop(*program);
    }
    quieten();
    const fs::path software = road.env.Root() / "unit-software";
    if (row.unit == Unit::HxuSoftware) {
        fs::create_directories(software);
        std::ofstream(software / "HXUProg.hex") << "VERSION=2.00\n:00000001FF\n";
    }
    const std::string unitSoftware = hxu ? hxu->GetSoftware() : std::string();
    std::error_code ec;
    fs::remove(stateFile, ec);
    check(SetSequenceInTheRegistry(model), "the sequence number set in the registry");

    // The start again, the unit's window, and the ending.
    const fs::path socket = road.env.Root() / "instance";
    ScopedEnv socketName("ZELVAR_INSTANCE_SOCKET", socket.c_str());
    auto options = TestProgramOptions({model});
    options.unitTimings = timings;
    // Stopped, the HXU unit is silent for certain: its answer's wait may
    // end soon. One that answers is awaited as long as the product waits.
    if (row.unit == Unit::HxuSilent)
        options.unitTimings.hxuAnswerWaitMs = 500;
    options.exitOnSignals = true;
    options.singleInstance = true;
    if (row.unit == Unit::HxuSoftware)
        options.unitSoftwareFolder = software.string() + "/";
    auto program = road.Start(std::move(options), "started again");
    if (!program)
        return check.failures;

    int shown = 0;
    std::thread requester;
    QTimer hand;
    hand.setInterval(20);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !IsTheRowsWindow(row.unit, w) || w->property("seen").toBool())
            return;
        w->setProperty("seen", true);
        if (++shown > 1)
            return;
        if (row.signo != 0)
            std::raise(row.signo);
        else
            requester = std::thread([name = QString::fromStdString(socket.string())] {
                app::CSingleInstance::SendToRunning(name, app::kExitMessageName);
            });
    });
    hand.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(60000);
    const int code = program->Run();
    hand.stop();
    if (requester.joinable())
        requester.join();

    check.Equal(shown, 1, "the unit's window shown once, then closed for good: " + std::to_string(shown));
    check.Equal(code, 0, "exit code 0 (-1: still running after a minute): " + std::to_string(code));
    check(!program->Frame()->isVisible(), "the main frame closed");
    program.reset();
    if (row.unit == Unit::HxuSoftware)
        check.Equal(hxu->GetSoftware(), unitSoftware, "the question answered No: the unit keeps its software");

    std::ifstream in(stateFile, std::ios::binary);
    const std::vector<char> record{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (check.Equal(record.size(), kRecordSize, "the operation settings saved in " + stateFile.string())) {
        DWORD sequence = 0;
        std::memcpy(&sequence, record.data() + kSequenceOffset, sizeof sequence);
        check.Equal(sequence, kSequence, "the settings in force saved");
    }
    return check.failures;
}

class LastEdges : public ::testing::TestWithParam<Row>
{};

}  // namespace

TEST_P(LastEdges, AProgramWaitingForItsUnitClosesAsExitDoes)
{
    const Row row = GetParam();
    nettest::RunNamespaceTest([row] { return RunRow(row); });
}

INSTANTIATE_TEST_SUITE_P(StartWindows, LastEdges, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
