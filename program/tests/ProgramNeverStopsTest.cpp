// A survey vessel's units lost and back over and over, as a surveyor meets
// it: a GEO deck unit (sending a text telegram every ten pings) beside an
// HXU unit or a QY42 unit, both installed on the user's road, a line
// recording. The other unit's simulator is stopped and started again twenty
// times in one run, the GEO unit's own a few times among them (a new
// simulator on the same address). Each loss is told, the living unit pings
// on meanwhile, both units record new pings after every return, and the line
// holds no record of a ping that was not made. A sounder that stops for good
// fails the loss it stopped in, with the rounds it made there.
#include "program/tests/LostUnitLine.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace lostunit;
using Clock = std::chrono::steady_clock;

// The other unit's losses in one run; every kGeoEvery-th loss is the GEO
// unit's own instead.
constexpr int kOtherLosses = 20;
constexpr int kGeoEvery = 7;
constexpr int kGeoLosses = 3;
static_assert((kOtherLosses + kGeoLosses) / kGeoEvery == kGeoLosses);
// Rounds of the sounder while a unit is gone, once its loss is told (the
// living unit alone), and again once it is back (both units).
constexpr std::uint64_t kRounds = 30;
// The sounder's wait for an internal trigger (100 ns), which is the silent
// GEO unit's deadline too.
constexpr std::int64_t kInternalTriggerTimeout = 20000000;  // 2 s
// A step not reached by then: the sounder has stopped.
constexpr auto kStepBound = std::chrono::seconds(45);

// The steps of one loss and return. The status bar shows a text once
// while it is told again, so each loss waits for the last one's text (a
// QY42 unit's alarm) to leave the bar before its unit goes.
enum class EStep {
    Quiet,   // rounds of both units, the last loss text gone from the status bar; then the unit goes
    Told,    // its loss told
    Rounds,  // rounds of the living unit, the lost one's depth rows without a depth; then it is back
    Back,    // every channel of both units records new pings
};

const char* StepText(EStep step)
{
    switch (step) {
    case EStep::Quiet:
        return "rounds of both units, and the last loss text to leave the status bar";
    case EStep::Told:
        return "the loss to be told";
    case EStep::Rounds:
        return "rounds of the living unit, and the lost one's depth rows to show no depth";
    case EStep::Back:
        return "new pings of every channel to be recorded after the return";
    }
    return "";
}

// One loss and return, and when a person saw each step.
struct SLoss
{
    EUnit unit;
    FileTime told = 0;
    FileTime back = 0;
};

// The pings a unit's channels have taken.
std::uint64_t ChannelPings(const CTransceiver& unit)
{
    std::uint64_t n = 0;
    for (int i = 0; i < unit.GetChannelCount(); ++i)
        n += static_cast<std::uint64_t>(unit.GetChannelId(i)->GetPingCount());
    return n;
}

int LoseOverAndOver(EUnit other)
{
    SUnits units;
    units.internalTriggerTimeout = kInternalTriggerTimeout;
    units.geoSettings.textEvery = 10;
    // Ten silent waits tell a QY42 unit's loss: each as short as a busy
    // machine's unit answers in, so that twenty losses keep to minutes.
    units.timings.receiveWaitMs = 150;
    Checks& check = units.road.check;
    if (!units.Up(EUnit::Geo, other))
        return check.failures;
    app::CProgram& program = *units.program;
    CByHand& hand = *units.hand;
    CEchoSounder& sounder = *units.sounder;
    if (!check.Equal(hand.Line().pings.size(), static_cast<std::size_t>(sounder.GetChannelCount()),
                     "channels recorded into the line"))
        return check.failures;

    std::vector<SLoss> losses;
    for (int i = 0; i < kOtherLosses + kGeoLosses; ++i)
        losses.push_back({.unit = i % kGeoEvery == kGeoEvery - 1 ? EUnit::Geo : other});
    const auto living = [&](EUnit lost) { return lost == EUnit::Geo ? other : EUnit::Geo; };

    // The steps run on a timer: a lost QY42 unit is waited for in the
    // program's search dialog, whose loop a wait of the test would sit under
    // until the unit is back.
    std::size_t at = 0;
    EStep step = EStep::Quiet;
    Clock::time_point stepStart = Clock::now();
    std::uint64_t rounds = 0, lostPings = 0, livingPings = 0;
    const auto begin = [&](EStep next) {
        const SLoss& l = losses[at];
        step = next;
        stepStart = Clock::now();
        rounds = sounder.GetPingCount();
        lostPings = ChannelPings(*units.Unit(l.unit));
        livingPings = ChannelPings(*units.Unit(living(l.unit)));
    };
    begin(EStep::Quiet);
    bool simulatorDown = false, finished = false;
    std::string stopped;
    QTimer steps;
    steps.setInterval(20);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        SLoss& l = losses[at];
        const std::string loss = LossText(l.unit);
        const CTransceiver& lost = *units.Unit(l.unit);
        bool failed = false;
        switch (step) {
        case EStep::Quiet:
            if (sounder.GetPingCount() >= rounds + kRounds && !hand.Showing(loss)) {
                units.StopSimulator(l.unit);
                simulatorDown = true;
                begin(EStep::Told);
            }
            break;
        case EStep::Told:
            if (hand.Showing(loss)) {
                l.told = CFileTime::Now();
                begin(EStep::Rounds);
            }
            break;
        case EStep::Rounds:
            if (sounder.GetPingCount() >= rounds + kRounds && RowsShowNoDepth(program, lost)) {
                l.back = CFileTime::Now();
                failed = !units.StartSimulator(l.unit);
                simulatorDown = failed;
                begin(EStep::Back);
            }
            break;
        case EStep::Back:
            if (hand.Line().FewestAfter(l.back) >= kPingsRecorded) {
                if (++at == losses.size())
                    finished = true;
                else
                    begin(EStep::Quiet);
            }
            break;
        }
        if (!finished && !failed && Clock::now() - stepStart > kStepBound) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kStepBound).count();
            stopped = "loss " + std::to_string(at + 1) + " of " + std::to_string(losses.size()) + " (the " +
                      Name(l.unit) + " unit's): waited " + std::to_string(seconds) + " s for " + StepText(step) +
                      "; meanwhile " + std::to_string(sounder.GetPingCount() - rounds) + " rounds of the sounder (" +
                      std::to_string(sounder.GetPingCount()) + " in all), " +
                      std::to_string(ChannelPings(*units.Unit(living(l.unit))) - livingPings) + " pings of the " +
                      Name(living(l.unit)) + " unit's channels, " + std::to_string(ChannelPings(lost) - lostPings) +
                      " of the " + Name(l.unit) + " unit's; \"" + loss + "\" " +
                      (hand.Showing(loss) ? "shown" : "not shown") + ", the unit " +
                      (lost.IsLost() ? "lost" : "not lost");
            failed = true;
        }
        if (failed || finished) {
            steps.stop();
            // A unit waited for in the search dialog ends the wait.
            if (failed && simulatorDown)
                units.StartSimulator(l.unit);
            finished = true;
        }
    });
    steps.start();
    WaitFor([&] { return finished; }, 600000);
    if (!check(stopped.empty(), stopped) || !check.Equal(at, losses.size(), "losses gone through")) {
        units.road.Stop(program);
        return check.failures;
    }

    hand.EndLine();
    const SLine& line = hand.Line();
    CheckNothingInvented(check, line);
    // The first records of no ping, and where they lie among the losses.
    const std::vector<unsigned> geoChannels = LineChannels(*units.Unit(EUnit::Geo));
    const auto invented = line.InventedRecords();
    for (std::size_t r = 0; r < std::min<std::size_t>(invented.size(), 5); ++r) {
        const auto& [channel, i] = invented[r];
        const FileTime time = line.pings.at(channel)[i];
        const FileTime last = i > 0 ? line.pings.at(channel)[i - 1] : 0;
        std::string where = "before the first loss";
        for (std::size_t k = 0; k < losses.size() && losses[k].told != 0 && losses[k].told <= time; ++k)
            where = time < losses[k].back ? "while loss " + std::to_string(k + 1) + " was told"
                                          : std::to_string((time - losses[k].back) / 10000) + " ms after loss " +
                                                std::to_string(k + 1) + "'s return";
        const bool geo = std::find(geoChannels.begin(), geoChannels.end(), channel) != geoChannels.end();
        check(false, "channel " + std::to_string(channel) + " (the " + Name(geo ? EUnit::Geo : other) +
                         " unit's) records a ping " +
                         (time == 0 ? std::string("at the time 0")
                                    : "not after its last one (" + std::to_string((last - time) / 10) + " us before)") +
                         ", " + where);
    }
    for (std::size_t i = 0; i < losses.size(); ++i) {
        const SLoss& l = losses[i];
        const std::string what = "loss " + std::to_string(i + 1) + ", the " + Name(l.unit) + " unit";
        // Its last ping may still be on its way when the simulator stops,
        // and takes the time it arrives: nothing of it from its loss on.
        check.Equal(line.Between(LineChannels(*units.Unit(l.unit)), l.told, l.back), 0u,
                    what + ": its pings recorded while it was told lost");
        check.AtLeast(line.FewestBetween(LineChannels(*units.Unit(living(l.unit))), l.told, l.back),
                      std::size_t(kRounds / 2),
                      what + ": the " + Name(living(l.unit)) + " unit's pings recorded on each channel meanwhile");
    }
    units.road.Stop(program);
    return check.failures;
}

class NeverStops : public ::testing::TestWithParam<EUnit>
{};

TEST_P(NeverStops, TheOtherUnitAndTheGeoUnitLostAndBackOverAndOverBothRecordAfterEveryReturn)
{
    const EUnit other = GetParam();
    nettest::RunNamespaceTest([other] { return LoseOverAndOver(other); });
}

INSTANTIATE_TEST_SUITE_P(GeoBeside, NeverStops, ::testing::Values(EUnit::Hxu, EUnit::QY42),
                         [](const ::testing::TestParamInfo<EUnit>& info) { return std::string(Name(info.param)); });

}  // namespace
