// The ISA card lost, beside a network unit and alone, as a person meets it:
// the card's driver (the card simulator, run by the driver service as the
// README says) and, beside it, an HXU unit, both installed through
// "Transceiver..." from the shipped list. The card stops answering its
// triggers (the simulator told so by SIGUSR1) and comes back (SIGUSR2); then
// its driver is killed. Each time the card is told lost ("Lost contact with
// the DRU transceiver", "DRU transceiver read or write error"), the HXU
// unit's ping of every round is recorded meanwhile and nothing of the card's
// channels, and the card's depth rows show 0.00 without a bottom. A card
// alone that is lost either way leaves its rows at 0.00 and the rate pane at
// no rate.
#include "program/tests/LostUnitLine.h"

#include "transceivers/DRU.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

using namespace lostunit;

// Rounds of the sounder counted while the card is told lost.
constexpr std::uint64_t kRoundsLost = 10;
// A trigger the card leaves unanswered is told lost once the sounder's wait
// for an internal trigger has passed.
constexpr std::int64_t kInternalTriggerTimeout = 8000000;  // 0.8 s

// How the card goes: the signal its driver gets and the loss the status
// bar tells.
struct SCardLoss
{
    const char* name;
    int signal;
    const char* told;
};

constexpr SCardLoss kIgnoresTriggers{"the card ignores its triggers", SIGUSR1, "Lost contact with the DRU transceiver"};
constexpr SCardLoss kDriverKilled{"the card's driver killed", SIGTERM, "DRU transceiver read or write error"};

// The card's driver installed with the driver tool, the program started,
// the card (and the HXU unit, when it is beside it) installed through
// "Transceiver..." and pinging, status messages shown.
struct SCardRoad
{
    CRoad road;
    Checks& check = road.check;
    std::optional<CHxuSimulator> hxuSim;
    pid_t driver = 0;
    std::unique_ptr<app::CProgram> program;
    CEchoSounder* sounder = nullptr;
    CTransceiver* card = nullptr;
    CTransceiver* hxu = nullptr;
    std::optional<CByHand> hand;

    bool Pinging(bool besideHxu)
    {
        const fs::path pidFile = road.env.Root() / "driver.pid";
        if (!check.Equal(InstallDriver({"io=210", "dma=6", "irq=9"}, "", pidFile.string()), CFenvoil::kExitDone,
                         "the card's driver installed"))
            return false;
        if (besideHxu && !check(hxuSim.emplace(ReadmeHxuUnit()).Start(), "HXU simulator on 127.0.0.2"))
            return false;
        auto options = TestProgramOptions({"QY310"});
        options.unitTimings = LostUnitTimings();
        options.triggerTimeouts.internal = kInternalTriggerTimeout;
        program = road.Start(std::move(options), "QY310 started");
        if (!program)
            return false;
        check.Equal(CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine),
                    besideHxu ? 4 : 2, besideHxu ? "the card's and the HXU unit's lines listed" : "the card's lines");
        sounder = PingingSounder(*program, 5);
        if (!check(sounder != nullptr, "pinging"))
            return false;
        card = UnitOf<CDRU>(*sounder);
        hxu = UnitOf<CHXU>(*sounder);
        if (!check(card != nullptr, "the card in the sounder") || (besideHxu && !check(hxu != nullptr, "the HXU unit")))
            return false;
        std::ifstream(pidFile) >> driver;
        if (!check(driver > 0, "the driver's process id"))
            return false;
        hand.emplace(road, *program);
        return hand->ShowStatusMessages() && check(WaitFor([&] { return RowsShowBottom(*program, *card); }, 30000),
                                                   "the card's depth rows show its bottom");
    }

    // The card goes as `loss` says: its loss told on the status bar, then
    // kRoundsLost rounds of the sounder counted, and its depth rows without
    // a depth. The times and the count of those rounds.
    struct SSpan
    {
        FileTime from = 0, to = 0;
        std::uint64_t rounds = 0;
    };
    SSpan Lose(const SCardLoss& loss)
    {
        SSpan span;
        ::kill(driver, loss.signal);
        if (!check(WaitFor([&] { return hand->Showing(loss.told); }, 30000),
                   std::string(loss.name) + ": \"" + loss.told + "\" in the status bar"))
            return span;
        // The card's last ping may be in the round under way when its loss
        // is told: the rounds are counted from the one after it.
        const std::uint64_t told = sounder->GetPingCount();
        WaitFor([&] { return sounder->GetPingCount() > told; }, 30000);
        span.from = CFileTime::Now();
        const std::uint64_t first = sounder->GetPingCount();
        check(WaitFor([&] { return sounder->GetPingCount() >= first + kRoundsLost; }, 60000),
              std::string(loss.name) + ": the sounder goes on without the card");
        check(WaitFor([&] { return RowsShowNoDepth(*program, *card); }, 30000),
              std::string(loss.name) + ": the card's depth rows show 0.00 without a bottom");
        span.to = CFileTime::Now();
        span.rounds = sounder->GetPingCount() - first;
        return span;
    }

    // What the line holds of a span while the card was lost: the HXU
    // unit's ping of every round (but the one under way at either end) on
    // each of its channels, nothing of the card's.
    void CheckSpan(const SLine& line, const SSpan& span, const char* name)
    {
        if (span.rounds == 0)
            return;
        const std::size_t living = line.FewestBetween(LineChannels(*hxu), span.from, span.to);
        check.AtLeast(living + 1, static_cast<std::size_t>(span.rounds),
                      std::string(name) + ": the HXU unit's pings recorded on each channel in " +
                          std::to_string(span.rounds) + " rounds");
        check.Equal(line.Between(LineChannels(*card), span.from, span.to), 0u,
                    std::string(name) + ": the card's pings recorded while it was lost");
    }
};

int LoseTheCardBesideAnHxuUnit()
{
    SCardRoad r;
    if (!r.Pinging(true) || !r.hand->StartLine())
        return r.check.failures;
    const SCardRoad::SSpan ignored = r.Lose(kIgnoresTriggers);
    // Its triggers answered again, the card pings on into the line.
    const FileTime back = CFileTime::Now();
    ::kill(r.driver, SIGUSR2);
    r.check(WaitFor([&] { return RowsShowBottom(*r.program, *r.card); }, 30000),
            "the card back: its depth rows show its bottom");
    r.hand->PingsAfter(back, "the card back: pings of every channel recorded");
    const SCardRoad::SSpan killed = r.Lose(kDriverKilled);
    r.hand->EndLine();
    const SLine line = r.hand->Line();
    CheckNothingInvented(r.check, line);
    r.CheckSpan(line, ignored, kIgnoresTriggers.name);
    r.CheckSpan(line, killed, kDriverKilled.name);
    r.road.Stop(*r.program);
    return r.check.failures;
}

int LoseTheCardAlone(const SCardLoss& loss)
{
    SCardRoad r;
    if (!r.Pinging(false))
        return r.check.failures;
    QLabel* rate = r.program->Frame()->StatusBarWidget()->PaneLabel(app::ids::PING_RATE);
    const auto shown = [&] { return rate ? rate->text().trimmed().toStdString() : std::string(); };
    r.check(WaitFor([&] { return !shown().empty() && shown() != "0.0 Hz"; }, 20000),
            "the rate pane shows the card's rate: \"" + shown() + "\"");
    r.Lose(loss);
    r.check(WaitFor([&] { return shown() == "0.0 Hz"; }, 30000),
            std::string(loss.name) + ": the rate pane falls to no rate: \"" + shown() + "\"");
    r.road.Stop(*r.program);
    return r.check.failures;
}

}  // namespace

TEST(LostUnitRoads, ACardLostBesideAnHxuUnitHoldsNoneOfItsPingsAndShowsNoDepth)
{
    nettest::RunNamespaceTest([] { return LoseTheCardBesideAnHxuUnit(); });
}

TEST(LostUnitRoads, ALoneCardLostShowsNoDepthAndNoRate)
{
    for (const SCardLoss& loss : {kIgnoresTriggers, kDriverKilled}) {
        SCOPED_TRACE(loss.name);
        nettest::RunNamespaceTest([&loss] { return LoseTheCardAlone(loss); });
    }
}
