// A sounder of several units, one of them lost while a line records: a GEO
// deck unit beside a QY42 unit, both installed on the user's road, inside a
// network namespace of the test's own. The GEO unit goes silent; the QY42
// unit pings on. Nothing is recorded or drawn for the GEO unit's channels
// while it is gone (its last ping is not taken again), the txt depth rows
// keep their place with no depth, and every row carries the time of a ping
// that was made. A GEO unit alone that goes silent leaves the rate pane at
// no rate.
#include "program/tests/LostUnitLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using namespace lostunit;

// Rounds the QY42 unit makes while the GEO unit is gone.
constexpr std::uint64_t kRoundsWhileGone = 10;
// The silent GEO unit is given up once the sounder has waited for its
// trigger as long as it would for an internal one.
constexpr std::int64_t kInternalTriggerTimeout = 8000000;  // 0.8 s

// The txt file's depth rows: time of day, depth text and kHz.
struct STxtRow
{
    std::string time;
    std::string depth;
    int khz = 0;
};

std::vector<STxtRow> ReadTxtRows(const fs::path& folder)
{
    std::vector<STxtRow> rows;
    for (const fs::path& txt : zv::recording::test::FilesWith(folder, ".txt")) {
        std::ifstream in(txt, std::ios::binary);
        for (std::string row; std::getline(in, row);) {
            // "ddMMyyyy\t\t\tHHmmss.cc\t\t\t,depth,kHz"
            const auto first = row.find("\t\t\t");
            const auto second = first == std::string::npos ? first : row.find("\t\t\t,", first + 3);
            if (second == std::string::npos)
                continue;
            STxtRow r;
            r.time = row.substr(first + 3, second - first - 3);
            const std::string rest = row.substr(second + 4);
            const auto comma = rest.find(',');
            r.depth = rest.substr(0, comma);
            r.khz = comma == std::string::npos ? 0 : std::atoi(rest.c_str() + comma + 1);
            rows.push_back(r);
        }
    }
    return rows;
}

// The columns the echograms of a unit's channels have made, drawn or on
// their way to the views: the most of each channel's views, summed.
std::uint64_t ColumnsOf(app::CProgram& program, const CTransceiver& unit)
{
    std::map<const CChannel*, std::uint64_t> most;
    for (CEchogramView* view : program.Frame()->findChildren<CEchogramView*>())
        if (CEchogramDoc* doc = view->GetDocument();
            doc && doc->GetChannel() && doc->GetChannel()->GetTransceiver() == &unit)
            most[doc->GetChannel()] = std::max(most[doc->GetChannel()], doc->GetColumnsMade());
    std::uint64_t columns = 0;
    for (const auto& entry : most)
        columns += entry.second;
    return columns;
}

int RunGeoLostBesideQY42()
{
    SUnits units;
    units.internalTriggerTimeout = kInternalTriggerTimeout;
    Checks& check = units.road.check;
    if (!units.Up(EUnit::Geo, EUnit::QY42))
        return check.failures;
    app::CProgram& program = *units.program;
    CByHand& hand = *units.hand;
    CEchoSounder& sounder = *units.sounder;
    const CTransceiver& geo = *units.Unit(EUnit::Geo);
    const CTransceiver& qy42 = *units.Unit(EUnit::QY42);
    const std::vector<unsigned> geoChannels = LineChannels(geo);
    const std::vector<unsigned> qy42Channels = LineChannels(qy42);
    if (!check.Equal(sounder.GetChannelCount(), int(geoChannels.size() + qy42Channels.size()),
                     "the sounder's channels: the GEO unit's and the QY42 unit's") ||
        !check.Equal(qy42Channels.size(), 1u, "the QY42 unit's one channel"))
        return check.failures;

    units.geoSim->SetFault(CGeoSimulator::Fault::Silent);
    // Gone once its loss is told: a loss told by mistake before it went
    // silent, and taken back since, is not this one.
    check(WaitFor([&] { return hand.Showing(LossText(EUnit::Geo)) && geo.IsLost(); }, 30000),
          "the loss told: \"" + std::string(LossText(EUnit::Geo)) + "\" in the status bar, the unit lost");
    const FileTime told = CFileTime::Now();
    // The GEO unit's last ping may be in the round under way when its loss
    // is told: the columns are counted from the round after it.
    const auto roundTold = sounder.GetPingCount();
    check(WaitFor([&] { return sounder.GetPingCount() > roundTold; }, 30000), "a round after the loss told");
    const std::uint64_t geoColumns = ColumnsOf(program, geo);
    const std::uint64_t qy42Columns = ColumnsOf(program, qy42);
    CChannel* qy42Channel = sounder.GetChannel(int(qy42Channels.front()) - 1);
    const int qy42Pings = qy42Channel->GetPingCount();
    check(WaitFor([&] { return qy42Channel->GetPingCount() >= qy42Pings + int(kRoundsWhileGone); }, 60000),
          "the QY42 unit pings on: " + std::to_string(qy42Channel->GetPingCount() - qy42Pings) + " pings");
    check.Equal(ColumnsOf(program, geo), geoColumns, "the GEO channels' echogram columns while the unit is gone");
    check.AtLeast(ColumnsOf(program, qy42), qy42Columns + kRoundsWhileGone / 2,
                  "the QY42 channel's echogram columns while the GEO unit is gone");
    const fs::path folder = [&] {
        std::string raw;
        program.Recorder().With([&](zv::recording::CStore& s) { raw = s.GetFilePath(); });
        return fs::path(raw).parent_path();
    }();
    hand.EndLine();

    const SLine line = hand.Line();
    check.Equal(line.skippedBytes, 0u, "the raw file holds whole datagrams only");
    check.Equal(line.Invented(), 0u, "records of pings that were not made (a copy of a channel's ping, or time 0)");
    for (unsigned c : geoChannels)
        check.Equal(line.Between(c, told, UINT64_MAX), 0u,
                    "the GEO channel " + std::to_string(c) + "'s pings recorded while it is gone");
    check.AtLeast(line.Between(qy42Channels.front(), told, UINT64_MAX), std::size_t(kRoundsWhileGone / 2),
                  "the QY42 channel's pings recorded while the GEO unit is gone");

    // Each round's rows keep the GEO channels' places: no depth for them
    // while the unit is gone, at the time of the QY42 unit's ping, not at
    // their own last. All channels are at 200 kHz; the QY42 unit's rows are
    // told by its bottom, shallower than the GEO unit's.
    const std::vector<STxtRow> rows = ReadTxtRows(folder);
    const double between = (kQY42BottomDepth + RoadUnit<CGeoSimulator>().bottomDepth) / 2;
    std::size_t geoRows = 0, qy42Rows = 0, geoWithout = 0, elsewhere = 0;
    std::set<std::string> timesWithout;
    for (const STxtRow& r : rows) {
        const double depth = std::atof(r.depth.c_str());
        if (r.khz != 200)
            ++elsewhere;
        else if (r.depth == "0.00") {
            ++geoRows;
            ++geoWithout;
            timesWithout.insert(r.time);
        } else
            ++(depth > between ? geoRows : qy42Rows);
    }
    check.Equal(elsewhere, 0u, "txt depth rows at a frequency of neither unit");
    check.Equal(geoRows, geoChannels.size() * qy42Rows, "a txt depth row of each channel in every round");
    // The last rounds' rows: each at its own ping's time.
    std::set<std::string> lastTimes;
    const std::size_t lastRows = std::min<std::size_t>(rows.size(), kRoundsWhileGone * (geoChannels.size() + 1));
    for (std::size_t i = rows.size() - lastRows; i < rows.size(); ++i)
        lastTimes.insert(rows[i].time);
    check.AtLeast(lastTimes.size(), std::size_t(kRoundsWhileGone / 2),
                  "the times of the last rounds' rows: those of pings made, not one frozen");
    check.AtLeast(geoWithout, geoChannels.size() * (kRoundsWhileGone / 2), "the GEO channels' rows without a depth");
    check.AtLeast(timesWithout.size(), std::size_t(kRoundsWhileGone / 2),
                  "the times of the GEO channels' rows without a depth: those of pings made, not one frozen");
    units.road.Stop(program);
    return check.failures;
}

int RunLoneGeoLost()
{
    SUnits units;
    units.internalTriggerTimeout = kInternalTriggerTimeout;
    Checks& check = units.road.check;
    if (!units.Pinging({EUnit::Geo}))
        return check.failures;
    app::CProgram& program = *units.program;
    QLabel* rate = program.Frame()->StatusBarWidget()->PaneLabel(app::ids::PING_RATE);
    const auto shown = [&] { return rate ? rate->text().trimmed().toStdString() : std::string(); };
    check(WaitFor([&] { return !shown().empty() && shown() != "0.0 Hz"; }, 20000),
          "the rate pane shows the unit's rate: \"" + shown() + "\"");
    units.geoSim->SetFault(CGeoSimulator::Fault::Silent);
    check(WaitFor([&] { return units.hand->Showing(LossText(EUnit::Geo)); }, 30000),
          "the loss told: \"" + std::string(LossText(EUnit::Geo)) + "\" in the status bar");
    check(WaitFor([&] { return shown() == "0.0 Hz"; }, 30000),
          "the rate pane falls to no rate while the unit is gone: \"" + shown() + "\"");
    const CTransceiver& unit = *units.Unit(EUnit::Geo);
    check(WaitFor([&] { return RowsShowNoDepth(program, unit); }, 30000),
          "the lost unit's depth rows show 0.00 without a bottom");
    units.road.Stop(program);
    return check.failures;
}

}  // namespace

TEST(SeveralUnits, GeoUnitLostBesideAQY42UnitRecordsAndDrawsNothingOfItsChannel)
{
    nettest::RunNamespaceTest([] { return RunGeoLostBesideQY42(); });
}

TEST(SeveralUnits, RatePaneFallsToNoRateWhileALoneUnitIsLost)
{
    nettest::RunNamespaceTest([] { return RunLoneGeoLost(); });
}
