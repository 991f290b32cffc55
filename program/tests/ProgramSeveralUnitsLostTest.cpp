// A unit lost beside a living one, as a person meets it on a survey vessel
// with two units (a GEO deck unit, an HXU unit, a QY42 unit): both installed
// on the user's road, a line recording, then one unit goes (its simulator
// stopped). The living unit pings on into the line while the lost one is
// told lost; nothing is recorded for the lost unit's channels meanwhile and
// its depth rows show no depth; and when the unit's simulator starts again
// (a new instance on the same address) its channels record new pings.
#include "program/tests/LostUnitLine.h"

#include "transceivers/GEO.h"
#include "transceivers/HXU.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace lostunit;

// Loss texts of the lost HXU unit counted through (six silent waits each).
constexpr std::uint64_t kLossTexts = 4;
// Rounds of the sounder counted through while a lost QY42 unit is not set
// up again: a sounder held by it makes none.
constexpr std::uint64_t kRoundsWhileLost = 20;
// Pings of the living unit between two deadlines of a lost GEO unit (the
// internal trigger's time-out, 10 s): a living unit held by the lost one
// would make one a deadline.
constexpr std::size_t kPingsPerGeoDeadline = 10;

// A unit lost beside a living one, and what the living one records while
// the lost one is told lost: from the first loss text until the lost unit
// is told lost again as its type tells it (the HXU kLossTexts times more,
// the GEO a second time at its next deadline; a QY42 unit, which is not
// told again but waits to be set up, for kRoundsWhileLost rounds of the
// sounder), each channel of the living unit records at least `livingPings`.
struct SCase
{
    EUnit lost;
    EUnit living;
    std::size_t livingPings;
};

// Something the lost unit's loss is counted by, when first told.
std::uint64_t LossMark(SUnits& units, EUnit lost, CTransceiver& unit)
{
    switch (lost) {
    case EUnit::Hxu:
        return static_cast<CHXU&>(unit).GetSilentWaits();
    case EUnit::Geo:
        return static_cast<CGEO&>(unit).GetContactLosses();
    case EUnit::QY42:
        return units.sounder->GetPingCount();
    }
    return 0;
}

bool LossCountedThrough(SUnits& units, EUnit lost, CTransceiver& unit, std::uint64_t mark)
{
    switch (lost) {
    case EUnit::Hxu:
        return static_cast<CHXU&>(unit).GetSilentWaits() >= mark + kLossTexts * 6;
    case EUnit::Geo:
        return static_cast<CGEO&>(unit).GetContactLosses() >= std::max<std::uint64_t>(mark + 1, 2);
    case EUnit::QY42:
        return units.sounder->GetPingCount() >= mark + kRoundsWhileLost;
    }
    return false;
}

int LoseBeside(const SCase& c)
{
    SUnits units;
    Checks& check = units.road.check;
    if (!units.Up(c.lost, c.living))
        return check.failures;
    app::CProgram& program = *units.program;
    CByHand& hand = *units.hand;
    CTransceiver& lost = *units.Unit(c.lost);
    CTransceiver& living = *units.Unit(c.living);
    const std::string name = std::string("the ") + Name(c.lost) + " unit";
    if (!check(WaitFor([&] { return RowsShowBottom(program, lost); }, 30000), name + "'s depth rows show its bottom"))
        return check.failures;
    // Its rows warn of a lost bottom and alarm below 1 m: neither speaks
    // for a unit whose loss was told.
    if (!hand.SwitchOnDepthAlarms(lost, 1.0))
        return check.failures;
    units.StopSimulator(c.lost);
    // The steps while the unit is gone run on a timer: a lost network unit
    // is waited for in the program's search dialog, whose loop a wait of the
    // test would sit under until the unit is back. Each step gives up after
    // a while, and the unit is started again all the same, or the dialog
    // would never end.
    enum class Step { LossTold, Counted, NoDepth, Back } step = Step::LossTold;
    bool told = false, counted = false, noDepth = false, restarted = false;
    FileTime toldAt = 0, countedAt = 0, back = 0;
    std::uint64_t mark = 0, rounds = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point stepStart = Clock::now();
    const auto giveUp = std::chrono::seconds(120);
    QTimer steps;
    steps.setInterval(20);
    std::string alarmed;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (alarmed.empty())
            alarmed = hand.DepthAlarmShown();
        const bool late = Clock::now() - stepStart > giveUp;
        // Gone once its loss is told: a ping it sent before it went is
        // still its own, though a busy machine may take it in (and date it)
        // only after. A loss told by mistake before it went, and taken back
        // since, is not this one.
        if (step == Step::LossTold && (late || (hand.Showing(LossText(c.lost)) && lost.IsLost()))) {
            told = !late;
            toldAt = CFileTime::Now();
            mark = LossMark(units, c.lost, lost);
            rounds = units.sounder->GetPingCount();
            step = told ? Step::Counted : Step::Back;
            stepStart = Clock::now();
        }
        if (step == Step::Counted && (late || LossCountedThrough(units, c.lost, lost, mark))) {
            counted = !late;
            countedAt = CFileTime::Now();
            rounds = units.sounder->GetPingCount() - rounds;
            step = Step::NoDepth;
            stepStart = Clock::now();
        }
        if (step == Step::NoDepth && (late || RowsShowNoDepth(program, lost))) {
            noDepth = !late;
            step = Step::Back;
        }
        if (step == Step::Back && !restarted) {
            back = CFileTime::Now();
            restarted = true;
            units.StartSimulator(c.lost);
            steps.stop();
        }
    });
    steps.start();
    WaitFor([&] { return restarted; }, 600000);
    check(told, "the loss told: \"" + std::string(LossText(c.lost)) + "\" in the status bar, the unit lost");
    check(counted, name + "'s loss counted through beside the " + Name(c.living) + " unit: " + std::to_string(rounds) +
                       " rounds of the sounder meanwhile");
    check(noDepth, name + "'s depth rows show 0.00 without a bottom once its loss is told");
    check(alarmed.empty(), "the status bar while " + name + " is gone: \"" + alarmed + "\"");
    if (!check(restarted, name + "'s simulator started again"))
        return check.failures;
    hand.PingsAfter(back, std::string("pings of every channel after ") + name + " is back");
    hand.EndLine();
    const SLine line = hand.Line();
    const std::vector<unsigned> lostChannels = LineChannels(lost);
    if (counted) {
        const std::size_t livingPings = line.FewestBetween(LineChannels(living), toldAt, countedAt);
        check(livingPings >= c.livingPings,
              std::string("the ") + Name(c.living) + " unit's pings recorded on each " + "channel while " + name +
                  " was told lost: " + std::to_string(livingPings) + " of " + std::to_string(c.livingPings));
    }
    check.Equal(line.Between(lostChannels, toldAt, back), 0u, name + "'s pings recorded while it was gone");
    check.Equal(line.Invented(lostChannels), 0u,
                name + "'s records of pings that were not made (a copy of a channel's ping, or time 0)");
    units.road.Stop(program);
    return check.failures;
}

class SeveralUnits : public ::testing::TestWithParam<SCase>
{};

TEST_P(SeveralUnits, TheLivingUnitPingsOnTheLostOneRecordsNothingUntilItIsBack)
{
    const SCase c = GetParam();
    nettest::RunNamespaceTest([c] { return LoseBeside(c); });
}

// A sounder held by a lost HXU unit makes one round per loss text, one held
// by a lost GEO unit one per deadline, and one held by a lost QY42 unit
// none until it is set up again.
INSTANTIATE_TEST_SUITE_P(
    LostBesideALivingUnit, SeveralUnits,
    ::testing::Values(SCase{.lost = EUnit::Hxu, .living = EUnit::Geo, .livingPings = 2 * kLossTexts},
                      SCase{.lost = EUnit::Hxu, .living = EUnit::QY42, .livingPings = 3 * kLossTexts},
                      SCase{.lost = EUnit::Geo, .living = EUnit::Hxu, .livingPings = kPingsPerGeoDeadline},
                      SCase{.lost = EUnit::QY42, .living = EUnit::Geo, .livingPings = kRoundsWhileLost / 2}),
    [](const ::testing::TestParamInfo<SCase>& info) {
        return std::string(Name(info.param.lost)) + "LostBeside" + Name(info.param.living);
    });

}  // namespace
