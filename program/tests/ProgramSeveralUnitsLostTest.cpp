// A unit lost beside a living one, as a person meets it on a survey vessel
// with a GEO deck unit and an HXU unit: both installed on the user's road,
// a line recording, then one unit goes (its simulator stopped). The living
// unit pings on into the line while the lost one is told lost again and
// again; the lost unit's depth rows show no depth meanwhile; and when the
// unit's simulator starts again (a new instance on the same address) its
// channels record new pings.
#include "program/tests/LostUnitLine.h"

#include "display/DepthDoc.h"
#include "display/ui/DepthView.h"
#include "engine/Channel.h"
#include "transceivers/GEO.h"
#include "transceivers/HXU.h"

#include <gtest/gtest.h>

namespace {

using namespace lostunit;

// The HXU unit beside the deck unit of the road's address; it shares the
// broadcast port with it.
constexpr std::uint32_t kHxuAddress = 0x7F000003;  // 127.0.0.3
constexpr const char* kHxuLoss = "Lost contact with HXU transceiver";
constexpr const char* kGeoLoss = "Lost contact with GEO transceiver";
// Loss texts of the lost HXU unit counted through (six silent waits each).
constexpr std::uint64_t kLossTexts = 4;
// Pings of the living unit's channels recorded meanwhile, at the least: a
// sounder held by the lost unit makes one round per loss text, four
// channels of the GEO unit each.
constexpr std::size_t kLivingPings = 8 * kLossTexts;

CHxuSimulator::Settings HxuBeside()
{
    CHxuSimulator::Settings settings = ReadmeHxuUnit();
    settings.address = kHxuAddress;
    return settings;
}

template <typename Unit>
Unit* UnitOf(CEchoSounder& sounder)
{
    for (int i = 0; i < sounder.GetTransceiverCount(); ++i)
        if (auto* unit = dynamic_cast<Unit*>(sounder.GetTransceiver(i)))
            return unit;
    return nullptr;
}

// The line's channel numbers of a unit's channels.
std::vector<unsigned> LineChannels(const CTransceiver& unit)
{
    std::vector<unsigned> numbers;
    for (int i = 0; i < unit.GetChannelCount(); ++i)
        numbers.push_back(static_cast<unsigned>(unit.GetChannelId(i)->GetChannelId() + 1));
    return numbers;
}

std::size_t PingsBetween(const SLine& line, const std::vector<unsigned>& channels, FileTime from, FileTime to)
{
    std::size_t n = 0;
    for (unsigned c : channels)
        n += line.Between(c, from, to);
    return n;
}

// What the depth rows of a unit's channels show now.
std::vector<CDepthDoc::SShownDepth> DepthRows(app::CProgram& program, const CTransceiver& unit)
{
    std::vector<CDepthDoc::SShownDepth> rows;
    for (CDepthView* view : program.Frame()->findChildren<CDepthView*>())
        if (CDepthDoc* doc = view->GetDocument();
            doc && doc->GetChannel() && doc->GetChannel()->GetTransceiver() == &unit && doc->Shown().number)
            rows.push_back(doc->Shown());
    return rows;
}

bool RowsShowBottom(app::CProgram& program, const CTransceiver& unit)
{
    const auto rows = DepthRows(program, unit);
    return rows.size() == static_cast<std::size_t>(unit.GetChannelCount()) &&
           std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.bottomFound && r.depth > 0.0; });
}

bool RowsShowNoDepth(app::CProgram& program, const CTransceiver& unit)
{
    const auto rows = DepthRows(program, unit);
    return rows.size() == static_cast<std::size_t>(unit.GetChannelCount()) &&
           std::all_of(rows.begin(), rows.end(), [](const auto& r) { return !r.bottomFound && r.depth == 0.0; });
}

// Both simulators, the program with both units installed through
// "Transceiver..." and pinging, a line recording, and the lost unit's
// depth rows showing its bottom; then `run` with the units.
struct SBoth
{
    CRoad road;
    std::optional<CGeoSimulator> geoSim;
    std::optional<CHxuSimulator> hxuSim;
    std::unique_ptr<app::CProgram> program;
    std::optional<CByHand> hand;
    CGEO* geo = nullptr;
    CHXU* hxu = nullptr;

    bool Up()
    {
        Checks& check = road.check;
        geoSim.emplace(RoadUnit<CGeoSimulator>());
        hxuSim.emplace(HxuBeside());
        if (!check(geoSim->Start(), "GEO simulator on 127.0.0.2") ||
            !check(hxuSim->Start(), "HXU simulator on 127.0.0.3"))
            return false;
        program = road.StartProgram("QY310", LostUnitTimings());
        if (!program)
            return false;
        CProgramChild::InstallFromTheMenu(*program, EnableTheDeckUnit);
        check.Equal(CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine), 6,
                    "the tow fish's and the HXU unit's lines listed");
        CEchoSounder* sounder = PingingSounder(*program, 5);
        if (!check(sounder != nullptr, "pinging"))
            return false;
        geo = UnitOf<CGEO>(*sounder);
        hxu = UnitOf<CHXU>(*sounder);
        if (!check(geo && hxu, "a GEO and an HXU unit in the sounder"))
            return false;
        hand.emplace(road, *program);
        return hand->ShowStatusMessages() && hand->StartLine();
    }
};

int HxuLostBesideGeo()
{
    SBoth both;
    Checks& check = both.road.check;
    if (!both.Up())
        return check.failures;
    app::CProgram& program = *both.program;
    CHXU& hxu = *both.hxu;
    if (!check(WaitFor([&] { return RowsShowBottom(program, hxu); }, 30000),
               "the HXU unit's depth rows show its bottom"))
        return check.failures;
    both.hxuSim.reset();
    if (!check(WaitFor([&] { return both.hand->Showing(kHxuLoss); }, 60000), "the loss told"))
        return check.failures;
    const FileTime told = CFileTime::Now();
    const std::uint64_t waits = hxu.GetSilentWaits();
    check(WaitFor([&] { return hxu.GetSilentWaits() >= waits + kLossTexts * 6; }, 120000),
          "the HXU unit's loss told again and again");
    const FileTime later = CFileTime::Now();
    check(WaitFor([&] { return RowsShowNoDepth(program, hxu); }, 10000),
          "the lost unit's depth rows show 0.00 without a bottom");
    if (!check(both.hxuSim.emplace(HxuBeside()).Start(), "the HXU simulator started again"))
        return check.failures;
    const FileTime back = CFileTime::Now();
    both.hand->PingsAfter(back, "pings of every channel after the HXU unit is back");
    both.hand->EndLine();
    const SLine line = both.hand->Line();
    const std::size_t living = PingsBetween(line, LineChannels(*both.geo), told, later);
    check(living >= kLivingPings, "the GEO unit's pings recorded while the HXU unit was told lost " +
                                      std::to_string(kLossTexts) + " times: " + std::to_string(living));
    both.road.Stop(program);
    return check.failures;
}

int GeoLostBesideHxu()
{
    SBoth both;
    Checks& check = both.road.check;
    if (!both.Up())
        return check.failures;
    app::CProgram& program = *both.program;
    CGEO& geo = *both.geo;
    if (!check(WaitFor([&] { return RowsShowBottom(program, geo); }, 30000),
               "the GEO unit's depth rows show its bottom"))
        return check.failures;
    both.geoSim.reset();
    if (!check(WaitFor([&] { return both.hand->Showing(kGeoLoss); }, 60000), "the loss told"))
        return check.failures;
    const FileTime told = CFileTime::Now();
    // Told lost a second time: the unit is called back at each deadline,
    // not only the first.
    check(WaitFor([&] { return geo.GetContactLosses() >= 2; }, 60000), "the GEO unit's loss told again");
    const FileTime later = CFileTime::Now();
    check(WaitFor([&] { return RowsShowNoDepth(program, geo); }, 10000),
          "the lost unit's depth rows show 0.00 without a bottom");
    if (!check(both.geoSim.emplace(RoadUnit<CGeoSimulator>()).Start(), "a new GEO simulator on the same address"))
        return check.failures;
    const FileTime back = CFileTime::Now();
    both.hand->PingsAfter(back, "pings of every channel after the GEO unit is back");
    both.hand->EndLine();
    const SLine line = both.hand->Line();
    check(PingsBetween(line, LineChannels(*both.hxu), told, later) > 0,
          "the HXU unit's pings recorded while the GEO unit was lost");
    both.road.Stop(program);
    return check.failures;
}

}  // namespace

TEST(SeveralUnits, HxuLostBesideGeoHoldsNoRoundAndPingsAgainWhenBack)
{
    nettest::RunNamespaceTest([] { return HxuLostBesideGeo(); });
}

TEST(SeveralUnits, GeoLostBesideHxuIsTakenBackByANewInstance)
{
    nettest::RunNamespaceTest([] { return GeoLostBesideHxu(); });
}
