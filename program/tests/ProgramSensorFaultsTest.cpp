// The serial sensors of a live sounder as lines at sea treat them: each line
// a socat pair of pseudo-terminals with a simulated sensor at its far end.
// Heading and outside depth sentences go into the raw file while recording;
// the depth telegrams navigation sends back read, in the simulator's own
// decoder, as the channel's depth, whatever their type; a silent position
// line raises "No valid positions"; garbage, NUL bytes, an over-long line,
// half sentences and a flood neither stop the pings nor keep the next whole
// sentence from being decoded; and an open port dialog holds no ping up.
// A port chosen in its dialog by hand reads, and is free again for the next
// choice and for anyone once the program lets it go.
// On a trawl model the trawl system's readings travel with each ping of the
// unit, in its status words. The simulated unit answers in a network
// namespace of the test's own.
#include "recording/tests/StoreFixture.h"
#include "sim/qy42/QY42Simulator.h"
#include "sim/sensors/SensorSimulator.h"
#include "sounder/OperationControl.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "engine/Channel.h"
#include "platform/NumberText.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestLiveSounder.h"
#include "program/tests/TestProgram.h"
#include "sensors/GeographicInfo.h"
#include "sensors/GyroCompass.h"
#include "sensors/Navigation.h"
#include "sensors/NmeaDepth.h"
#include "sensors/Trawl.h"
#include "serialcom/device/DepthTelegram.h"
#include "sim/sensors/SensorSentences.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/PtyPair.h"
#include "testsupport/qy42/QY42LinkFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

using nettest::Checks;
using zv::sim::CSensorSimulator;

// A simulated sensor on its end of a line until it goes, five rounds of its
// sentences a second.
class CSimRun : public CSimulatedSensor
{
public:
    CSimRun(const CSocatLine& line, std::vector<std::string> kinds, CSensorSimulator::Mode mode,
            const zv::sim::SSensorScene& scene = {}, unsigned baud = 9600)
        : CSimulatedSensor(Settings(line, std::move(kinds), mode, scene, baud))
    {}

private:
    static CSensorSimulator::Settings Settings(const CSocatLine& line, std::vector<std::string> kinds,
                                               CSensorSimulator::Mode mode, const zv::sim::SSensorScene& scene,
                                               unsigned baud)
    {
        CSensorSimulator::Settings s;
        s.port = line.SimEnd();
        s.kinds = std::move(kinds);
        s.mode = mode;
        s.rateHz = 5.0;
        s.baud = baud;
        s.scene = scene;
        return s;
    }
};

// What the steps of the run share: the program with its sounder, the
// navigation on its line and the simulator at the line's far end.
struct SFaultRun
{
    Checks& check;
    app::CProgram& program;
    CEchoSounder& sounder;
    CNavigation& navigation;
    app::CStatus& status;
    const CSocatLine& navigationLine;
    std::unique_ptr<CSimRun> navigationSim;

    // Pings go on: a few more than when asked.
    void PingsGoOn(const std::string& what)
    {
        const auto from = sounder.GetPingCount();
        check(WaitFor([&] { return sounder.GetPingCount() >= from + 3; }, 20000), "pings go on " + what);
    }
};

void DepthTelegramsAreTheChannelsDepth(SFaultRun& run, CNavigation::Settings& n)
{
    Checks& check = run.check;
    // Each depth telegram type, read by the simulator, is the channel's depth
    // (by channel, the first channel's is a "DB" telegram).
    for (int type = 0; type <= static_cast<int>(kDepthTelegramPSDF); ++type) {
        n.DepthTelegram = static_cast<DWORD>(type);
        run.navigation.StoreSettings(n);
        const int reads = type == kDepthTelegramByChannel ? static_cast<int>(kDepthTelegramDB) : type;
        zv::sim::SDepthTelegram got;
        check(WaitFor(
                  [&] {
                      const auto telegrams = run.navigationSim->Telegrams();
                      const auto it = std::find_if(telegrams.rbegin(), telegrams.rend(),
                                                   [&](const auto& t) { return t.type == reads; });
                      if (it == telegrams.rend())
                          return false;
                      got = *it;
                      return true;
                  },
                  20000),
              "a telegram of type " + std::to_string(type));
        double depth = 0.0;
        check(run.program.ChannelLinks().GetChannelDepth(0, depth), "the channel has a depth");
        check(depth > 1.0, "the channel has a depth");
        const double read = type == kDepthTelegramDPT ? got.depth + got.offset : got.depth;
        check.Near(read, depth, 0.1,
                   "type " + std::to_string(type) + " reads " + std::to_string(read) + " m, the channel's depth is " +
                       std::to_string(depth) + " m");
    }
}

// The scene the sensors sent.
zv::sim::SSensorScene RecordHeadingAndOutsideDepth(SFaultRun& run, const CSocatLine& headingLine,
                                                   const CSocatLine& depthLine, const fs::path& folder)
{
    Checks& check = run.check;
    // Recording: heading and outside depth sentences go into the raw file.
    const auto lineCounter = [&] { return LineCounter(run.status); };
    PostMessage(run.program.Frame()->GetSafeHwnd(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    check(WaitFor([&] { return lineCounter() == "L0000 on"; }), "recording: " + lineCounter());
    zv::sim::SSensorScene scene;
    scene.heading = 211.5;
    scene.depth = 63.25;
    {
        CSimRun headingSim(headingLine, {"HDT"}, CSensorSimulator::Mode::Rate, scene);
        CSimRun depthSim(depthLine, {"DPT"}, CSensorSimulator::Mode::Rate, scene);
        const std::size_t headings = run.program.GeographicInfo().HeadingCount();
        check(WaitFor([&] { return run.program.GeographicInfo().HeadingCount() >= headings + 3; }, 20000),
              "headings in the history");
        run.PingsGoOn("while recording");
    }
    PostMessage(run.program.Frame()->GetSafeHwnd(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    check(WaitFor([&] { return lineCounter() == "L0001 off"; }), "recording stopped: " + lineCounter());
    const auto files = zv::recording::test::FilesWith(folder, ".raw");
    if (check.Equal(files.size(), 1u, "one raw file")) {
        const auto rb = zv::recording::test::ReadBack(files[0]);
        const auto has = [&](const std::string& sentence) {
            return std::any_of(rb.sentences.begin(), rb.sentences.end(),
                               [&](const std::string& s) { return s.rfind(sentence, 0) == 0; });
        };
        check(has(*zv::sim::EncodeSentence("HDT", scene)), "the heading sentence recorded");
        check(has(*zv::sim::EncodeSentence("DPT", scene)), "the outside depth sentence recorded");
    }
    return scene;
}

void NoPositionsIsAStatusNotAnAlarm(SFaultRun& run)
{
    Checks& check = run.check;
    // No position for long: the status message, since navigation expects
    // them; it is no alarm.
    check(WaitFor(
              [&] {
                  const auto& q = run.status.StatusQueue();
                  return run.status.CurrentStatusText() == "No valid positions" ||
                         std::find(q.begin(), q.end(), app::ids::NO_VALID_POSITIONS) != q.end();
              },
              30000),
          "\"No valid positions\" after silence: " + run.status.CurrentStatusText());
    {
        const auto& q = run.status.AlarmQueue();
        check.Equal(std::find(q.begin(), q.end(), app::ids::NO_VALID_POSITIONS), q.end(), "no alarm for positions");
    }
}

void ABrokenLineGivesThePositionAgain(SFaultRun& run, zv::sim::SSensorScene scene)
{
    Checks& check = run.check;
    // A broken line: the next whole sentence gives the position, and the
    // pings go on meanwhile.
    struct Fault
    {
        CSensorSimulator::Mode mode;
        const char* name;
        unsigned baud;
    };
    const Fault faults[] = {
        {CSensorSimulator::Mode::Garbage, "garbage", 9600},      {CSensorSimulator::Mode::Nul, "NUL bytes", 9600},
        {CSensorSimulator::Mode::LongLine, "a long line", 9600}, {CSensorSimulator::Mode::Half, "half sentences", 9600},
        {CSensorSimulator::Mode::Flood, "a flood", 115200},
    };
    double latitude = 5910.25;
    for (const Fault& fault : faults) {
        run.navigationSim.reset();
        scene.latitude = latitude += 1.0;
        const std::string text = CNumberText::Format("%.4f,N", latitude);
        run.navigationSim = std::make_unique<CSimRun>(run.navigationLine, std::vector<std::string>{"GGA", "VTG"},
                                                      fault.mode, scene, fault.baud);
        // The monitor shown, as with the dialog open: its refreshes too.
        run.navigation.Monitor().SetVisible(true);
        check(WaitFor([&] { return run.program.Application().GetPositionText().rfind(text, 0) == 0; }, 20000),
              std::string("the position after ") + fault.name + ": " + run.program.Application().GetPositionText());
        run.PingsGoOn(std::string("through ") + fault.name);
        run.navigation.Monitor().SetVisible(false);
    }
    run.navigationSim.reset();
}

void PingsGoOnBehindThePortDialog(SFaultRun& run)
{
    Checks& check = run.check;
    // The port dialog open: pings and their depth telegrams go on.
    run.navigationSim =
        std::make_unique<CSimRun>(run.navigationLine, std::vector<std::string>{"GGA"}, CSensorSimulator::Mode::Silence);
    bool shown = false, wentOn = false;
    std::uint64_t openedAt = 0;
    std::size_t telegramsAt = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto hand = [&](QDialog& dialog) {
        if (!shown) {
            shown = true;
            openedAt = run.sounder.GetPingCount();
            telegramsAt = run.navigationSim->Telegrams().size();
        }
        wentOn = run.sounder.GetPingCount() >= openedAt + 3 && run.navigationSim->Telegrams().size() >= telegramsAt + 3;
        if (wentOn || std::chrono::steady_clock::now() - started > std::chrono::seconds(20))
            dialog.reject();
    };
    RunAnsweringDialogs([&] { run.navigation.ConfigurePort(); }, hand);
    check(shown, "the port dialog ran");
    check(wentOn, "pings and depth telegrams while the port dialog was open");
    run.navigationSim.reset();
}

int RunSensorFaults()
{
    CProgramChild child(CProgramChild::kBoxesAnswered);
    Checks& check = child.check;
    const ShellEnvironment& env = child.env;

    CQY42Simulator::Settings unit;
    if (!child.StartRecordingUnit(unit, {}, "unit simulator on 127.0.0.2"))
        return check.failures;
    const fs::path folder = child.Survey();
    CSocatLine navigationLine(env.Root(), CNavigation::kSettingId, 5);
    CSocatLine headingLine(env.Root(), CGyroCompass::kSettingId, 6);
    CSocatLine depthLine(env.Root(), CNmeaDepth::kSettingId, 7);
    if (!check(navigationLine.IsUp() && headingLine.IsUp() && depthLine.IsUp(), "socat lines"))
        return check.failures;

    auto program = child.Start("QY310");
    if (!program)
        return check.failures;
    app::CMainFrame* frame = program->Frame();
    app::CPelmaris& pelmaris = program->Application();
    CEchoSounder* sounder = child.WaitForUnitPings(*program);
    auto* navigation = pelmaris.Sensor<CNavigation>(app::SensorId::Navigation);
    auto* heading = pelmaris.Sensor<CGyroCompass>(app::SensorId::Heading);
    auto* outsideDepth = pelmaris.Sensor<CNmeaDepth>(app::SensorId::NmeaDepth);
    app::CStatus* status = frame ? frame->GetStatus() : nullptr;
    if (!check(sounder && navigation && heading && outsideDepth && status, "a sounder, its sensors and status bar"))
        return check.failures;
    check(navigation->IsPortOpen(), "the lines open");
    check(heading->IsPortOpen(), "the lines open");
    check(outsideDepth->IsPortOpen(), "the lines open");
    SFaultRun run{check, *program, *sounder, *navigation, *status, navigationLine, nullptr};

    // GGA positions from the line, each channel's depth back on it.
    CNavigation::Settings n = CNavigation::ApplySentence(navigation->GetSettings(), 1);
    n.PositionSource = CNavigation::kSourceSerial;
    n.CheckForPos = 1;
    n.DepthOutput = 1;
    n.ChannelSource = sounder->GetChannel(0)->GetChannelName();
    check(navigation->StoreSettings(n), "navigation's settings");
    heading->SetEnabled(true);
    outsideDepth->SetEnabled(true);

    // The position line is silent at first; it still reads the telegrams.
    run.navigationSim =
        std::make_unique<CSimRun>(navigationLine, std::vector<std::string>{"GGA"}, CSensorSimulator::Mode::Silence);
    check(run.navigationSim->IsOpen(), "navigation's simulator");

    DepthTelegramsAreTheChannelsDepth(run, n);
    const zv::sim::SSensorScene scene = RecordHeadingAndOutsideDepth(run, headingLine, depthLine, folder);
    NoPositionsIsAStatusNotAnAlarm(run);
    ABrokenLineGivesThePositionAgain(run, scene);
    PingsGoOnBehindThePortDialog(run);
    child.Stop(*program);
    return check.failures;
}

TEST(ProgramSensorFaults, ALiveSounderThroughBrokenSensorLines)
{
    nettest::RunNamespaceTest(RunSensorFaults);
}

// The trawl system's line of a live trawl model: what the line says reaches
// the ping the unit makes next, as the states (words 0 and 4) and readings
// (doubles in words 2-3 and 6-7) of the channel's status words.
int RunTrawlProgram()
{
    CProgramChild child(CProgramChild::kBoxesAnswered);
    Checks& check = child.check;
    const ShellEnvironment& env = child.env;

    if (!child.StartUnit({}, "unit simulator on 127.0.0.2", "RM30"))
        return check.failures;
    CSocatLine trawlLine(env.Root(), CTrawl::kSettingId, 7);
    if (!check(trawlLine.IsUp(), "socat line"))
        return check.failures;

    auto program = child.Start("RM30");
    if (!program)
        return check.failures;
    CEchoSounder* sounder = child.WaitForUnitPings(*program);
    auto* trawl = program->Application().Sensor<CTrawl>(app::SensorId::Trawl);
    if (!check(sounder && trawl, "a sounder and its trawl object"))
        return check.failures;
    check(trawl->IsPortOpen(), "the trawl line open");
    CChannel* channel = sounder->GetChannel(0);

    struct Words
    {
        std::int32_t depthState = -1, openingState = -1;
        double depth = 0.0, opening = 0.0;
    };
    const auto read = [&] {
        std::uint32_t words[8];
        channel->GetStatusWords(words);
        Words w;
        std::memcpy(&w.depthState, &words[0], 4);
        std::memcpy(&w.depth, &words[2], 8);
        std::memcpy(&w.openingState, &words[4], 4);
        std::memcpy(&w.opening, &words[6], 8);
        return w;
    };
    const auto text = [](const Words& w) {
        return "states " + std::to_string(w.depthState) + "/" + std::to_string(w.openingState) + ", " +
               std::to_string(w.depth) + " m deep, " + std::to_string(w.opening) + " m open";
    };
    // Nothing on the line yet: the pings say so.
    const Words none = read();
    check.Equal(none.depthState, TrawlRecord::kNone, "no trawl reading before the line speaks: " + text(none));
    check.Equal(none.openingState, TrawlRecord::kNone, "no trawl reading before the line speaks: " + text(none));

    zv::sim::SSensorScene scene;
    scene.depth = 81.5;
    scene.opening = 23.25;
    for (int reading = 0; reading < 2; ++reading) {
        CSimRun trawlSim(trawlLine, {"DBT", "HFB"}, CSensorSimulator::Mode::Rate, scene);
        check(trawlSim.IsOpen(), "the trawl simulator");
        Words got;
        check(WaitFor(
                  [&] {
                      got = read();
                      return got.depthState == TrawlRecord::kValid && got.openingState == TrawlRecord::kValid &&
                             got.depth == scene.depth && got.opening == scene.opening;
                  },
                  20000),
              "reading " + std::to_string(reading) + " in a ping: " + text(got));
        scene.depth += 12.0;
        scene.opening -= 4.5;
    }

    child.Stop(*program);
    return check.failures;
}

TEST(ProgramSensorFaults, TrawlReadingsTravelWithTheLiveUnitsPings)
{
    nettest::RunNamespaceTest(RunTrawlProgram);
}

// The menu item of `id` pressed as the operator presses it: its menu drops
// down (which greys or enables its items), and only an enabled item is
// chosen. Whether it was.
bool PressMenuItem(app::CMainFrame& frame, unsigned id)
{
    for (QAction* top : frame.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        Q_EMIT menu->aboutToShow();
        for (QAction* item : menu->actions())
            if (!item->menu() && !item->isSeparator() && item->data().toUInt() == id) {
                if (!item->isEnabled())
                    return false;
                item->trigger();
                return true;
            }
    }
    return false;
}

// Clicked once the dialog's loop runs again, as a person's click comes.
void ClickLater(QAbstractButton* button)
{
    if (button)
        QTimer::singleShot(0, button, &QAbstractButton::click);
}

// Navigation's port chosen by hand, as the README's walkthrough 5 does it:
// "Navigation..." -> "RS232..." -> COM5, OK; "Advanced..." -> "GGA", OK;
// "Serial" for the position, OK; the line's positions reach the position
// pane. Then "None" lets the line go, COM5 takes it again and reads, and
// once the program has ended the line opens for anyone. The line is a
// pseudo-terminal whose far end stays open, as a socat pair's does, and the
// namespace's user is no administrator of the machine: a flag of exclusive
// use left on the terminal refuses every later open with "Illegal setup!".
int RunPortChosenByHand()
{
    CProgramChild child;  // boxes shown: the hand reads what they say
    Checks& check = child.check;
    CPtyPair line;
    const ScopedEnv com5("ZELVAR_COM5", line.Name().c_str());
    auto program = child.Start("QY310");
    if (!program)
        return check.failures;
    app::CMainFrame& frame = *program->Frame();
    app::CPelmaris& pelmaris = program->Application();

    struct SRound
    {
        const char* port;
        bool settings;  // "Advanced..." -> "GGA" and "Serial" before OK
    };
    const SRound* round = nullptr;
    bool portAsked = false, advancedAsked = false;
    std::vector<std::string> offered, boxes, strangers;
    QPointer<QWidget> acted;
    QTimer hand;
    hand.setInterval(10);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        // One step per window in front: the next comes when another is.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !round || modal == acted)
            return;
        acted = modal;
        const QString name = modal->objectName();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->text().toStdString());
            ClickLater(box->defaultButton() ? box->defaultButton() : box->buttons().value(0));
        } else if (name == "dialog_202" && !portAsked) {
            portAsked = true;
            ClickLater(modal->findChild<QPushButton*>("1272"));
        } else if (name == "dialog_10130") {
            auto* ports = modal->findChild<QComboBox*>("ctl_11003");
            QStringList entries;
            for (int i = 0; ports && i < ports->count(); ++i)
                entries << ports->itemText(i);
            offered.push_back(entries.join(' ').toStdString());
            const int at = ports ? ports->findText(round->port) : -1;
            if (at < 0) {
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            ports->setCurrentIndex(at);
            ClickLater(modal->findChild<QPushButton*>("ctl_1"));
        } else if (name == "dialog_202" && round->settings && !advancedAsked) {
            advancedAsked = true;
            ClickLater(modal->findChild<QPushButton*>("IDC_ADVANCED"));
        } else if (name == "dialog_220") {
            ClickLater(modal->findChild<QRadioButton*>("IDC_SENTENCE_GGA"));
            ClickLater(modal->findChild<QPushButton*>("1"));
        } else if (name == "dialog_202") {
            // "Advanced..." takes its answer into the dialog once its own
            // dialog is gone: OK pressed before would store the source it
            // found.
            if (modal->findChild<QDialog*>("dialog_220")) {
                acted = nullptr;
                return;
            }
            if (round->settings)
                ClickLater(modal->findChild<QRadioButton*>("IDC_POSITION_SERIAL"));
            ClickLater(modal->findChild<QPushButton*>("1"));
            round = nullptr;
        } else {
            strangers.push_back(name.toStdString());
            static_cast<QDialog*>(modal)->reject();
        }
    });
    hand.start();
    const auto choose = [&](const SRound& r) {
        round = &r;
        portAsked = advancedAsked = false;
        acted = nullptr;
        check(PressMenuItem(frame, app::cmd::NAVIGATION), "\"Navigation...\" enabled");
        check(WaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 10000), "the dialogs closed");
    };
    // The positions the line gives until the position pane shows `latitude`.
    const auto positionsArrive = [&](double latitude) {
        zv::sim::SSensorScene scene;
        scene.latitude = latitude;
        const std::string sentence = zv::sim::EncodeSentence("GGA", scene).value_or("") + "\r\n";
        const std::string text = CNumberText::Format("%.4f,N", latitude);
        auto next = std::chrono::steady_clock::now();
        return check(WaitFor(
                         [&] {
                             // Ten a second, and none while nobody reads
                             // the line and it is full.
                             pollfd writable{line.Master(), POLLOUT, 0};
                             if (std::chrono::steady_clock::now() >= next && poll(&writable, 1, 0) == 1) {
                                 next += std::chrono::milliseconds(100);
                                 [[maybe_unused]] const ssize_t n =
                                     write(line.Master(), sentence.data(), sentence.size());
                             }
                             return pelmaris.GetPositionText().rfind(text, 0) == 0;
                         },
                         20000),
                     "the position " + text + " from COM5, not \"" + pelmaris.GetPositionText() + "\"");
    };

    const SRound first{"COM5", true}, none{"None", false}, again{"COM5", false};
    choose(first);
    positionsArrive(5957.1234);
    choose(none);
    check.Equal(line.Exclusive(), 0, "the line let go by \"None\" is free");
    choose(again);
    positionsArrive(5958.5);
    hand.stop();
    check.Equal(offered.size(), std::size_t(3), "the port dialog shown for each choice");
    for (const std::string& ports : offered)
        check(ports.find("COM5") != std::string::npos, "COM5 offered: " + ports);
    check(boxes.empty(), "no box: " + (boxes.empty() ? std::string() : boxes.front()));
    check(strangers.empty(), "no other dialog: " + (strangers.empty() ? std::string() : strangers.front()));

    program.reset();
    const int reopened = open(line.Name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(reopened >= 0, "the line opens after the program: " + std::string(reopened < 0 ? strerror(errno) : ""));
    if (reopened >= 0)
        close(reopened);
    check.Equal(line.Exclusive(), 0, "the line left free by the program");
    return check.failures;
}

TEST(ProgramSensorFaults, ByHandPortChosenInTheNavigationDialogStaysUsable)
{
    nettest::RunNamespaceTest(RunPortChosenByHand);
}

}  // namespace
