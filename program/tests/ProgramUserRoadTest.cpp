// Every unit type as a user meets it: the simulated unit running as the
// README starts it, the files the build places beside the program (the
// transceiver list, the wide-band unit's receive filters, the card's power
// translation tables), "Transceiver..." -> Modify, a transducer on each
// line, OK; then the sounder pings on what was installed, each channel
// finds the bottom at the unit's depth and the status window shows the
// power and pulse the channel transmits. Nothing is written into the
// registry by hand: the installation is the program's own. On one of them
// the operator turns the wheel over an echogram's scale strip.
#include "sim/dru/DruSimulator.h"
#include "sim/geo/GeoSimulator.h"
#include "sim/hxu/HxuSimulator.h"
#include "sim/nvu/NvuSimulator.h"
#include "sim/qy42/QY42Simulator.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"
#include "transceivers/Bootp.h"
#include "transceivers/IpAddressTable.h"
#include "transceivers/Tftp.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/ui/TrInstModeDialog.h"
#include "transceivers/ui/TransceiverInstallDlg.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "display/EchogramDoc.h"
#include "display/ui/EchogramView.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "engine/MultiPulse.h"
#include "engine/ui/ChannelStatusDialog.h"
#include "engine/ui/OperationDialog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TempMachine.h"
#include "program/ProgramToolWindows.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestProgram.h"
#include "program/tests/UserRoad.h"
#include "testsupport/NetNamespace.h"
#include "transceivers/tests/DruDriverInstall.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

using nettest::Checks;

using Choose = ChooseInstallation;

// What the operator sees of each channel: its bottom at the unit's depth
// (within two samples) and, in the status window, a power and a pulse.
void CheckChannels(CProgramChild& child, app::CProgram& program, CEchoSounder& sounder,
                   const std::function<double(int)>& unitDepth)
{
    Checks& check = child.check;
    for (int i = 0; i < sounder.GetChannelCount(); ++i) {
        CChannel* channel = sounder.GetChannel(i);
        if (!check(channel != nullptr, "channel " + std::to_string(i)))
            continue;
        const std::string name = "channel " + std::to_string(i);
        check(channel->GetNextParameters().SampleDistance > 0.0, name + ": samples with a distance");
        child.CheckBottom(
            *channel, [&](double) { return unitDepth(i); }, name);
    }
    program.Frame()->RunCommand(app::cmd::STATUS_WINDOW);
    CChannelStatusDialog* status = program.ToolWindows().ChannelStatus();
    if (!check(status != nullptr, "the status window"))
        return;
    const int columns = std::min(sounder.GetChannelCount(), 4);
    for (int k = 1; k <= columns; ++k) {
        double power = 0.0, pulse = 0.0;
        WaitFor([&] {
            power = std::atof(status->Field("power", k)->text().toStdString().c_str());
            pulse = std::atof(status->Field("pulselength", k)->text().toStdString().c_str());
            return power > 0.0 && pulse > 0.0;
        });
        check(power > 0.0,
              "column " + std::to_string(k) + ": " + std::to_string(power) + " W, " + std::to_string(pulse) + " ms");
        check(pulse > 0.0,
              "column " + std::to_string(k) + ": " + std::to_string(power) + " W, " + std::to_string(pulse) + " ms");
    }
}

// The boxes the installation showed: only its question.
void CheckOnlyTheQuestion(Checks& check)
{
    for (const MessageBoxEntry& box : MessageBoxRecord())
        check.Equal(box.text, "Do you really want to change the installation?", "a box: " + box.text);
}

// The installation through the menu with a transducer on each of the lines
// listed, then the pings on it, the channels as the operator sees them, the
// installation's question the only box, and the stop.
void InstallAndPing(CRoad& road, app::CProgram& program, int lines, const std::function<double(int)>& unitDepth,
                    const std::function<void(CEchoSounder&)>& more = {},
                    const Choose& choose = CProgramChild::FirstTransducerOnEveryLine)
{
    Checks& check = road.check;
    const int listed = CProgramChild::InstallFromTheMenu(program, choose);
    check.Equal(listed, lines, std::to_string(lines) + " lines listed, not " + std::to_string(listed));
    CEchoSounder* sounder = PingingSounder(program, 20);
    if (check(sounder != nullptr, "pinging") &&
        check.Equal(sounder->GetChannelCount(), lines, "pinging on every channel installed")) {
        CheckChannels(road, program, *sounder, unitDepth);
        if (more)
            more(*sounder);
    }
    CheckOnlyTheQuestion(check);
    road.Stop(program);
}

int RunHxu()
{
    CRoad road;
    CHxuSimulator sim(ReadmeHxuUnit());
    if (!road.check(sim.Start(), "HXU simulator on 127.0.0.2"))
        return road.check.failures;
    if (auto program = road.StartProgram("QY310", NetworkUnitTimings()))
        InstallAndPing(road, *program, 2, [](int) { return 30.0; });
    return road.check.failures;
}

// The GEO deck unit: enabled and its address typed in the dialog, then
// "Transceiver..." again finds the tow fish it names.
int RunGeo()
{
    CRoad road;
    CGeoSimulator sim(RoadUnit<CGeoSimulator>());
    if (!road.check(sim.Start(), "GEO simulator on 127.0.0.2"))
        return road.check.failures;
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return road.check.failures;
    const int before = CProgramChild::InstallFromTheMenu(*program, EnableTheDeckUnit);
    road.check.Equal(before, 0, "nothing to install before the deck unit is enabled, not " + std::to_string(before));
    InstallAndPing(road, *program, 4, [](int) { return 30.0; });
    road.check.AtLeast(sim.GetBegins(), 1u, "the deck unit was asked");
    return road.check.failures;
}

// The wide-band unit on QYNVU: found by the search on the discovery port,
// its receive filters from the unit software folder beside the program.
int RunNvu()
{
    CRoad road;
    CNvuSimulator sim(ReadmeNvuUnit());
    if (!road.check(sim.Start(), "wide-band unit simulator on 127.0.0.2"))
        return road.check.failures;
    if (auto program = road.StartProgram("QYNVU", NetworkUnitTimings()))
        InstallAndPing(road, *program, 4, [](int channel) { return 25.0 + 2.0 * channel; });
    return road.check.failures;
}

// The ISA card: its driver installed with Fenvoil, the card simulator as
// the driver; "Transceiver..." finds the card by its code word, the sounder
// pings on it, and "Multi Pulse" in the operation dialog locks on its
// bottom.
int RunCard()
{
    CRoad road;
    if (!road.check.Equal(InstallDriver({"io=210", "dma=6", "irq=9"}), CFenvoil::kExitDone,
                          "the card's driver installed"))
        return road.check.failures;
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return road.check.failures;
    InstallAndPing(
        road, *program, 2, [](int) { return 22.5; },
        [&](CEchoSounder&) {
            QTimer hand;
            hand.setInterval(10);
            QObject::connect(&hand, &QTimer::timeout, [&] {
                QWidget* w = QApplication::activeModalWidget();
                if (auto* multi = w ? w->findChild<QRadioButton*>("1033") : nullptr) {
                    multi->click();
                    Control<QPushButton>(*w, IDOK)->click();
                }
            });
            hand.start();
            program->Frame()->RunCommand(app::cmd::OPERATION);
            hand.stop();
            road.check(WaitFor(
                           [&] {
                               CEchoSounder* s = program->Operation().GetEchoSounder();
                               return s && s->IsMultiPulse() && s->GetMultiPulse() &&
                                      s->GetMultiPulse()->GetState() == 1;
                           },
                           30000),
                       "multipulse tracking locked on the card's bottom");
        });
    return road.check.failures;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A transceiver list folder of the user's own, set for the model with zvreg
// as the README says; list, when given, is its TrList.ini.
std::filesystem::path UseListFolder(CRoad& road, const std::string& model, const std::optional<std::string>& list)
{
    const std::filesystem::path folder = road.env.Root() / "units";
    std::filesystem::create_directories(folder);
    if (list)
        std::ofstream(folder / "TrList.ini", std::ios::binary | std::ios::trunc) << *list;
    road.check(Zvreg("set 'HKCU\\Software\\Zelvar\\EchoSounder\\" + model + "\\1.0' TrListPath REG_SZ '" +
                     folder.string() + "/'"),
               "zvreg set TrListPath");
    return folder;
}

// Puts `transducer` on the lines whose text holds `line`.
Choose Put(const char* line, const char* transducer)
{
    return [=](CTransceiverInstallDlg& dialog) {
        auto* list = Control<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
        auto* combo = Control<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId);
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().contains(line)) {
                list->setCurrentRow(row);
                combo->setCurrentIndex(combo->findText(transducer));
            }
    };
}

// The list of the user's own folder, set with zvreg as the README says,
// first with a slip in the HXU's 38 kHz channel (0.0002 s samples), then
// corrected: the installed channel keeps the slip until it is mended as the
// README says (restart; transducer NONE, OK; install again).
int RunMending()
{
    CRoad road;
    Checks& check = road.check;
    CHxuSimulator sim(ReadmeHxuUnit());
    if (!check(sim.Start(), "HXU simulator on 127.0.0.2"))
        return check.failures;
    const std::string shipped = ReadText(CPaths::ProgramFolder() + "TrList.ini");
    const std::string right = "SAMPLEINTERVALDEFAULT=0.0001 0.0001 0.0001 0.0001 0.0001";
    std::string slipped = shipped;
    const std::size_t at = slipped.find(right, slipped.find("HXU-H 1"));
    if (!check(!shipped.empty() && at != std::string::npos, "the shipped list beside the program"))
        return check.failures;
    slipped.replace(at, right.size(), "SAMPLEINTERVALDEFAULT=0.0002 0.0002 0.0002 0.0002 0.0002");
    const std::filesystem::path folder = UseListFolder(road, "QY310", slipped);

    auto firstInterval = [&](app::CProgram& program) {
        CEchoSounder* sounder = PingingSounder(program, 5);
        CChannel* channel = sounder ? sounder->GetChannel(0) : nullptr;
        return channel ? channel->GetNextParameters().SampleInterval : 0.0;
    };
    if (auto program = road.StartProgram("QY310", NetworkUnitTimings())) {
        check.Equal(CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine), 2,
                    "installed from the slipped list");
        const double interval = firstInterval(*program);
        check.Near(interval, 0.0002, 1e-9, "the slip installed: " + std::to_string(interval));
        road.Stop(*program);
    }
    std::ofstream(folder / "TrList.ini", std::ios::binary | std::ios::trunc) << shipped;
    if (auto program = road.StartProgram("QY310", NetworkUnitTimings())) {
        const double kept = firstInterval(*program);
        check.Near(kept, 0.0002, 1e-9, "the installed channel keeps its values: " + std::to_string(kept));
        CProgramChild::InstallFromTheMenu(*program, Put(" 38 kHz", "NONE"));
        CProgramChild::InstallFromTheMenu(*program, Put(" 38 kHz", "T38-12"));
        const double mended = firstInterval(*program);
        check.Near(mended, 0.0001, 1e-9, "mended: " + std::to_string(mended));
        CEchoSounder* sounder = PingingSounder(*program, 20);
        if (check(sounder != nullptr, "pinging") && check.Equal(sounder->GetChannelCount(), 2, "both channels ping"))
            CheckChannels(road, *program, *sounder, [](int) { return 30.0; });
        road.Stop(*program);
    }
    CheckOnlyTheQuestion(check);
    return check.failures;
}

// A QY42 unit, which answers no search: its channel entered with "zvreg
// import" of the file the README names, then given its transducer in the
// dialog.
int RunQY42()
{
    CRoad road;
    CQY42Simulator sim(RoadUnit<CQY42Simulator>());
    if (!road.check(sim.Start(), "QY42 simulator on 127.0.0.2"))
        return road.check.failures;
    ImportQY42Channel(road);
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return road.check.failures;
    InstallAndPing(road, *program, 1, [](int) { return 30.0; });
    const auto channel = program->Installation().GetTransceiverChannel(0, 0);
    if (road.check(channel.has_value(), "the unit's channel installed")) {
        road.check.Equal(channel->transducerName, "T200-7", "the transducer installed");
        road.check.Equal(channel->gain[2], 27.0, "the transducer's gain installed");
        road.check.Equal(channel->beamWidthAlongship, 7.0, "the transducer's beam width installed");
    }
    return road.check.failures;
}

// The README's QY42 unit and a second one of its own, the two entered as
// the README says: both listed with their own names, both installed by OK,
// both pinging, each with its own bottom.
constexpr std::uint32_t kSecondQY42Address = 0x7F000005;  // 127.0.0.5

CQY42Simulator::Settings SecondQY42Unit()
{
    CQY42Simulator::Settings settings;
    settings.address = kSecondQY42Address;
    settings.ethernet = {0x02, 0x00, 0x00, 0x00, 0x42, 0x02};
    settings.bottomDepth = 20.0;
    return settings;
}

// The dialog's lines, one after the other with " | " between them.
std::string ListedLines(CTransceiverInstallDlg& dialog)
{
    auto* list = Control<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
    std::string lines;
    for (int row = 0; row < list->count(); ++row)
        lines += (row ? " | " : "") + list->item(row)->text().toStdString();
    return lines;
}

// Every installed channel and its unit, one after the other with " | "
// between them.
std::string InstalledChannels(CTransceiverInstallation& installation)
{
    std::string channels;
    for (int t = 0; t < installation.GetTransceiverCount(); ++t) {
        const auto unit = installation.GetTransceiverInfo(t);
        for (int c = 0; unit && c < unit->channelCount; ++c)
            if (const auto channel = installation.GetTransceiverChannel(t, c))
                channels += (channels.empty() ? "" : " | ") + channel->description + " of " + unit->transceiverId +
                            " at " + SocketAddress::IpText(unit->unitAddress);
    }
    return channels;
}

// The road with the README's QY42 unit and a second one, both answering,
// the README's channel entered.
struct STwoQY42Road
{
    CRoad road;
    CQY42Simulator first{RoadUnit<CQY42Simulator>()};
    CQY42Simulator second{SecondQY42Unit()};
    bool entered = road.check(first.Start(), "QY42 simulator on 127.0.0.2") &&
                   road.check(second.Start(), "QY42 simulator on 127.0.0.5") && ImportQY42Channel(road);
};

int RunTwoQY42Units()
{
    STwoQY42Road two;
    CRoad& road = two.road;
    Checks& check = road.check;
    if (!two.entered || !ImportOwnQY42Channel(road, {"QY42 2", kSecondQY42Address, "020000004202"}))
        return check.failures;
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return check.failures;
    std::string lines;
    // The channels come in the order of their keys' names: 127.0.0.2's first.
    InstallAndPing(
        road, *program, 2, [](int channel) { return channel == 0 ? 30.0 : 20.0; }, {},
        [&](CTransceiverInstallDlg& dialog) {
            CProgramChild::FirstTransducerOnEveryLine(dialog);
            lines = ListedLines(dialog);
        });
    check.Equal(lines, std::string("QY42 200 kHz 020000004201 1 T200-7 | QY42 200 kHz 020000004202 1 T200-7"),
                "each line with its own name");
    check.Equal(InstalledChannels(program->Installation()),
                std::string("QY42 200 kHz 020000004201 1 T200-7 of QY42 1 at 127.0.0.2 | "
                            "QY42 200 kHz 020000004202 1 T200-7 of QY42 2 at 127.0.0.5"),
                "both units installed");
    return check.failures;
}

// The README's QY42 unit installed, then a second unit's copy of its file
// that keeps the first unit's Ethernet address: given the same transducer,
// the two channels would be one, so OK refuses with a box naming both, and
// the installation stays as it was, its unit pinging.
int RunTwoQY42ChannelsOfOneName()
{
    STwoQY42Road two;
    CRoad& road = two.road;
    Checks& check = road.check;
    if (!two.entered)
        return check.failures;
    if (auto program = road.StartProgram("QY310", NetworkUnitTimings()))
        InstallAndPing(road, *program, 1, [](int) { return 30.0; });
    if (!ImportOwnQY42Channel(road, {"QY42 2", kSecondQY42Address, "020000004201"}))
        return check.failures;
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return check.failures;
    // The entered channel's key name comes first.
    const std::string before = InstalledChannels(program->Installation());
    check.Equal(before,
                std::string("QY42 200 kHz 020000004201 1 of QY42 2 at 127.0.0.5 | "
                            "QY42 200 kHz 020000004201 1 T200-7 of QY42 1 at 127.0.0.2"),
                "the unit installed and the second one entered");
    ClearMessageBoxRecord();
    check.Equal(CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine), 2,
                "both listed");
    std::string boxes;
    for (const MessageBoxEntry& box : MessageBoxRecord())
        boxes += "[" + box.text + "]";
    check.Equal(boxes,
                std::string("[QY42 200 kHz 020000004201 1 T200-7 of QY42 2 at 127.0.0.5\n"
                            "and QY42 200 kHz 020000004201 1 T200-7 of QY42 1 at 127.0.0.2\n"
                            "would be installed as one channel.\n\n"
                            "Each unit needs its own Ethernet address and TransceiverID. The installation is not "
                            "changed.]"),
                "the refusal, and no question");
    check.Equal(InstalledChannels(program->Installation()), before, "the installation as it was");
    CEchoSounder* sounder = PingingSounder(*program, 20);
    if (check(sounder != nullptr, "pinging after the refusal"))
        check.Equal(sounder->GetChannelCount(), 2, "both units ping");
    road.Stop(*program);
    return check.failures;
}

// An echogram view the operator sees, with its scale strip.
CEchogramView* ShownEchogram(app::CProgram& program)
{
    for (CEchogramView* view : program.Frame()->findChildren<CEchogramView*>())
        if (view->isVisible() && view->IsEnabled() && view->GetDocument() && view->GetScaleMargin() > 0)
            return view;
    return nullptr;
}

// The wheel turned one way or the other over the view's scale strip.
void TurnWheelOverTheStrip(CEchogramView& view, int delta, Qt::KeyboardModifiers keys)
{
    const QPoint at(view.GetWidth() - view.GetScaleMargin() / 2, view.GetHeight() / 2);
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, keys, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&view, &event);
}

// "Operation...", "Single Step", OK: with no sounder running, it starts one
// that pings only on "Step!". False when the dialog never came.
bool StartInSingleStep(app::CProgram& program)
{
    bool chosen = false;
    QTimer hand;
    hand.setInterval(10);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<COperationDialog*>(QApplication::activeModalWidget());
        if (!dialog || chosen)
            return;
        chosen = true;
        Control<QRadioButton>(*dialog, 1039)->click();
        Control<QPushButton>(*dialog, IDOK)->click();
    });
    hand.start();
    program.Frame()->RunCommand(app::cmd::OPERATION);
    hand.stop();
    return chosen;
}

// The README's HXU unit found and installed through "Transceiver...", the
// operator's fixed interval on, and the wheel turned with Ctrl over the
// scale strip of an echogram.
int RunCtrlWheelInFixedIntervalMode()
{
    CRoad road;
    Checks& check = road.check;
    CHxuSimulator sim(ReadmeHxuUnit());
    if (!check(sim.Start(), "HXU simulator on 127.0.0.2"))
        return check.failures;
    // The fixed interval switched on with the registry tool, as the
    // operator does: every echogram's range follows the interval.
    const std::string echogram = "'HKCU\\Software\\Zelvar\\EchoSounder\\QY310\\1.0\\Echogram' ";
    check(Zvreg("set " + echogram + "FixedInterval REG_DWORD 1") &&
              Zvreg("set " + echogram + "FixedIntervalTime REG_SZ 0.5"),
          "zvreg set FixedInterval");
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return check.failures;
    COperationControl& operation = program->Operation();
    check(CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine) > 0,
          "installed through \"Transceiver...\"");
    if (!check(PingingSounder(*program, 3) != nullptr, "pinging"))
        return check.failures;

    // Stopped, and started again pinging only on "Step!": no ping moves the
    // counter but the wheel.
    program->Frame()->RunCommand(app::cmd::STOP_SOUNDER);
    check(WaitFor([&] { return operation.GetEchoSounder() == nullptr && !operation.IsBusy(); }, 20000), "stopped");
    check(StartInSingleStep(*program), "the operation dialog");
    CEchogramView* view = nullptr;
    check(WaitFor(
              [&] {
                  CEchoSounder* s = operation.GetEchoSounder();
                  view = ShownEchogram(*program);
                  return s && s->GetChannelCount() > 0 && s->GetRateMode() == CEchoSounder::kSingleStep &&
                         !operation.IsBusy() && view;
              },
              20000),
          "a single-step sounder with its echograms");
    CEchoSounder* sounder = operation.GetEchoSounder();
    if (!check(sounder && view, "a sounder and a view"))
        return check.failures;
    check(!sounder->IsSimplePinger(), "the simple pinger is off");
    check.Equal(sounder->GetPingCount(), std::uint64_t{0}, "no ping yet");

    const double range = view->GetDocument()->m_range;
    const double start = view->GetDocument()->m_start;
    TurnWheelOverTheStrip(*view, 120, Qt::ControlModifier);
    check.Equal(sounder->GetPingCount(), std::uint64_t{120}, "Ctrl and a notch up count 120 pings");
    check.Equal(view->GetDocument()->m_range, range, "and leave the range");
    check.Equal(view->GetDocument()->m_start, start, "and the start");
    TurnWheelOverTheStrip(*view, -240, Qt::ControlModifier);
    check.Equal(sounder->GetPingCount(), std::uint64_t{0}, "two notches down: never below none");
    // Without Ctrl the wheel moves the window, not the counter.
    TurnWheelOverTheStrip(*view, -120, Qt::NoModifier);
    check.Equal(sounder->GetPingCount(), std::uint64_t{0}, "the plain wheel counts nothing");
    check(view->GetDocument()->m_range != range || view->GetDocument()->m_start != start,
          "the plain wheel moves the window");
    road.Stop(*program);
    return check.failures;
}

// "Transceiver..." with the list's folder empty: the box names the file
// it looked for and where the list shipped with the program lies.
int RunMissingList()
{
    CRoad road;
    Checks& check = road.check;
    const std::filesystem::path folder = UseListFolder(road, "QY310", std::nullopt);
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return check.failures;
    CProgramChild::InstallFromTheMenu(*program, [](CTransceiverInstallDlg&) {});
    const std::string missing = "Missing TrList.ini file in TrList path\n" + (folder / "TrList.ini").string() + "\n";
    const std::string shipped = CPaths::ProgramFolder() + "TrList.ini";
    int said = 0;
    for (const MessageBoxEntry& box : MessageBoxRecord()) {
        if (box.text.rfind(missing, 0) != 0)
            continue;
        ++said;
        check(box.text.find("\n" + shipped + "\n") != std::string::npos, "the shipped list named: " + box.text);
    }
    check.Equal(said, 1, "the missing list said once");
    check(CPaths::FileExists(shipped), "the shipped list lies where the box says: " + shipped);
    road.Stop(*program);
    return check.failures;
}

// Another text file in the list's place, with the README's HXU unit
// answering: "Transceiver..." -> Modify lists nothing to install, a box
// names the file that holds no list, and the status bar says that the unit
// found is undocumented.
int RunTextThatIsNoList()
{
    CRoad road;
    Checks& check = road.check;
    CHxuSimulator sim(ReadmeHxuUnit());
    if (!check(sim.Start(), "HXU simulator on 127.0.0.2"))
        return check.failures;
    const std::filesystem::path folder =
        UseListFolder(road, "QY310", "Survey line 12 started 08:14\r\nDepth 31.2 m\r\n");
    auto program = road.StartProgram("QY310", NetworkUnitTimings());
    if (!program)
        return check.failures;
    const int lines = CProgramChild::InstallFromTheMenu(*program, [](CTransceiverInstallDlg&) {});
    check.Equal(lines, 0, "lines listed");
    check.AtLeast(sim.GetVersionQueries(), std::uint64_t{1}, "the unit was asked");
    app::CStatus* status = program->Frame()->GetStatus();
    check(
        WaitFor([&] { return status->CurrentStatusText() == "Undocumented HXU transceiver found on network"; }, 20000),
        "the unit said undocumented in the status bar, not: " + status->CurrentStatusText());
    const std::string said =
        "No transceiver list in the TrList.ini file in TrList path\n" + (folder / "TrList.ini").string() + "\n";
    int boxes = 0;
    for (const MessageBoxEntry& box : MessageBoxRecord())
        boxes += box.text.rfind(said, 0) == 0;
    check.Equal(boxes, 1, "the file that holds no list named once");
    road.Stop(*program);
    return check.failures;
}

// What a host on the units' network does with forged boots, against the
// running QYNVU on its real BOOTP and TFTP ports: requests under hardware
// addresses of its own, then the boot file read from each address handed
// out. None of those addresses is kept. The simulated unit then restarts,
// boots from the program at the next address, and is found there by
// "Transceiver...": "IpAdresses.ini" holds the unit found, alone.
int RunForgedBoots()
{
    CRoad road;
    Checks& check = road.check;
    constexpr int kForged = 3;
    // The addresses the program hands out first, each the loopback's own.
    for (std::uint32_t ip = CIpAddressTable::kFirstAddress; ip <= CIpAddressTable::kFirstAddress + kForged; ++ip)
        if (!check(nettest::AddLoopbackAddress(ip), SocketAddress::IpText(ip) + " on lo"))
            return check.failures;
    const std::filesystem::path folder = UseListFolder(road, "QYNVU", ReadText(CPaths::ProgramFolder() + "TrList.ini"));
    std::string image(1300, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 17 + 3);
    std::ofstream(folder / CBootp::kBootFileName, std::ios::binary) << image;
    CNvuSimulator::Settings settings = ReadmeNvuUnit();
    settings.tftpPort = 0;
    settings.bootAfterReset = true;
    CNvuSimulator sim(settings);
    if (!check(sim.Start(), "wide-band unit simulator on 127.0.0.2"))
        return check.failures;
    auto options = TestProgramOptions({"QYNVU"});
    options.unitTimings = NetworkUnitTimings();
    options.bootp = CBootp::Network{};
    auto program = road.Start(std::move(options), "QYNVU started");
    if (!program)
        return check.failures;
    CBootp* bootp = program->BootServer();
    if (!check(bootp && bootp->GetStartFailures().empty(), "BOOTP and TFTP on ports 67 and 69"))
        return check.failures;
    const std::string table = bootp->Table().Path();

    std::vector<std::string> given;
    {
        CSocket host;
        if (!check(host.Create(CSocket::Udp) && host.SetReuseAddress(true) && host.SetBroadcast(true) &&
                       host.Bind(SocketAddress(0, CBootp::kClientPort)),
                   "the host on port 68"))
            return check.failures;
        std::vector<std::uint8_t> buffer(2048);
        for (int i = 0; i < kForged; ++i) {
            const std::uint8_t forged[6] = {0x02, 0x00, 0x00, 0x00, 0x04, static_cast<std::uint8_t>(i)};
            const auto request = CNvuSimulator::MakeBootRequest(static_cast<std::uint32_t>(100 + i), forged);
            // To the broadcast address, as a unit asks.
            host.SendTo(request.data(), request.size(), SocketAddress(SocketAddress::kBroadcast, CBootp::kServerPort));
            const int n = host.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 20000);
            if (n >= static_cast<int>(CBootp::kMinimumSize) && buffer[0] == CBootp::kReply)
                given.push_back(std::to_string(buffer[16]) + "." + std::to_string(buffer[17]) + "." +
                                std::to_string(buffer[18]) + "." + std::to_string(buffer[19]));
        }
    }
    check.Equal(given.size(), std::size_t{kForged}, "forged requests answered");
    int read = 0;
    for (const std::string& address : given) {
        CTftp reader;
        const std::filesystem::path into = road.env.Root() / CBootp::kBootFileName;
        std::string why;
        read += reader.TftpPutFile(into.string(), address, 0, CTftp::kPort, &why) && ReadText(into.string()) == image;
    }
    check.Equal(read, kForged, "boot file read from every address handed out");
    check.Equal(ReadText(table), std::string(), "IpAdresses.ini after the forged boots");

    // The unit restarts and boots from the program.
    CSocket power;
    power.Create(CSocket::Udp);
    const std::uint8_t reset[12] = {12, 0, 0, 0, 'R', 'E', 'S', 0, 1, 0, 0, 0};
    power.SendTo(reset, sizeof reset, SocketAddress(kRoadUnitAddress, sim.GetPort()));
    check(WaitFor([&] { return sim.GetBoots() + sim.GetFailedBoots() > 0; }, 30000), "the unit booted");
    const std::uint32_t booted = CIpAddressTable::kFirstAddress + kForged;
    check.Equal(sim.GetAddress(), booted, "the unit at " + SocketAddress::IpText(sim.GetAddress()));
    check.Equal(ReadText(table), std::string(), "IpAdresses.ini before the unit is found");

    // "Transceiver...": the search finds it at the address it was given.
    const int lines = CProgramChild::InstallFromTheMenu(*program, [](CTransceiverInstallDlg&) {});
    check.AtLeast(lines, 1, "lines listed of the unit");
    check.Equal(ReadText(table), "MAC=02:00:00:00:1a:2b\tIP=" + SocketAddress::IpText(booted) + "\r\n",
                "IpAdresses.ini once the unit is found");
    road.Stop(*program);
    return check.failures;
}

}  // namespace

TEST(UserRoad, HxuUnitInstalledFromTheMenuPingsOnQY310)
{
    nettest::RunNamespaceTest([] { return RunHxu(); });
}

TEST(UserRoad, GeoDeckUnitEnabledInTheDialogThenInstalledPings)
{
    nettest::RunNamespaceTest([] { return RunGeo(); });
}

TEST(UserRoad, WideBandUnitInstalledFromTheMenuPingsOnQYNVU)
{
    nettest::RunNamespaceTest([] { return RunNvu(); });
}

TEST(UserRoad, IsaCardInstalledFromTheMenuPingsAndMultipulseLocks)
{
    nettest::RunNamespaceTest([] { return RunCard(); });
}

TEST(UserRoad, QY42UnitEnteredByHandThenGivenItsTransducerPings)
{
    nettest::RunNamespaceTest([] { return RunQY42(); });
}

TEST(NeverStops, TwoQY42UnitsOfTheirOwnInstallAsTwo)
{
    nettest::RunNamespaceTest([] { return RunTwoQY42Units(); });
}

TEST(NeverStops, TwoQY42ChannelsOfOneNameAreRefused)
{
    nettest::RunNamespaceTest([] { return RunTwoQY42ChannelsOfOneName(); });
}

TEST(UserRoad, AMissingListIsSaidWithWhereTheShippedListLies)
{
    nettest::RunNamespaceTest([] { return RunMissingList(); });
}

TEST(UserRoadInputEdges, ATextThatIsNoListIsNamedAndItsUnitSaidUndocumented)
{
    nettest::RunNamespaceTest([] { return RunTextThatIsNoList(); });
}

TEST(UserRoad, MendedListReachesAnInstalledChannel)
{
    nettest::RunNamespaceTest([] { return RunMending(); });
}

TEST(UserRoadLastParts, CtrlWheelOverTheScaleStripMovesThePingCounterInFixedIntervalMode)
{
    nettest::RunNamespaceTest([] { return RunCtrlWheelInFixedIntervalMode(); });
}

TEST(UserRoad, HostileTwoForgedBootsKeepNoAddressAndTheUnitFoundByTheSearchKeepsItsOwn)
{
    nettest::RunNamespaceTest([] { return RunForgedBoots(); });
}
