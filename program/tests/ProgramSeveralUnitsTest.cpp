// A sounder of several units, one of them lost while a line records: a GEO
// deck unit beside a QY42 unit, each installed under its own name, inside a
// network namespace of the test's own. The GEO unit goes silent; the QY42
// unit pings on. Nothing is recorded or drawn for the GEO unit's channel
// while it is gone (its last ping is not taken again), the txt depth rows
// keep its place with no depth, and every row carries the time of a ping
// that was made. A GEO unit alone that goes silent leaves the rate pane at
// no rate.
#include "program/tests/LostUnitLine.h"

#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "testsupport/qy42/QY42LinkFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace lostunit;

constexpr std::uint32_t kGeoAddress = 0x7F000002;   // 127.0.0.2
constexpr std::uint32_t kQY42Address = 0x7F000003;  // 127.0.0.3
// Rounds the QY42 unit makes while the GEO unit is gone.
constexpr std::uint64_t kRoundsWhileGone = 10;

// The GEO unit's one channel, at 38 kHz; the QY42 unit's is at 200 kHz.
CTrList GeoEntry()
{
    CTrList e;
    e.channelNo = 1;
    e.unitAddress = kGeoAddress;
    e.frequencyKHz = 38.0;
    e.frequency = 38000.0;
    e.txPower = 1000.0;
    e.minMedMaxTxPower = "100 500 1000";
    e.sampleInterval = "0.0001";
    e.minMedMaxPulseLength = "0.0001 0.0002 0.0004 0.0008 0.0016";
    e.gain = "26";
    e.transceiverId = "GEO";
    e.type = TransceiverType::GEO;
    // Listed by description: before the QY42 unit's "QY42 200 kHz 1".
    std::string description = "GEO 38 kHz 1";
    e.FormatDescription(&description, e.type);
    return e;
}

// The GEO unit first, so that its channel is the sounder's first; the QY42
// unit beside it when `beside`.
void InstallUnits(bool beside)
{
    CRegistrySupport reg;
    if (!reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"))
        return;
    CTransceiverInstallation installation;
    installation.Initialize();
    HKEY key = installation.OpenChannelsKey();
    installation.WriteChannelEntry(GeoEntry(), key);
    if (beside)
        installation.WriteChannelEntry(zv::test::QY42ChannelEntry(kQY42Address), key);
    reg.CloseKey(key);
    reg.CloseRootKeys();
}

CGeoSimulator::Settings GeoUnit()
{
    CGeoSimulator::Settings geo;
    geo.address = kGeoAddress;
    geo.channels = 1;
    geo.beginAnswer = "GEOSIM deck unit\r\nVersion: 2.3\r\nSerial no. 4711\r\nEthernet: 02-00-00-00-12-67\r\n"
                      "Frequency: 38.000 kHz\r\n";
    return geo;
}

std::unique_ptr<app::CProgram> StartTheProgram(CRoad& road)
{
    auto options = TestProgramOptions({"QY310"});
    options.unitTimings = LostUnitTimings();
    // The silent GEO unit is given up once the sounder has waited for its
    // trigger as long as it would for an internal one.
    options.triggerTimeouts.internal = 8000000;  // 0.8 s
    return road.Start(std::move(options), "QY310 started");
}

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

// The columns the echogram of a channel has taken.
std::uint64_t ColumnsOf(app::CProgram& program, const CChannel* channel)
{
    std::uint64_t most = 0;
    for (CEchogramView* view : program.Frame()->findChildren<CEchogramView*>())
        if (view->GetDocument() && view->GetDocument()->GetChannel() == channel)
            most = std::max(most, view->GetDocument()->Shown().number);
    return most;
}

int RunGeoLostBesideQY42()
{
    CRoad road;
    Checks& check = road.check;
    CQY42Simulator::Settings qy42;
    qy42.address = kQY42Address;
    if (!road.StartSimulator<CQY42Simulator>(qy42, "QY42 unit on 127.0.0.3"))
        return check.failures;
    CGeoSimulator* geo = road.StartSimulator<CGeoSimulator>(GeoUnit(), "GEO unit on 127.0.0.2");
    if (!geo)
        return check.failures;
    InstallUnits(true);
    auto program = StartTheProgram(road);
    if (!program)
        return check.failures;
    CEchoSounder* sounder = road.WaitForPings(*program, 5, "pings of both units", 60000,
                                              [](CEchoSounder& s) { return s.GetChannelCount() == 2; });
    if (!sounder)
        return check.failures;
    CChannel* geoChannel = sounder->GetChannel(0);
    CChannel* qy42Channel = sounder->GetChannel(1);
    if (!check(geoChannel && qy42Channel && geoChannel->GetTransceiver() &&
                   geoChannel->GetTransceiver()->GetTypeCode() == TransceiverType::GEO,
               "the GEO unit's channel is the first"))
        return check.failures;

    CByHand hand(road, *program);
    if (!hand.ShowStatusMessages() || !hand.StartLine())
        return check.failures;

    geo->SetFault(CGeoSimulator::Fault::Silent);
    check(WaitFor([&] { return hand.Showing("Lost contact with GEO transceiver"); }, 30000),
          "the loss told: \"Lost contact with GEO transceiver\" in the status bar");
    const FileTime told = CFileTime::Now();
    const std::uint64_t geoColumns = ColumnsOf(*program, geoChannel);
    const std::uint64_t qy42Columns = ColumnsOf(*program, qy42Channel);
    const int qy42Pings = qy42Channel->GetPingCount();
    check(WaitFor([&] { return qy42Channel->GetPingCount() >= qy42Pings + int(kRoundsWhileGone); }, 60000),
          "the QY42 unit pings on: " + std::to_string(qy42Channel->GetPingCount() - qy42Pings) + " pings");
    check.Equal(ColumnsOf(*program, geoChannel), geoColumns, "the GEO channel's echogram columns while it is gone");
    check.AtLeast(ColumnsOf(*program, qy42Channel), qy42Columns + kRoundsWhileGone / 2,
                  "the QY42 channel's echogram columns while the GEO unit is gone");
    const fs::path folder = [&] {
        std::string raw;
        program->Recorder().With([&](zv::recording::CStore& s) { raw = s.GetFilePath(); });
        return fs::path(raw).parent_path();
    }();
    hand.EndLine();

    const SLine line = hand.Line();
    check.Equal(line.skippedBytes, 0u, "the raw file holds whole datagrams only");
    check.Equal(line.Invented(), 0u, "records of pings that were not made (a copy of a channel's ping, or time 0)");
    check.Equal(line.Between(1, told, UINT64_MAX), 0u, "the GEO channel's pings recorded while it is gone");
    check.AtLeast(line.Between(2, told, UINT64_MAX), std::size_t(kRoundsWhileGone / 2),
                  "the QY42 channel's pings recorded while the GEO unit is gone");

    // Each round's rows keep the GEO channel's place: no depth for it while
    // it is gone, at the time of the QY42 unit's ping, not at its own last.
    const std::vector<STxtRow> rows = ReadTxtRows(folder);
    std::size_t geoRows = 0, qy42Rows = 0, geoWithout = 0;
    std::set<std::string> timesWithout;
    for (const STxtRow& r : rows) {
        geoRows += r.khz == 38 ? 1 : 0;
        qy42Rows += r.khz == 200 ? 1 : 0;
        if (r.khz == 38 && r.depth == "0.00") {
            ++geoWithout;
            timesWithout.insert(r.time);
        }
    }
    check.Equal(geoRows, qy42Rows, "a txt depth row of each channel in every round");
    // The last rounds' rows: each at its own ping's time.
    std::set<std::string> lastTimes;
    for (std::size_t i = rows.size() > 2 * kRoundsWhileGone ? rows.size() - 2 * kRoundsWhileGone : 0; i < rows.size();
         ++i)
        lastTimes.insert(rows[i].time);
    check.AtLeast(lastTimes.size(), std::size_t(kRoundsWhileGone / 2),
                  "the times of the last rounds' rows: those of pings made, not one frozen");
    check.AtLeast(geoWithout, std::size_t(kRoundsWhileGone / 2), "the GEO channel's rows without a depth");
    check.AtLeast(timesWithout.size(), std::size_t(kRoundsWhileGone / 2),
                  "the times of the GEO channel's rows without a depth: those of pings made, not one frozen");
    road.Stop(*program);
    return check.failures;
}

int RunLoneGeoLost()
{
    CRoad road;
    Checks& check = road.check;
    CGeoSimulator* geo = road.StartSimulator<CGeoSimulator>(GeoUnit(), "GEO unit on 127.0.0.2");
    if (!geo)
        return check.failures;
    InstallUnits(false);
    auto program = StartTheProgram(road);
    if (!program)
        return check.failures;
    CEchoSounder* sounder = road.WaitForPings(*program, 10, "pings of the GEO unit", 60000, CRoad::WithChannels);
    if (!sounder)
        return check.failures;
    QLabel* rate = program->Frame()->StatusBarWidget()->PaneLabel(app::ids::PING_RATE);
    const auto shown = [&] { return rate ? rate->text().trimmed().toStdString() : std::string(); };
    check(WaitFor([&] { return !shown().empty() && shown() != "0.0 Hz"; }, 20000),
          "the rate pane shows the unit's rate: \"" + shown() + "\"");
    CByHand hand(road, *program);
    if (!hand.ShowStatusMessages())
        return check.failures;
    geo->SetFault(CGeoSimulator::Fault::Silent);
    check(WaitFor([&] { return hand.Showing("Lost contact with GEO transceiver"); }, 30000),
          "the loss told: \"Lost contact with GEO transceiver\" in the status bar");
    check(WaitFor([&] { return shown() == "0.0 Hz"; }, 30000),
          "the rate pane falls to no rate while the unit is gone: \"" + shown() + "\"");
    const CTransceiver* unit = sounder->GetTransceiver(0);
    check(unit && WaitFor([&] { return RowsShowNoDepth(*program, *unit); }, 30000),
          "the lost unit's depth rows show 0.00 without a bottom");
    road.Stop(*program);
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
