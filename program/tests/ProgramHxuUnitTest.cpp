// The program started as each model that may run an HXU unit, with an
// installed one, the simulated unit, inside a network namespace of the
// test's own (the sounder's trigger broadcast stays there): the unit answers
// the start-up talk, pings through the engine on every mode set, and its
// two channels find the bottom the unit put in the samples; its debug
// dialog and alarm commands reach it through the menus.
#include "sim/hxu/HxuSimulator.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"
#include "transceivers/HXU.h"
#include "transceivers/TransceiverInstallation.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "platform/MessageBox.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestProgram.h"
#include "testsupport/NetNamespace.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace shelltest;

namespace {

using nettest::Checks;

constexpr std::uint32_t kHxuAddress = 0x7F000002;  // 127.0.0.2
constexpr const char* kName = "HXU-H 17";

CTrList HxuChannelEntry(int channel, int kHz)
{
    CTrList e;
    e.transceiverId = kName;
    e.channelNo = channel;
    e.type = TransceiverType::HXU;
    e.unitAddress = kHxuAddress;
    e.frequencyKHz = kHz;
    e.frequency = kHz * 1000.0;
    e.txPower = 1000.0;
    e.minMedMaxTxPower = "100 500 1000";
    e.sampleInterval = "0.0001";
    e.minMedMaxPulseLength = "0.000256 0.000512 0.001024 0.002048 0.004096";
    e.gain = "26";
    const std::string description = "T" + std::to_string(kHz) + " " + std::to_string(kHz) + " kHz";
    e.FormatDescription(&description, TransceiverType::HXU);
    return e;
}

void InstallHxuUnit(const std::string& model)
{
    CRegistrySupport reg;
    if (!reg.OpenRootKeys("Zelvar\\EchoSounder\\" + model + "\\1.0\\"))
        return;
    CTransceiverInstallation installation;
    installation.Initialize();
    HKEY key = installation.OpenChannelsKey();
    installation.WriteChannelEntry(HxuChannelEntry(1, 38), key);
    installation.WriteChannelEntry(HxuChannelEntry(2, 120), key);
    reg.CloseKey(key);
    reg.CloseRootKeys();
}

// The unit simulated at its address with its name (and `more`), installed
// for `model`; null when the simulator could not start.
CHxuSimulator* StartHxuUnit(CProgramChild& child, const std::string& model,
                            const std::function<void(CHxuSimulator::Settings&)>& more = {})
{
    child.RouteBroadcasts();
    CHxuSimulator::Settings settings;
    settings.address = kHxuAddress;
    settings.identity = kName;
    if (more)
        more(settings);
    CHxuSimulator* unit = child.StartSimulator<CHxuSimulator>(settings, "HXU simulator on 127.0.0.2");
    if (unit)
        InstallHxuUnit(model);
    return unit;
}

// The program as `model`, starting the unit without a pause.
app::CProgram::Options HxuOptions(const std::string& model)
{
    auto options = TestProgramOptions({model});
    options.unitTimings.hxuStartPauseMs = 0;
    return options;
}

int RunHxu(const std::string& model)
{
    CProgramChild child;
    Checks& check = child.check;
    CHxuSimulator* unit = StartHxuUnit(child, model);
    if (!unit)
        return check.failures;
    CHxuSimulator& sim = *unit;

    auto program = child.Start(HxuOptions(model));
    if (!program)
        return check.failures;
    CEchoSounder* sounder = child.WaitForPings(*program, 50, "50 pings through the engine", 60000);
    if (!check(sounder != nullptr, "a running sounder"))
        return check.failures;
    CHXU* hxu = sounder->GetTransceiverCount() == 1 ? dynamic_cast<CHXU*>(sounder->GetTransceiver(0)) : nullptr;
    if (!check(hxu != nullptr, "the HXU unit in the sounder"))
        return check.failures;
    check.Equal(sim.GetVersionQueries(), 1u, "one start-up talk");
    check.Equal(sim.GetConnects(), 1u, "one start-up talk");
    check.Equal(hxu->GetChannelCount(), 2, "two channels");
    check.AtLeast(hxu->GetPingsCompleted(), 50u, "a mode set and a whole ping each time");
    check.AtLeast(sim.GetModeSets(), 50u, "a mode set and a whole ping each time");
    for (int slot = 0; slot < 2; ++slot) {
        CChannel* channel = hxu->GetSlotChannel(slot);
        if (check(channel != nullptr, "channel " + std::to_string(slot)))
            child.CheckBottom(
                *channel, [&](double distance) { return sim.BottomSample(0.0001) * distance; },
                "channel " + std::to_string(slot));
    }
    // "Debug HXU..." reaches the unit through the menu, and its "Alarm On"
    // button, posted to the main window, reaches the unit itself.
    app::CMainFrame* frame = program->Frame();
    check(frame->QueryCommand(app::cmd::DEBUG_HXU).enabled, "Debug HXU... offered while the unit runs");
    bool dialogShown = false;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != "CHXUDialog")
                continue;
            dialogShown = true;
            if (auto* on = dialog->findChild<QPushButton*>("alarmOn"))
                on->click();
            dialog->reject();
        }
    });
    operatorHand.start();
    frame->RunCommand(app::cmd::DEBUG_HXU);
    operatorHand.stop();
    check(dialogShown, "the debug dialog was shown");
    check(WaitFor([&] { return sim.GetAlarm() == 1; }, 5000), "Alarm On reached the unit");
    frame->RunCommand(app::cmd::HXU_ALARM_OFF);
    check(WaitFor([&] { return sim.GetAlarm() == 0; }, 5000), "alarm off reached the unit");

    child.Stop(*program);
    check(WaitFor([&] { return sim.GetDisconnects() == 1; }, 5000), "the unit was told goodbye");
    return check.failures;
}

// The unit reports a fatal error while the sounder pings: the sounder
// stops, even while the operator has not closed the box yet, the unit's
// text is shown once, on the user-interface thread, and the unit is told
// goodbye.
int RunHxuFatal()
{
    CProgramChild child;
    Checks& check = child.check;
    CHxuSimulator* unit =
        StartHxuUnit(child, "QY310", [](CHxuSimulator::Settings& settings) { settings.fatalText = "DSP watchdog 7"; });
    if (!unit)
        return check.failures;
    CHxuSimulator& sim = *unit;

    auto program = MakeProgram(HxuOptions("QY310"));
    const std::thread::id ui = std::this_thread::get_id();
    std::mutex lock;
    std::vector<MessageBoxEntry> shown;
    bool offUi = false;
    bool stoppedBehindBox = false;
    COperationControl& operation = program->Operation();
    // The operator leaves the unit's box open: the sounder stops behind it.
    SetMessageBoxPresenter([&](HWND, const std::string& text, const std::string& caption, UINT flags) {
        {
            std::lock_guard<std::mutex> guard(lock);
            shown.push_back({caption, text, flags, IDOK});
            offUi = offUi || std::this_thread::get_id() != ui;
        }
        if (text.find("DSP watchdog 7") != std::string::npos)
            stoppedBehindBox =
                WaitFor([&] { return operation.GetEchoSounder() == nullptr && !operation.IsBusy(); }, 20000);
        return IDOK;
    });
    if (!check(program->Start(), "program started"))
        return check.failures;
    CEchoSounder* sounder = nullptr;
    if (!check(child.AwaitPings(*program, 5, sounder, 60000), "pinging before the fault"))
        return check.failures;

    sim.SetFault(CHxuSimulator::Fault::Fatal);
    check(WaitFor([&] { return operation.GetEchoSounder() == nullptr && !operation.IsBusy(); }, 20000),
          "the sounder stopped on the unit's error");
    check(WaitFor([&] { return sim.GetDisconnects() == 1; }, 5000), "the unit was told goodbye");
    std::lock_guard<std::mutex> guard(lock);
    check(stoppedBehindBox, "the sounder stopped while the box was open");
    check(!offUi, "every box on the user-interface thread");
    int fatalBoxes = 0;
    for (const MessageBoxEntry& e : shown)
        if (e.caption == "Error from HXU Transceiver" && e.text.find("DSP watchdog 7") != std::string::npos)
            ++fatalBoxes;
    check.Equal(fatalBoxes, 1, "the unit's error shown once, not " + std::to_string(fatalBoxes) + " times");
    SetMessageBoxPresenter({});
    return check.failures;
}

// The unit does not answer the start-up talk: the operator is asked on the
// user-interface thread, "Retry" asks the unit again and "Cancel" leaves
// the program without a sounder; once the unit answers, a restart pings.
int RunHxuNoContact()
{
    CProgramChild child;
    Checks& check = child.check;
    CHxuSimulator* unit = StartHxuUnit(child, "QY310");
    if (!unit)
        return check.failures;
    CHxuSimulator& sim = *unit;
    sim.SetFault(CHxuSimulator::Fault::Silent);

    auto options = HxuOptions("QY310");
    options.unitTimings.hxuAnswerWaitMs = 200;
    auto program = MakeProgram(std::move(options));
    COperationControl& operation = program->Operation();
    // Retry first, then Cancel.
    int asked = 0;
    std::string shownName;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != "CHXUNoContactDialog")
                continue;
            if (auto* name = dialog->findChild<QLabel*>("transceiverName"))
                shownName = name->text().toStdString();
            if (auto* button = dialog->findChild<QPushButton*>(++asked == 1 ? "retry" : "cancel"))
                button->click();
        }
    });
    answer.start();
    if (!check(program->Start(), "program started"))
        return check.failures;
    check(WaitFor([&] { return asked == 2 && !operation.IsBusy(); }, 20000),
          "asked twice, not " + std::to_string(asked));
    check.Equal(shownName, kName, "the dialog names the unit: " + shownName);
    check.Equal(sim.GetVersionQueries(), 2u, "asked the unit again on Retry");
    check.Equal(operation.GetEchoSounder(), nullptr, "no sounder without the unit");

    sim.SetFault(CHxuSimulator::Fault::None);
    program->Application().Operation().PostRestart();
    child.WaitForPings(*program, 5, "pinging once the unit answers", 60000);
    check.Equal(asked, 2, "no question when the unit answers");
    answer.stop();
    return check.failures;
}

TEST(ProgramHxuUnit, PingsAsQY310AndFindsTheBottomOnEveryChannel)
{
    nettest::RunNamespaceTest([] { return RunHxu("QY310"); });
}

TEST(ProgramHxuUnit, PingsAsQY210)
{
    nettest::RunNamespaceTest([] { return RunHxu("QY210"); });
}

TEST(ProgramHxuUnit, NoContactAsksRetryOrCancel)
{
    nettest::RunNamespaceTest([] { return RunHxuNoContact(); });
}

TEST(ProgramHxuUnit, AFatalErrorFromTheUnitStopsTheSounderWithItsBox)
{
    nettest::RunNamespaceTest([] { return RunHxuFatal(); });
}

}  // namespace
