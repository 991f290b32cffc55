// The program records a live sounder: with the simulated network unit (in a
// network namespace of the test's own), the recorder's command starts and
// stops a survey line, the line counter follows, the raw file holds whole
// pings with the tide of a live tide telegram, and "Store..." changes the
// recorder's settings in between; "Echogram Storage Parameters" saves its
// values under the operation's "Store" key.
#include "outputs/QYNet.h"
#include "recording/Store.h"
#include "recording/tests/ProductReaders.h"
#include "recording/tests/StoreFixture.h"
#include "sensors/GeographicInfo.h"
#include "sensors/Navigation.h"
#include "sim/qy42/QY42Simulator.h"
#include "sounder/OperationControl.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/RegistrySupport.h"
#include "platform/FileTime.h"
#include "platform/Socket.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestProgram.h"
#include "sensors/NmeaDecoder.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/qy42/QY42LinkFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

using nettest::Checks;

// "Annotation..." with a text typed in; whether the dialog came.
bool TypeAnnotation(app::CMainFrame& frame)
{
    bool annotated = false;
    QTimer typist;
    typist.setInterval(10);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* text = dialog ? dialog->findChild<QLineEdit*>("IDC_ANNOTATION_TEXT") : nullptr;
        if (!text)
            return;
        text->setText("Buoy 7 to port");
        dialog->accept();
        annotated = true;
    });
    typist.start();
    frame.RunCommand(app::cmd::ANNOTATION);
    typist.stop();
    return annotated;
}

// "Echogram Storage Parameters" saved its values under the operation's
// "Store" at once.
void CheckEchogramStorageSaved(Checks& check)
{
    CRegistrySupport reg;
    const HKEY user = CRegistrySupport::UserRootKey();
    const char* key = "OperationControl\\Operation\\Normal\\Store";
    DWORD surface = 0, echogram = 0, save = 0;
    double bottom = 0.0;
    check(reg.GetDword(user, key, "EchogramSurfaceCount", surface, FALSE),
          "EchogramSurfaceCount saved: " + std::to_string(surface));
    check.Equal(surface, 321u, "EchogramSurfaceCount saved: " + std::to_string(surface));
    check(reg.GetDword(user, key, "Echogram1", echogram, FALSE), "Echogram1 saved");
    check.Equal(echogram, 1u, "Echogram1 saved");
    check(reg.GetDword(user, key, "SaveEchogramData", save, FALSE), "SaveEchogramData saved");
    check.Equal(save, 1u, "SaveEchogramData saved");
    check(reg.GetDouble(user, key, "EchogramRangeBottom", bottom, FALSE), "EchogramRangeBottom saved");
    check.Equal(bottom, 42.5, "EchogramRangeBottom saved");
}

// The line's one raw file; none, with the failure counted, where there is
// not one.
std::optional<fs::path> TheRawFile(Checks& check, const fs::path& folder)
{
    const auto files = zv::recording::test::FilesWith(folder, ".raw");
    if (!check.Equal(files.size(), 1u, "one raw file, not " + std::to_string(files.size())))
        return std::nullopt;
    return files[0];
}

// A line started with the record command, as the line counter's click
// posts it: recording, with a raw file in the survey folder.
void StartLine(Checks& check, app::CProgram& program, const fs::path& folder)
{
    PostMessage(program.Frame()->GetSafeHwnd(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    check(WaitFor([&] { return CProgramChild::Recording(program); }, 20000), "recording");
    check(WaitFor([&] { return !zv::recording::test::FilesWith(folder, ".raw").empty(); }, 20000),
          "a raw file in the survey folder");
}

// The record command again, and the program stopped.
void EndLine(CProgramChild& child, app::CProgram& program)
{
    PostMessage(program.Frame()->GetSafeHwnd(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    child.check(WaitFor([&] { return !CProgramChild::Recording(program); }, 20000), "recording stopped");
    child.Stop(program);
}

// The one raw file of the line: whole pings of the channel, the annotation
// and the telegram's tide in each.
void CheckTheRecordedLine(Checks& check, const fs::path& folder)
{
    const std::optional<fs::path> file = TheRawFile(check, folder);
    if (!file)
        return;
    check.Equal(file->filename().string().rfind("L0000-", 0), 0u, "named by its line: " + file->filename().string());
    const auto rb = zv::recording::test::ReadBack(*file);
    check.Equal(rb.skipped, 0u, "whole datagrams");
    if (check.Equal(rb.configs.size(), 1u, "one configuration of one channel"))
        check.Equal(rb.configs[0].channels.size(), 1u, "one configuration of one channel");
    check.AtLeast(rb.power.size(), 3u, "at least three pings, not " + std::to_string(rb.power.size()));
    check.Equal(std::count(rb.annotations.begin(), rb.annotations.end(), "Buoy 7 to port"), 1,
                "the annotation recorded");
    for (std::size_t d = 0; d < rb.power.size(); ++d) {
        check.Equal(rb.channels[d], 1, "ping " + std::to_string(d) + " of channel 1 with samples");
        check(!rb.power[d].empty(), "ping " + std::to_string(d) + " of channel 1 with samples");
        check.Equal(rb.tides[d], -1.25,
                    "ping " + std::to_string(d) + " with the telegram's tide, not " + std::to_string(rb.tides[d]));
    }
}

int RunRecordCommand()
{
    CProgramChild child;
    Checks& check = child.check;
    if (!child.StartRecordingUnit())
        return check.failures;
    const fs::path folder = child.Survey();

    auto options = TestProgramOptions({"QY310"});
    int dialogs = 0;
    options.storeDialog = [&](zv::recording::SStoreDialogValues& v) {
        ++dialogs;
        v.settings.lineNumber = 5;
        return true;
    };
    std::vector<std::string> echogramTitles;
    options.echogramDialog = [&](zv::recording::SStoreEchogramValues& v) {
        echogramTitles.push_back(v.Title());
        v.echogram[0] = true;
        v.surfaceCount = 321;
        v.rangeBottom = 42.5;
        return true;
    };
    auto program = child.Start(std::move(options));
    if (!program)
        return check.failures;
    app::CMainFrame* frame = program->Frame();
    CEchoSounder* sounder = child.WaitForPings(*program, 3, "pings from the unit");
    app::CStatus* status = frame ? frame->GetStatus() : nullptr;
    if (!check(sounder && sounder->GetRecorder() && status, "a running sounder with a recorder"))
        return check.failures;
    const auto lineCounter = [&] {
        const app::StatusPane* pane = status->FindPane(app::ids::LINE_COUNTER);
        return pane ? pane->text + (pane->active ? " on" : " off") : std::string("none");
    };
    check(WaitFor([&] { return lineCounter() == "L0000 off"; }), "line counter at the start: " + lineCounter());

    // A tide telegram from the network: every recorded ping carries it.
    program->ParseNmeaTelegram("$PQTIDE,x,1.25", CFileTime::Now(), kNmeaFromNetwork);

    // The line counter's click posts this command.
    PostMessage(frame->GetSafeHwnd(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    check(WaitFor([&] { return lineCounter() == "L0000 on"; }), "line counter while recording: " + lineCounter());
    check(WaitFor([&] { return !zv::recording::test::FilesWith(folder, ".raw").empty(); }, 20000),
          "a raw file in the survey folder");
    const std::uint64_t pings = sounder->GetPingCount();
    check(WaitFor([&] { return sounder->GetPingCount() >= pings + 3; }, 20000), "pings while recording");

    // A live sounder takes a text typed into "Annotation...".
    check(frame->QueryCommand(app::cmd::ANNOTATION).enabled, "Annotation... enabled while a live sounder runs");
    check(TypeAnnotation(*frame), "the annotation dialog ran");
    PostMessage(frame->GetSafeHwnd(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    check(WaitFor([&] { return lineCounter() == "L0001 off"; }), "line counter after the stop: " + lineCounter());

    // Live and not logging: "Store..." runs its dialog and takes the line.
    check(frame->QueryCommand(app::cmd::STORE).enabled, "Store... enabled while a live sounder runs");
    frame->RunCommand(app::cmd::STORE);
    check.Equal(dialogs, 1, "the dialog ran");
    check(WaitFor([&] { return lineCounter() == "L0005 off"; }), "line counter after Store...: " + lineCounter());

    // "Echogram Storage Parameters" on a live sounder: the recorder takes
    // the values and saves them under the operation's "Store" at once.
    check(frame->QueryCommand(app::cmd::ECHOGRAM_STORAGE).enabled, "Echogram Storage Parameters enabled");
    frame->RunCommand(app::cmd::ECHOGRAM_STORAGE);
    if (check.Equal(echogramTitles.size(), 1u, "the dialog ran once"))
        check.Equal(echogramTitles[0], "Echogram Parameters - Normal", "the dialog titled Normal");
    CheckEchogramStorageSaved(check);

    child.Stop(*program);

    CheckTheRecordedLine(check, folder);
    return check.failures;
}

TEST(ProgramRecording, RecordCommandRecordsTheLiveSounderIntoTheSurveyFolder)
{
    nettest::RunNamespaceTest(RunRecordCommand);
}

// A position from the network: on a first use with the position source
// "Network" and the sentence GGA, a GGA another program sends to the network input port while the unit pings
// becomes the position text, enters the geographic history and is recorded
// (the raw file's sentences, the txt file's). The navigation's "Data Input"
// shows its serial line only.
int RunNetworkPosition()
{
    CProgramChild child;
    Checks& check = child.check;
    const fs::path folder = child.Survey();
    const CQY42Simulator* unit = child.StartRecordingUnit({}, [&](CRegistrySupport& reg) {
        const HKEY user = CRegistrySupport::UserRootKey();
        reg.SetDword(user, "OperationControl\\Operation\\Normal\\Store", "Txt", 1);
        // A first use: "Network" and the sentence GGA chosen, no layout
        // ever given.
        const char* navigation = "Sensors\\Installed\\Navigation";
        reg.SetDword(user, navigation, "PositionSource", CNavigation::kSourceNetwork);
        reg.SetDword(user, navigation, "NavigationSentence", 1);
    });
    if (!unit)
        return check.failures;

    auto program = child.Start(TestProgramOptions({"QY310"}));
    if (!program)
        return check.failures;
    app::CPelmaris& pelmaris = program->Application();
    CEchoSounder* sounder = child.WaitForPings(*program, 3, "pings from the unit");
    auto* net = pelmaris.Sensor<CQYNet>(app::SensorId::NetworkOutput);
    auto* navigation = pelmaris.Sensor<CNavigation>(app::SensorId::Navigation);
    if (!check(sounder && sounder->GetRecorder() && net && net->Port().IsOpen() && navigation,
               "a running sounder with a recorder, the network input port and the navigation"))
        return check.failures;
    check.Equal(net->Port().LocalPort(), 10183, "the network input port is 10183");
    CGeographicInfo& history = program->GeographicInfo();
    history.EnsureHistoryLength(50);
    StartLine(check, *program, folder);

    CSocket sender;
    check(sender.Create(CSocket::Udp), "a sender");
    const SocketAddress port(SocketAddress::kLoopback, net->Port().LocalPort());
    const std::string gga = "$GPGGA,123519,5957.1234,N,01043.5678,E,1,08,0.9,12.5,M,40.0,M,,";
    const std::size_t positions = history.PositionCount();
    // Sent until it arrives: the first may come before the history is on.
    check(WaitFor(
              [&] {
                  sender.SendTo(gga.data(), gga.size(), port);
                  return program->Decoder().GetPositionText() == "5957.1234,N,01043.5678,E" &&
                         history.PositionCount() > positions;
              },
              20000),
          "the position text and the history from the network: " + program->Decoder().GetPositionText());
    const std::uint64_t pings = sounder->GetPingCount();
    check(WaitFor([&] { return sounder->GetPingCount() >= pings + 2; }, 20000), "pings after the position");
    check(navigation->Monitor().Text().empty(), "\"Data Input\" empty: " + navigation->Monitor().Text());
    EndLine(child, *program);

    if (const std::optional<fs::path> raw = TheRawFile(check, folder)) {
        const auto rb = zv::recording::test::ReadBack(*raw);
        check.AtLeast(std::count(rb.sentences.begin(), rb.sentences.end(), gga), 1, "the GGA in the raw file");
    }
    const auto txts = zv::recording::test::FilesWith(folder, ".txt");
    if (check.Equal(txts.size(), 1u, "one txt file, not " + std::to_string(txts.size()))) {
        std::vector<std::string> lines;
        const auto bytes = zv::recording::test::ReadBytes(txts[0]);
        check(zv::recording::test::SplitCrLf(std::string(bytes.begin(), bytes.end()), lines), "txt lines");
        check.AtLeast(std::count(lines.begin(), lines.end(), gga), 1, "the GGA in the txt file");
    }
    return check.failures;
}

TEST(ProgramRecording, NetworkPositionReachesTheTextHistoryAndRecording)
{
    nettest::RunNamespaceTest(RunNetworkPosition);
}

// Positions that name no place, as a host on the network sends them to the
// network input port while the unit pings and a line is recorded: each is
// shown, relayed and recorded as any position telegram, and none enters the
// geographic history, from which pings and products take their positions.
struct SImpossiblePosition
{
    const char* legend;
    const char* telegram;
    const char* positionText;  // the fields the position layout takes
};

constexpr SImpossiblePosition kImpossiblePositions[] = {
    {"GGA, latitude of 99 degrees", "$GPGGA,123519,9999.9999,N,17959.9999,E,1,08,0.9,12.5,M,40.0,M,,",
     "$GPGGA,123519,9999.9999,N,17959.9999,E,1"},
    {"GLL, the largest numbers", "$GPGLL,1e308,N,-1e308,E,225444,A", "$GPGLL,1e308,N,-1e308,E,225444,A"},
    {"GGK, the largest numbers", "$GPGGK,102939.00,051910,1e308,N,-1e308,E,5,09,1.9,EHT150.790,M",
     "$GPGGK,102939.00,051910,1e308,N,-1e308,E"},
    {"GLL, 60 minutes of latitude", "$GPGLL,4860.0000,N,01131.000,E,225444,A",
     "$GPGLL,4860.0000,N,01131.000,E,225444,A"},
};

int RunImpossiblePositions()
{
    CProgramChild child;
    Checks& check = child.check;
    const fs::path folder = child.Survey();
    const CQY42Simulator* unit = child.StartRecordingUnit({}, [&](CRegistrySupport& reg) {
        const HKEY user = CRegistrySupport::UserRootKey();
        // Positions from the network, of every sentence of the talker GP,
        // the first seven fields shown.
        const char* navigation = "Sensors\\Installed\\Navigation";
        reg.SetDword(user, navigation, "PositionSource", CNavigation::kSourceNetwork);
        reg.SetString(user, navigation, "StartSequence", "$GP???");
        reg.SetString(user, navigation, "FieldSeparator", ",");
        reg.SetDword(user, navigation, "StartField", 1);
        reg.SetDword(user, navigation, "NoOfFields", 7);
    });
    if (!unit)
        return check.failures;
    CSocket relay;
    check(relay.Create(CSocket::Udp) && relay.Bind(SocketAddress(SocketAddress::kLoopback, 0)), "a relay listener");

    auto program = child.Start(TestProgramOptions({"QY310"}));
    if (!program)
        return check.failures;
    CEchoSounder* sounder = child.WaitForPings(*program, 3, "pings from the unit");
    auto* net = program->Application().Sensor<CQYNet>(app::SensorId::NetworkOutput);
    app::CStatus* status = program->Frame() ? program->Frame()->GetStatus() : nullptr;
    if (!check(sounder && sounder->GetRecorder() && net && net->Port().IsOpen() && status,
               "a running sounder with a recorder, the network input port and the status bar"))
        return check.failures;
    CQYNet::Settings relaying = net->GetSettings();
    relaying.DestAddr = "127.0.0.1";
    relaying.DestPort = relay.LocalAddress().port;
    relaying.RelayNavigation = 1;
    net->ApplySettings(relaying);
    // Long enough that no position of the test is pruned.
    CGeographicInfo& history = program->GeographicInfo();
    history.EnsureHistoryLength(100000);
    StartLine(check, *program, folder);

    CSocket sender;
    check(sender.Create(CSocket::Udp), "a sender");
    const SocketAddress port(SocketAddress::kLoopback, net->Port().LocalPort());
    // The pane's text after its own.
    const auto shown = [&] {
        const app::StatusPane* pane = status->FindPane(app::ids::ES_STATUS_TEXT_PANE);
        return pane ? pane->text : std::string();
    };
    const auto shows = [&](const std::string& text) {
        const std::string pane = shown();
        return pane.size() >= text.size() && pane.compare(pane.size() - text.size(), text.size(), text) == 0;
    };
    // The relayed texts that arrived.
    std::vector<std::string> relayed;
    const auto relayedOf = [&](const std::string& text) {
        char buffer[2048];
        for (int n; (n = relay.ReceiveFrom(buffer, sizeof buffer, nullptr, 0)) >= 0;)
            relayed.emplace_back(buffer, static_cast<std::size_t>(n));
        return std::count(relayed.begin(), relayed.end(), text) > 0;
    };
    const std::string place = "$GPGGA,123519,5957.1234,N,01043.5678,E,1,08,0.9,12.5,M,40.0,M,,";
    // Sent until it arrives: the first may come before the history is on.
    check(WaitFor(
              [&] {
                  sender.SendTo(place.data(), place.size(), port);
                  return history.PositionCount() > 0;
              },
              20000),
          "a place reaches the history");
    // A second place once: shown, every copy of the first has been taken.
    const std::string again = "$GPGGA,123520,5957.1240,N,01043.5680,E,1,08,0.9,12.5,M,40.0,M,,";
    sender.SendTo(again.data(), again.size(), port);
    check(WaitFor([&] { return shows("$GPGGA,123520,5957.1240,N,01043.5680,E,1") && relayedOf(again); }),
          "the place shown and relayed: " + shown());
    const std::size_t positions = history.PositionCount();
    const auto newest = [&] {
        double first = 0.0, second = 0.0;
        history.GetPositionAtTime(CFileTime::Now() + 10'000'000ULL, first, second);
        return std::to_string(first) + "," + std::to_string(second);
    };
    const std::string placed = newest();

    for (const SImpossiblePosition& row : kImpossiblePositions) {
        const std::string telegram = row.telegram;
        sender.SendTo(telegram.data(), telegram.size(), port);
        check(WaitFor([&] { return shows(row.positionText) && relayedOf(telegram); }),
              std::string(row.legend) + ": shown and relayed as it came: " + shown());
        check.Equal(history.PositionCount(), positions, std::string(row.legend) + ": positions in the history");
        check.Equal(newest(), placed, std::string(row.legend) + ": the position now");
    }
    EndLine(child, *program);

    if (const std::optional<fs::path> raw = TheRawFile(check, folder)) {
        const auto rb = zv::recording::test::ReadBack(*raw);
        for (const SImpossiblePosition& row : kImpossiblePositions)
            check.Equal(std::count(rb.sentences.begin(), rb.sentences.end(), std::string(row.telegram)), 1,
                        std::string(row.legend) + ": recorded in the raw file");
    }
    return check.failures;
}

TEST(ProgramRecording, HostileTwoPositionsThatNameNoPlaceAreShownRelayedAndRecordedButNotPlaced)
{
    nettest::RunNamespaceTest(RunImpossiblePositions);
}

}  // namespace
