// What a test of the running program does before its own checks, inside the
// child that the network namespace runs: the simulated units started, the
// units installed (directly into the registry, or through "Transceiver..."
// as the operator does), the program started, its first pings awaited, and
// the run stopped at the end. Failures count on `check`, the child's exit
// code.
#pragma once

#include "recording/Store.h"
#include "sim/qy42/QY42Simulator.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"
#include "transceivers/ui/TrInstModeDialog.h"
#include "transceivers/ui/TransceiverInstallDlg.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "display/DepthDoc.h"
#include "display/ui/DepthView.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "program/Program.h"
#include "program/tests/TestProgram.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/qy42/QY42LinkFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shelltest {

// What the operator does in the installation dialog before OK.
using ChooseInstallation = std::function<void(CTransceiverInstallDlg&)>;

class CProgramChild
{
public:
    enum EBoxes { kBoxesShown, kBoxesAnswered };

    // With kBoxesAnswered every message box is answered with its default
    // button while the child runs.
    explicit CProgramChild(EBoxes boxes = kBoxesShown)
    {
        if (boxes == kBoxesAnswered)
            m_boxes.emplace();
    }

    // Where a unit installed directly records its raw data.
    std::filesystem::path Survey() const { return env.Root() / "survey"; }

    // Broadcasts to 255.255.255.255 stay on loopback, where the test sees
    // them, instead of failing unseen.
    bool RouteBroadcasts(const std::string& what = "broadcasts stay on loopback")
    {
        return check(nettest::RouteBroadcastToLoopback(), what);
    }

    // A simulated unit started, kept until the child ends so that it
    // outlives the program the test holds; null when it could not start.
    template <typename Simulator>
    Simulator* StartSimulator(const typename Simulator::Settings& settings, const std::string& what)
    {
        auto simulator = std::make_shared<Simulator>(settings);
        if (!check(simulator->Start(), what))
            return nullptr;
        m_simulators.push_back(simulator);
        return simulator.get();
    }

    // The direct road: the unit's channel written into the registry as the
    // installation dialog leaves it, with every ping's raw data recorded
    // into `folder`; `more` writes further settings while the root keys are
    // open.
    static void InstallUnit(std::uint32_t address, const std::filesystem::path& folder,
                            const std::function<void(CRegistrySupport&)>& more = {})
    {
        zv::test::InstallQY42Unit(address, [&](CRegistrySupport& reg) {
            const HKEY user = CRegistrySupport::UserRootKey();
            reg.SetDword(user, "OperationControl\\Operation\\Normal\\Store", "SaveRawData", 1);
            reg.SetString(user, "OperationControl\\Operation\\Normal\\Store", "FilePath", folder.string());
            if (more)
                more(reg);
        });
    }

    // A QY42 unit simulated with `settings` and installed directly for
    // `model`; null when the simulator could not start.
    CQY42Simulator* StartUnit(const CQY42Simulator::Settings& settings = {},
                              const std::string& what = "simulator on 127.0.0.2", const std::string& model = "QY310")
    {
        CQY42Simulator* simulator = StartSimulator<CQY42Simulator>(settings, what);
        if (simulator)
            zv::test::InstallQY42Unit(settings.address, {}, model);
        return simulator;
    }

    // A QY42 unit simulated with `settings` and installed directly,
    // recording into Survey(); null when the simulator could not start.
    CQY42Simulator* StartRecordingUnit(const CQY42Simulator::Settings& settings = {},
                                       const std::function<void(CRegistrySupport&)>& more = {},
                                       const std::string& what = "simulator on 127.0.0.2")
    {
        CQY42Simulator* simulator = StartSimulator<CQY42Simulator>(settings, what);
        if (simulator)
            InstallUnit(settings.address, Survey(), more);
        return simulator;
    }

    // The user's road: "Transceiver..." -> Modify, `choose`, OK. The lines
    // the dialog listed, or -1 when it never came.
    static int InstallFromTheMenu(app::CProgram& program, const ChooseInstallation& choose)
    {
        int lines = -1;
        QTimer hand;
        hand.setInterval(10);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* mode = dynamic_cast<CTrInstModeDialog*>(w)) {
                Control<QPushButton>(*mode, CTrInstModeDialog::kModifyId)->click();
            } else if (auto* dialog = dynamic_cast<CTransceiverInstallDlg*>(w); dialog && lines < 0) {
                lines = Control<QListWidget>(*dialog, CTransceiverInstallDlg::kChannelListId)->count();
                choose(*dialog);
                Control<QPushButton>(*dialog, IDOK)->click();
            }
        });
        hand.start();
        program.Frame()->RunCommand(app::cmd::TRANSCEIVER);
        COperationControl& operation = program.Operation();
        WaitFor([&] { return lines >= 0 && QApplication::activeModalWidget() == nullptr && !operation.IsBusy(); },
                30000);
        return lines;
    }

    // The first transducer offered on every line the dialog lists.
    static void FirstTransducerOnEveryLine(CTransceiverInstallDlg& dialog)
    {
        auto* list = Control<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
        auto* combo = Control<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId);
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            if (combo->count() > 1)
                combo->setCurrentIndex(1);
        }
    }

    // The program made with `options` and started; null when it did not
    // start.
    std::unique_ptr<app::CProgram> Start(app::CProgram::Options options, const std::string& what = "program started")
    {
        auto program = MakeProgram(std::move(options));
        return check(program->Start(), what) ? std::move(program) : nullptr;
    }

    std::unique_ptr<app::CProgram> Start(const char* model) { return Start(TestProgramOptions({model})); }

    // Waits for the started program's sounder to ping `pings` times and to
    // meet `also`; `sounder` is the one found last, null when there was
    // none.
    static bool AwaitPings(app::CProgram& program, std::uint64_t pings, CEchoSounder*& sounder, int timeoutMs = 30000,
                           const std::function<bool(CEchoSounder&)>& also = {})
    {
        COperationControl& operation = program.Operation();
        return WaitFor(
            [&] {
                sounder = operation.GetEchoSounder();
                return sounder && sounder->GetPingCount() >= pings && (!also || also(*sounder));
            },
            timeoutMs);
    }

    // A sounder that pings with a channel.
    static bool WithChannels(CEchoSounder& sounder) { return sounder.GetChannelCount() > 0; }

    // The same, a wait that runs out failing as `what`, with the pings seen.
    CEchoSounder* WaitForPings(app::CProgram& program, std::uint64_t pings, const std::string& what,
                               int timeoutMs = 30000, const std::function<bool(CEchoSounder&)>& also = {})
    {
        CEchoSounder* sounder = nullptr;
        const bool pinged = AwaitPings(program, pings, sounder, timeoutMs, also);
        check(pinged, what + " (" + std::to_string(sounder ? sounder->GetPingCount() : 0) + " pings seen)");
        return sounder;
    }

    // The unit's first three pings with a channel.
    CEchoSounder* WaitForUnitPings(app::CProgram& program)
    {
        return WaitForPings(program, 3, "pings from the unit", 30000, WithChannels);
    }

    // The channel's bottom within two samples of the one the unit put in
    // its samples, `unitDepth` of the channel's sample distance. Awaited:
    // a busy machine may make a living unit miss a ping, or be told lost
    // for a moment, and its next ping brings the bottom back.
    bool CheckBottom(CChannel& channel, const std::function<double(double)>& unitDepth, const std::string& name)
    {
        const double distance = channel.GetNextParameters().SampleDistance;
        const double expected = unitDepth(distance);
        WaitFor([&] { return std::abs(channel.GetBottomDepth() - expected) <= 2.0 * distance; }, 20000);
        return check.Near(channel.GetBottomDepth(), expected, 2.0 * distance, name + " bottom in m");
    }

    // The channel's row in the depth window once it shows; null when it
    // never came.
    static CDepthView* WaitForDepthRow(app::CProgram& program, const CChannel* channel)
    {
        CDepthView* view = nullptr;
        WaitFor([&] {
            for (CDepthView* v : program.Frame()->findChildren<CDepthView*>())
                if (v->isVisible() && v->GetDocument() && v->GetDocument()->GetChannel() == channel)
                    view = v;
            return view != nullptr;
        });
        return view;
    }

    // Whether the program's recorder is recording a line.
    static bool Recording(app::CProgram& program)
    {
        bool on = false;
        program.Recorder().With([&](zv::recording::CStore& store) { on = store.GetMode() != 0; });
        return on;
    }

    // Stops the run as the operator does and waits until the sounder is
    // gone.
    static bool StopRun(app::CProgram& program)
    {
        program.Application().Operation().PostStop(0);
        COperationControl& operation = program.Operation();
        return WaitFor([&] { return operation.GetEchoSounder() == nullptr && !operation.IsBusy(); }, 20000);
    }

    bool Stop(app::CProgram& program, const std::string& what = "stopped") { return check(StopRun(program), what); }

    nettest::Checks check;
    ShellEnvironment env = QtThenEnvironment();

private:
    std::optional<AnswerMessageBoxes> m_boxes;

    // The application comes before the environment, as in the program: its
    // programs and dialogs need it.
    static ShellEnvironment QtThenEnvironment()
    {
        QtApp();
        return ShellEnvironment();
    }

    std::vector<std::shared_ptr<void>> m_simulators;
};

}  // namespace shelltest
