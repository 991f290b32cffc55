// A unit lost while a line records, as a person meets it at sea: the unit
// installed on the user's road (program/tests/UserRoad.h), "Synchronize with
// logfile" ticked in "Operation...", "Store..." with raw and text data, a
// click on the line counter; then the unit goes (its simulator stopped, the
// card's driver process killed), the status bar tells the loss, and the
// sounder goes on without it. Nothing is recorded for the pings the unit
// did not make: the line's raw file holds each channel's pings once, each
// at its own time, and the txt file a depth row for each of them; the
// echograms take no column meanwhile. A network unit that comes back pings
// on into the same line.
#include "program/tests/LostUnitLine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

using namespace lostunit;

// What differs between the units of the runs: the program's model; the
// simulator's legend and, where no search finds the unit, its channel
// entered first; a step of the unit's own in the dialog first, where it
// needs one; the lines "Transceiver..." lists of it; the loss the status bar
// tells; the rounds of the sounder without it (0 for a unit that holds them);
// and whether it comes back.
struct SLostUnit
{
    const char* model;
    const char* started = nullptr;
    bool (*entered)(CRoad&) = nullptr;
    void (*first)(CTransceiverInstallDlg&) = nullptr;
    int lines;
    const char* listed;
    const char* loss;
    std::uint64_t rounds;
    bool comesBack;
};

constexpr SLostUnit kQY42Unit{.model = "QY310",
                              .started = "QY42 simulator on 127.0.0.2",
                              .entered = ImportQY42Channel,
                              .lines = 1,
                              .listed = "the unit's line listed",
                              .loss = "Lost contact with the network transceiver",
                              .rounds = 0,
                              .comesBack = true};
constexpr SLostUnit kGeoUnit{.model = "QY310",
                             .started = "GEO simulator on 127.0.0.2",
                             .first = EnableTheDeckUnit,
                             .lines = 4,
                             .listed = "the tow fish's lines listed",
                             .loss = "Lost contact with GEO transceiver",
                             .rounds = kRoundsWhileGone,
                             .comesBack = false};
constexpr SLostUnit kHxuUnit{.model = "QY310",
                             .started = "HXU simulator on 127.0.0.2",
                             .lines = 2,
                             .listed = "the unit's lines listed",
                             .loss = "Lost contact with HXU transceiver",
                             .rounds = kRoundsWhileGone,
                             .comesBack = true};
constexpr SLostUnit kNvuUnit{.model = "QYNVU",
                             .started = "wide-band unit simulator on 127.0.0.2",
                             .lines = 4,
                             .listed = "the unit's lines listed",
                             .loss = "Lost contact with the network transceiver",
                             .rounds = 0,
                             .comesBack = true};
// The card's driver is the card simulator, run by the driver service as
// the README's section says; it goes as a process does that is killed.
constexpr SLostUnit kCard{.model = "QY310",
                          .lines = 2,
                          .listed = "the card's lines listed",
                          .loss = "DRU transceiver read or write error",
                          .rounds = kRoundsWhileGone,
                          .comesBack = false};

// The program of the unit's model started, the unit installed through
// "Transceiver..." and pinging; null, with the failure counted, where not.
std::unique_ptr<app::CProgram> PingingOnTheUnit(CRoad& road, const SLostUnit& unit)
{
    auto program = road.StartProgram(unit.model, LostUnitTimings());
    if (!program)
        return nullptr;
    if (unit.first)
        CProgramChild::InstallFromTheMenu(*program, unit.first);
    road.check.Equal(CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine), unit.lines,
                     unit.listed);
    if (!road.check(PingingSounder(*program, 5) != nullptr, "pinging"))
        return nullptr;
    return program;
}

// A simulated unit that goes with its simulator and, where it comes back,
// is started again as it was.
template <typename Simulator>
int LoseTheSimulatedUnit(const typename Simulator::Settings& settings, const SLostUnit& unit)
{
    CRoad road;
    std::optional<Simulator> sim(std::in_place, settings);
    if (!road.check(sim->Start(), unit.started) || (unit.entered && !unit.entered(road)))
        return road.check.failures;
    auto program = PingingOnTheUnit(road, unit);
    if (!program)
        return road.check.failures;
    std::function<bool()> back;
    if (unit.comesBack)
        back = [&] { return sim.emplace(settings).Start(); };
    LoseTheUnit(
        road, *program, [&] { sim.reset(); }, unit.loss, unit.rounds, back);
    return road.check.failures;
}

int RunCard()
{
    CRoad road;
    const fs::path pidFile = road.env.Root() / "driver.pid";
    if (!road.check.Equal(InstallDriver({"io=210", "dma=6", "irq=9"}, "", pidFile.string()), CFenvoil::kExitDone,
                          "the card's driver installed"))
        return road.check.failures;
    auto program = PingingOnTheUnit(road, kCard);
    if (!program)
        return road.check.failures;
    pid_t driver = 0;
    std::ifstream(pidFile) >> driver;
    if (!road.check(driver > 0, "the driver's process id"))
        return road.check.failures;
    LoseTheUnit(
        road, *program, [&] { ::kill(driver, SIGTERM); }, kCard.loss, kCard.rounds, {}, true);
    return road.check.failures;
}

}  // namespace

TEST(ByHand, QY42UnitLostWhileRecordingRecordsNothingUntilItIsBack)
{
    nettest::RunNamespaceTest(
        [] { return LoseTheSimulatedUnit<CQY42Simulator>(RoadUnit<CQY42Simulator>(), kQY42Unit); });
}

TEST(ByHand, GeoUnitLostWhileRecordingRecordsNothingMore)
{
    nettest::RunNamespaceTest([] { return LoseTheSimulatedUnit<CGeoSimulator>(RoadUnit<CGeoSimulator>(), kGeoUnit); });
}

TEST(ByHand, HxuUnitLostWhileRecordingRecordsNothingUntilItIsBack)
{
    nettest::RunNamespaceTest([] { return LoseTheSimulatedUnit<CHxuSimulator>(ReadmeHxuUnit(), kHxuUnit); });
}

TEST(ByHand, WideBandUnitLostWhileRecordingRecordsNothingUntilItIsBack)
{
    nettest::RunNamespaceTest([] { return LoseTheSimulatedUnit<CNvuSimulator>(ReadmeNvuUnit(), kNvuUnit); });
}

TEST(ByHand, IsaCardWhoseDriverIsKilledWhileRecordingRecordsNothingMore)
{
    nettest::RunNamespaceTest([] { return RunCard(); });
}
