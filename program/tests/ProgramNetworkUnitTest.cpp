// The program with an installed network unit, the simulated one, inside a
// network namespace of the test's own: the search dialog while the unit is
// silent at the start, the unit's lost samples and lost link in the status
// bar, the re-link behind the search dialog when it speaks again, and a
// refusing unit that is never used.
#include "sim/qy42/QY42Simulator.h"
#include "sounder/OperationControl.h"
#include "transceivers/QY42.h"
#include "transceivers/UnitSearchWait.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/RegistrySupport.h"
#include "platform/Paths.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestProgram.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/qy42/QY42LinkFixture.h"
#include "transceivers/ui/SearchNVU.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

using nettest::Checks;

// The unit falls silent in the middle of a ping: after eleven silent waits
// the program raises the alarm and looks for the unit again (one search
// dialog, counted by the operator's hand), and pings resume once it answers.
void LostLinkIsAnAlarmAndPingsResume(Checks& check, CQY42Simulator& sim, CEchoSounder& sounder, app::CStatus& status,
                                     const fs::path& timeoutNote, const int& relinkSearches)
{
    // A busy machine may have held the living unit's answer past eleven
    // short waits and lost its link for a moment: that alarm, and the
    // search dialog of its re-link, are not this loss's.
    const auto* unit = dynamic_cast<const CQY42*>(sounder.GetTransceiver(0));
    if (!check(unit != nullptr, "the sounder's QY42 unit"))
        return;
    const std::uint64_t losses = unit->GetLinkLosses();
    sim.SilenceDuringNextPing();
    check(WaitFor(
              [&] {
                  return unit->GetLinkLosses() > losses &&
                         status.CurrentAlarmText() == "Lost contact with the network transceiver";
              },
              40000),
          "the lost link is an alarm, not: " + status.CurrentAlarmText());
    check(!sounder.IsLinkLost(), "the trigger thread took the report");
    check(fs::exists(timeoutNote), "the lost link noted in " + timeoutNote.string());
    // The alarm seen may be that of a loss for a moment between the ask and
    // the ping the unit falls silent in: the pings that resume are those
    // after the search the silence brings.
    check(WaitFor([&] { return relinkSearches >= 1; }, 40000), "a search for the unit while it is silent");
    const std::uint64_t pingsAtSearch = sounder.GetPingCount();
    check(WaitFor([&] { return sounder.GetPingCount() >= pingsAtSearch + 3 && !QApplication::activeModalWidget(); },
                  40000),
          "pings resume once the unit answers again");
    check.Equal(relinkSearches, 1, "one search dialog for the re-link, not " + std::to_string(relinkSearches));
}

// A unit that refuses, at the address of the one installed, is never
// used: the start gets no further than asking for its version.
void ARefusingUnitIsNeverUsed(Checks& check, app::CProgram& program, CQY42Simulator::Settings settings)
{
    COperationControl& operation = program.Operation();
    settings.refuse = true;
    CQY42Simulator refusing(settings);
    check(refusing.Start(), "refusing unit on 127.0.0.2");
    program.Application().Operation().PostRestart();
    check(WaitFor(
              [&] {
                  return !refusing.GetReceivedCodes().empty() && !operation.IsBusy() &&
                         !QApplication::activeModalWidget();
              },
              20000),
          "the start asked the refusing unit");
    check.Equal(operation.GetEchoSounder(), nullptr, "no sounder with a refusing unit");
    for (const auto& code : refusing.GetReceivedCodes())
        check.Equal(code, "VR", "only version requests reached the refusing unit, not " + code);
}

int RunNetworkUnit()
{
    CProgramChild child;
    Checks& check = child.check;

    CQY42Simulator::Settings settings;
    settings.dropEvery = 5;
    CQY42Simulator sim(settings);
    sim.SetSilent(true);
    if (!check(sim.Start(), "simulator on 127.0.0.2"))
        return check.failures;
    zv::test::InstallQY42Unit(settings.address);

    auto options = TestProgramOptions({"QY310"});
    // A silent wait of 300 ms stands for the unit's 2 s: the lost link comes
    // after eleven of them.
    options.unitTimings.receiveWaitMs = 300;
    // The unit's time-out note keeps its name: it goes to the data root,
    // not to the folder the program was started in.
    const fs::path timeoutNote = fs::path(CPaths::DataRoot()) / "DEBUG_TimeOut.txt";
    auto program = MakeProgram(std::move(options));
    app::CPelmaris& pelmaris = program->Application();
    COperationControl& operation = program->Operation();

    // The operator gives up on the first search. A later one while the unit
    // is silent is the data thread's, after the link was lost: there the
    // unit speaks again, and the dialog must end by itself. While the unit
    // answers, a dialog may show for as long as the answer takes.
    int searches = 0;
    int relinkSearches = 0;
    std::string searchText;
    QObject* searchParent = nullptr;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        // A dialog shown while the unit answers ends by itself; one the
        // unit falls silent under is the operator's.
        auto* dialog = qobject_cast<CSearchNVU*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->IsAnimating() || dialog->property("seen").toBool() || !sim.IsSilent())
            return;
        dialog->setProperty("seen", true);
        if (++searches == 1) {
            searchText = dialog->findChild<QLabel*>(QString::number(CSearchNVU::IDC_TEXT))->text().toStdString();
            searchParent = dialog->parent();
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        } else {
            ++relinkSearches;
            sim.SetSilent(false);
        }
    });
    operatorHand.start();

    if (!check(program->Start(), "program started"))
        return check.failures;
    app::CMainFrame* frame = program->Frame();
    check(WaitFor([&] { return searches == 1 && !operation.IsBusy(); }, 20000),
          "the start shows the search dialog for the silent unit");
    check.Equal(searchText, "Wait for response from 127.0.0.2", "search text: " + searchText);
    check.Equal(searchParent, frame, "the dialog belongs to the main frame");
    check.Equal(operation.GetEchoSounder(), nullptr, "a unit given up on starts no sounder");

    sim.SetSilent(false);
    pelmaris.Operation().PostRestart();
    CEchoSounder* sounder = child.WaitForPings(*program, 3, "pings once the unit answers", 30000,
                                               [](CEchoSounder&) { return !QApplication::activeModalWidget(); });

    app::CStatus* status = frame ? frame->GetStatus() : nullptr;
    if (!check(sounder && status, "a running sounder and a status bar"))
        return check.failures;
    check(WaitFor([&] { return status->CurrentStatusText() == "Lost samples from NVU"; }, 20000),
          "dropped datagrams show as lost samples, not: " + status->CurrentStatusText());
    LostLinkIsAnAlarmAndPingsResume(check, sim, *sounder, *status, timeoutNote, relinkSearches);

    child.Stop(*program);
    sim.Stop();
    ARefusingUnitIsNeverUsed(check, *program, settings);
    operatorHand.stop();
    return check.failures;
}

TEST(ProgramNetworkUnit, SearchDialogLostSamplesAndLostLinkReachTheOperator)
{
    nettest::RunNamespaceTest(RunNetworkUnit);
}

TEST(ProgramNetworkUnit, DataThreadWaitShowsTheSearchDialogOnTheUserInterfaceThread)
{
    // Its Qt is made in the test's process, the namespace test's in its own
    // child: run in one process, this one comes second, so no child is
    // forked from a process that runs Qt already.
    // A unit that must be found again waits on its data thread: the dialog
    // comes up on this thread, and either the operator's Cancel reaches the
    // worker or the unit's answer closes the dialog by itself.
    QtApp();
    app::CQtDispatcherAdapter dispatcher;
    QWidget frame;
    CUnitSearchWait wait([&frame](const std::string& text, const std::function<bool()>& done) {
        return CSearchNVU::RunWait(text, done, &frame);
    });
    for (const bool operatorCancels : {true, false}) {
        std::atomic<bool> answered{false};
        std::atomic<bool> returned{false};
        std::atomic<bool> result{!operatorCancels};
        std::thread worker([&] {
            result = wait.Wait("Wait for response from 127.0.0.2", [&] { return answered.load(); });
            returned = true;
        });
        CSearchNVU* shown = nullptr;
        std::thread::id shownOn;
        QTimer hand;
        hand.setInterval(20);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CSearchNVU*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->IsAnimating() || shown)
                return;
            shown = dialog;
            shownOn = std::this_thread::get_id();
            if (operatorCancels)
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            else
                answered = true;
        });
        hand.start();
        const bool ended = WaitFor([&] { return returned.load() && !QApplication::activeModalWidget(); }, 10000);
        hand.stop();
        if (!ended)
            answered = true;  // let the worker go before failing
        worker.join();
        ASSERT_TRUE(ended) << (operatorCancels ? "cancel" : "answer");
        EXPECT_NE(shown, nullptr);
        EXPECT_EQ(shownOn, std::this_thread::get_id());
        EXPECT_EQ(result.load(), !operatorCancels);
    }
}

}  // namespace
