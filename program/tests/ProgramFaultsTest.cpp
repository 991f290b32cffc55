// The assembled program under faults from outside: on its network input
// port a refused profile followed by telegrams, a flood of profiles, and
// casts in pieces among other hosts' datagrams;
// at its close a settings folder where nothing can be written. The port is
// opened on a free port and spoken to over loopback only.
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/Status.h"
#include "outputs/QYNet.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Socket.h"
#include "program/tests/TestLinkSeam.h"
#include "program/tests/TestProgram.h"
#include "sensors/Environment.h"
#include "sensors/GeographicInfo.h"
#include "sensors/SvpProfile.h"
#include "sensors/SvpProfileQueue.h"
#include "sensors/tests/TestEnvironmentDialog.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/SvpCasts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace shelltest;

namespace {

// The process's resident memory in kB.
long ResidentKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class ProgramFaultsTest : public ::testing::Test
{
protected:
    ProgramFaultsTest() { QtApp(); }
    ~ProgramFaultsTest() override
    {
        program.reset();
        SetMessageBoxPresenter({});
    }
    // The program of a model with its network input on a free port; its
    // received profiles bounded by the system's clock, or by the test's.
    void Start(std::function<CSvpProfileQueue::Clock::time_point()> profileClock = CSvpProfileQueue::Clock::now)
    {
        app::CProgram::Options options = TestProgramOptions({"QY310"});
        options.receivedProfileClock = std::move(profileClock);
        program = MakeProgram(std::move(options));
        ASSERT_TRUE(program->Start());
        CQYNet* net = program->Application().Sensor<CQYNet>(app::SensorId::NetworkOutput);
        ASSERT_NE(net, nullptr);
        CQYNet::Settings s = net->GetSettings();
        s.LocalPort = 0;
        net->ApplySettings(s);
        if (!net->Port().IsOpen()) {
            ASSERT_TRUE(net->CreateSocket());
        }
        to = SocketAddress(SocketAddress::kLoopback, net->Port().LocalPort());
        ASSERT_TRUE(sender.Create(CSocket::Udp));
    }
    bool Send(const std::string& text) { return sender.SendTo(text.data(), text.size(), to) == int(text.size()); }

    ShellEnvironment env;
    std::unique_ptr<app::CProgram> program;
    CSocket sender;
    SocketAddress to;
};

// "SV" alone is a profile the importer refuses, and its box is asked for on
// the port's reader. The reader goes on: every telegram after it is
// decoded, and the box is shown once, on the user-interface thread.
TEST_F(ProgramFaultsTest, ARefusedProfileLeavesTheInputReadingAndPostsOneBox)
{
    Start();
    CGeographicInfo& history = program->GeographicInfo();
    history.EnsureHistoryLength(1);
    const std::thread::id ui = std::this_thread::get_id();
    std::mutex lock;
    std::vector<std::string> shown;
    int offUi = 0;
    SetMessageBoxPresenter([&](HWND, const std::string& text, const std::string&, UINT) {
        std::lock_guard<std::mutex> guard(lock);
        shown.push_back(text);
        offUi += std::this_thread::get_id() != ui ? 1 : 0;
        return IDOK;
    });

    constexpr int kTelegrams = 2000;
    ASSERT_TRUE(Send("SV"));
    for (int k = 0; k < kTelegrams; ++k) {
        ASSERT_TRUE(Send("$HEHDT," + std::to_string(k % 360) + ".5,T"));
        // Paced to what the reader takes, so that only a reader that has
        // stopped loses any.
        if (k % 50 == 49) {
            ASSERT_TRUE(WaitFor([&] { return history.HeadingCount() + 50 >= std::size_t(k + 1); }, 10000))
                << "the input stopped after " << history.HeadingCount() << " telegrams";
        }
    }
    EXPECT_TRUE(WaitFor([&] { return history.HeadingCount() == kTelegrams; }, 10000)) << history.HeadingCount();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !shown.empty();
    }));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(offUi, 0) << "a box was shown on the reader";
    EXPECT_EQ(shown[0].find("Apply it now"), std::string::npos) << shown[0];
}

// Valid one-point profiles at 500 a second for 20 s: each is stored and
// announced, the question is never open twice, the operator's Yes applies
// the newest profile, and the program's memory stays bounded.
TEST_F(ProgramFaultsTest, AFloodOfProfilesAsksOneQuestionAtATimeAndAppliesTheNewest)
{
    Start();
    const long startKb = ResidentKb();
    ASSERT_GT(startKb, 0);
    CTestEnvironmentDialog dialog;
    dialog.run = [](SEnvironmentDialogValues&) { return TRUE; };
    const TLinkSeam dialogSeam(program->EnvironmentDialog(), dialog);
    constexpr int kProfiles = 500 * 20;
    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    int open = 0, mostOpen = 0, questions = 0;
    long mostKb = startKb;
    SetMessageBoxPresenter([&](HWND, const std::string& text, const std::string&, UINT) {
        if (text.find("Apply it now") == std::string::npos)
            return IDOK;
        ++questions;
        mostOpen = std::max(mostOpen, ++open);
        // The operator takes a while: more profiles come while it is open.
        const int at = sent.load();
        WaitFor([&] { return done.load() || sent.load() >= at + 100; }, 10000);
        mostKb = std::max(mostKb, ResidentKb());
        --open;
        return IDYES;
    });
    // Velocities that tell the profiles apart; the last is the newest.
    const auto velocity = [](int k) { return 1400.0 + k * 0.01; };
    std::thread flood([&] {
        const auto begin = std::chrono::steady_clock::now();
        for (int k = 0; k < kProfiles; ++k) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(2000LL * k));
            char text[64];
            std::snprintf(text, sizeof text, "SV,120000,1,10,%.2f", velocity(k));
            Send(text);
            ++sent;
        }
        done = true;
    });
    const bool flooded = WaitFor([&] { return done.load(); }, 120000);
    flood.join();
    ASSERT_TRUE(flooded);
    // A last profile after the flood is the newest, applied once its
    // question is answered (sent again only should the kernel drop it).
    const auto applied = [&](double v) {
        const auto a = program->Environment().GetAppliedProfile();
        return open == 0 && a && !a->velocity.empty() && a->velocity.front() == v && a->velocity.back() == v;
    };
    bool last = false;
    for (int tries = 0; tries < 5 && !last; ++tries) {
        ASSERT_TRUE(Send("SV,120000,1,10,1650.00"));
        last = WaitFor([&] { return applied(1650.0); }, 5000);
    }
    const auto a = program->Environment().GetAppliedProfile();
    EXPECT_TRUE(last) << "the newest profile was not applied: "
                      << (a && !a->velocity.empty() ? std::to_string(a->velocity.back()) : std::string("none")) << ", "
                      << questions << " questions";
    EXPECT_EQ(mostOpen, 1);
    EXPECT_GT(questions, 1);
    mostKb = std::max(mostKb, ResidentKb());
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in its quarantine (256 MB unless
    // told otherwise), so there the resident size says nothing of what the
    // program holds.
    EXPECT_LE(mostKb - startKb, 50 * 1024) << "from " << startKb << " kB to " << mostKb << " kB";
#endif
}

// Valid casts of about 0.9 MB, each in 20 datagrams, as fast as the input
// takes them, five a second of the bounds' clock: the store keeps what its
// bounds allow however many come (so many profiles and bytes together, then
// so many a minute and bytes an hour), and the rest are counted in one
// event-log record once the clock has been quiet for a second. The test
// drives that clock by the casts it sends, so that a reader slowed by a busy
// machine neither widens the bounds nor splits the burst. Files and bytes
// are counted in the model's profile folder, where the store puts them
// while no sounder runs.
TEST_F(ProgramFaultsTest, HostileTwoLargeCastsOnTheNetworkInputStayWithinTheStoresBounds)
{
    using Clock = CSvpProfileQueue::Clock;
    std::atomic<Clock::time_point> clock{Clock::now()};
    const Clock::time_point begin = clock.load();
    Start([&] { return clock.load(); });
    SetMessageBoxPresenter([](HWND, const std::string& text, const std::string&, UINT) {
        return text.find("Apply it now") != std::string::npos ? IDNO : IDOK;
    });
    const std::filesystem::path folder = CPaths::MapWindowsPath(CSvpProfile::GetFolder(SounderModel::QY310));
    ASSERT_EQ(zv::test::ProfileFilesAndBytes(folder).first, 0u);
    constexpr int kCasts = 300;
    constexpr int kRows = 60000;
    constexpr auto kCastStep = std::chrono::milliseconds(200);
    for (int n = 0; n < kCasts; ++n) {
        clock = begin + n * kCastStep;
        const std::vector<std::string> datagrams = zv::test::CalcCastDatagrams(n, kRows, 45000);
        ASSERT_EQ(datagrams.size(), 20u);
        for (const std::string& d : datagrams) {
            // Paced to the reader, so that the kernel drops none of them.
            ASSERT_TRUE(WaitFor([&] { return nettest::WaitingOnUdpPort(to.port) == 0; }, 10000))
                << "the input stopped at cast " << n;
            ASSERT_TRUE(Send(d));
        }
    }
    // Every cast has been stored or dropped.
    CQYNet* net = program->Application().Sensor<CQYNet>(app::SensorId::NetworkOutput);
    EXPECT_TRUE(WaitFor(
        [&] {
            net->Port().WaitStored();
            return zv::test::ProfileFilesAndBytes(folder).first + net->Port().DroppedProfiles() == kCasts;
        },
        10000));
    const double seconds = std::chrono::duration<double>(clock.load() - begin).count();
    const auto [files, bytes] = zv::test::ProfileFilesAndBytes(folder);
    const std::string seen = std::to_string(files) + " files of " + std::to_string(bytes) + " bytes, " +
                             std::to_string(net->Port().DroppedProfiles()) + " dropped, from " +
                             std::to_string(kCasts) + " casts in " + std::to_string(seconds) + " s of the clock";
    EXPECT_GE(files, 1u) << seen;
    EXPECT_LE(files,
              CSvpProfileQueue::kMostTogether + static_cast<std::size_t>(seconds * CSvpProfileQueue::kPerMinute / 60.0))
        << seen;
    EXPECT_LE(bytes, CSvpProfileQueue::kMostBytesTogether + seconds * CSvpProfileQueue::kBytesPerHour / 3600.0) << seen;
    EXPECT_GT(net->Port().DroppedProfiles(), 0u) << seen;
    // The drops came a fifth of a second apart: the burst is open until the
    // clock has been quiet for a second, then it is one record.
    EXPECT_EQ(zv::test::ProfileDropRecords(env.EventLog()), 0u) << env.EventLog();
    clock = clock.load() + std::chrono::seconds(2);
    EXPECT_TRUE(WaitFor([&] { return zv::test::ProfileDropRecords(env.EventLog()) > 0; }, 10000)) << env.EventLog();
    EXPECT_EQ(zv::test::ProfileDropRecords(env.EventLog()), 1u) << env.EventLog();
    EXPECT_NE(env.EventLog().find(": " + std::to_string(net->Port().DroppedProfiles()) +
                                  " received sound velocity profile(s) dropped"),
              std::string::npos)
        << env.EventLog();
}

// A probe sends a CALC cast of 200 rows in 12 datagrams while a position
// source on another host sends a GGA between each two, and a third host
// sends forged rows, a forged end line and other text between them; then
// an SvPlus cast in three datagrams, the GGA going on. Both are stored as
// they were sent, row for row: the CALC cast at its end line, the SvPlus
// cast once its probe has been quiet for five seconds of the profile clock.
TEST_F(ProgramFaultsTest, InputEdgesCastsInPiecesBesideAPositionFeedAndAnotherHostAreStoredWhole)
{
    using Clock = CSvpProfileQueue::Clock;
    std::atomic<Clock::time_point> clock{Clock::now()};
    Start([&] { return clock.load(); });
    std::mutex lock;
    std::vector<std::string> boxes;
    SetMessageBoxPresenter([&](HWND, const std::string& text, const std::string&, UINT) {
        if (text.find("Apply it now") != std::string::npos)
            return IDNO;
        std::lock_guard<std::mutex> guard(lock);
        boxes.push_back(text);
        return IDOK;
    });
    const std::filesystem::path folder = CPaths::MapWindowsPath(CSvpProfile::GetFolder(SounderModel::QY310));
    ASSERT_EQ(zv::test::ProfileFilesAndBytes(folder).first, 0u);
    CSocket probe, feed, other;
    ASSERT_TRUE(probe.Create(CSocket::Udp) && probe.Bind(SocketAddress(0x7F000002, 0)));  // 127.0.0.2
    ASSERT_TRUE(feed.Create(CSocket::Udp) && feed.Bind(SocketAddress(0x7F000003, 0)));
    ASSERT_TRUE(other.Create(CSocket::Udp) && other.Bind(SocketAddress(0x7F000004, 0)));
    const auto send = [&](CSocket& from, const std::string& text) {
        // Paced to the reader, so that the kernel drops none.
        return WaitFor([&] { return nettest::WaitingOnUdpPort(to.port) == 0; }, 10000) &&
               from.SendTo(text.data(), text.size(), to) == static_cast<int>(text.size());
    };
    const std::string position = "$GPGGA,120000,5957.1000,N,01045.6000,E,1,08,0.9,10.0,M,40.0,M,,";
    const std::vector<std::string> forged = {"1.0 1400.0\r\n2.0 1400.0", "0  0  0", "hello"};
    const auto joined = [](const std::vector<std::string>& pieces) {
        std::string text;
        for (const std::string& piece : pieces)
            text += piece + "\r\n";
        return text;
    };

    std::vector<std::string> calc;
    for (std::size_t piece = 200; calc.size() != 12; piece += 10)
        calc = zv::test::CalcCastDatagrams(7, 200, piece);
    for (std::size_t k = 0; k < calc.size(); ++k) {
        clock = clock.load() + std::chrono::milliseconds(100);
        ASSERT_TRUE(send(probe, calc[k]));
        ASSERT_TRUE(send(feed, position));
        if (k < forged.size()) {
            ASSERT_TRUE(send(other, forged[k]));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return zv::test::ProfileFilesAndBytes(folder).first == 1; }, 10000));

    std::vector<std::string> svplus = {"SvPlus probe export\r\nSvPlus 3000 serial 42\r\n"
                                       "Date Time Depth P1 P2 Sound T1 T2"};
    for (int row = 1; row <= 30; ++row) {
        if (row % 10 == 1 && row > 1)
            svplus.emplace_back();
        else
            svplus.back() += "\r\n";
        svplus.back() += "17/05/24 13:45:" + std::to_string(10 + row) + " " + std::to_string(row * 20) + " 0 0 " +
                         std::to_string(150000 - row * 20) + " 0 0";
    }
    svplus.back() += "\r\n17/05/24 13:46:00 0 0 0 0 0 0";
    ASSERT_EQ(svplus.size(), 3u);
    for (const std::string& piece : svplus) {
        clock = clock.load() + std::chrono::seconds(1);
        ASSERT_TRUE(send(probe, piece));
        ASSERT_TRUE(send(feed, position));
    }
    CQYNet* net = program->Application().Sensor<CQYNet>(app::SensorId::NetworkOutput);
    net->Port().WaitStored();
    EXPECT_EQ(zv::test::ProfileFilesAndBytes(folder).first, 1u) << "the SvPlus cast was stored before its end";
    clock = clock.load() + std::chrono::seconds(6);
    ASSERT_TRUE(WaitFor([&] { return zv::test::ProfileFilesAndBytes(folder).first == 2; }, 10000));

    std::vector<std::string> expected;
    const std::pair<int, std::vector<std::string>> sent[] = {{CSvpProfile::FormatCalc, calc},
                                                             {CSvpProfile::FormatSbe, svplus}};
    for (const auto& [format, pieces] : sent) {
        CSvpProfile cast;
        ASSERT_GT(cast.Import(format, joined(pieces)), 0);
        expected.push_back(cast.AsvpText());
    }
    ASSERT_EQ(std::count(expected[0].begin(), expected[0].end(), '\n'), 201);
    std::vector<std::string> stored;
    for (const std::filesystem::path& file : zv::test::ProfileFiles(folder)) {
        std::ifstream in(file, std::ios::binary);
        stored.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Settings that cannot be written at the close are not passed off as
// saved: the status bar raises the alarm and the event log keeps the path
// and the cause. (Where the file is written first stands a folder: a
// read-only folder does not stop a test run by root.)
TEST_F(ProgramFaultsTest, SettingsThatCannotBeWrittenAtTheCloseRaiseTheAlarm)
{
    Start();
    const std::filesystem::path blocked =
        std::filesystem::path(program->Application().GetSerializePath()) / "OperationControl.sav.new";
    std::filesystem::create_directories(blocked / "in the way");
    app::CStatus* status = program->Frame() ? program->Frame()->GetStatus() : nullptr;
    ASSERT_NE(status, nullptr);
    program->Operation().Close();
    EXPECT_TRUE(WaitFor([&] {
        return status->CurrentAlarmText() == "Settings could not be saved (see the event log)";
    })) << status->CurrentAlarmText();
    EXPECT_NE(env.EventLog().find("Settings not saved: " + blocked.string() + ": Is a directory"), std::string::npos)
        << env.EventLog();
}

}  // namespace
