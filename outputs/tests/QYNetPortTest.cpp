// The network input on loopback: sizes, replay, profiles in pieces and
// profiles of several senders.
#include "outputs/QYNetPort.h"

#include "platform/tests/EventLogFixture.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace {

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(SENSORS_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the port feeds, as the test keeps it: the replay switch, the
// decoded telegrams and each stored profile's point count and profile text.
struct CPortPeer final : ISensorHost, INmeaTelegrams, ISvpProfileImport
{
    bool replaying = false;
    std::vector<std::string> decoded;
    std::vector<int> stored;
    std::vector<std::string> profiles;
    SNmeaSource source{};
    bool IsReplaying() const override { return replaying; }
    void ParseNmeaTelegram(const std::string& t, std::uint64_t, SNmeaSource s) override
    {
        decoded.push_back(t);
        source = s;
    }
    bool StoreAndAnnounce(const CSvpProfile& p) override
    {
        stored.push_back(p.GetCount());
        profiles.push_back(p.FormatProfile());
        return true;
    }
};

class QYNetPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(port.Create(0, SocketAddress::kLoopback));
        ASSERT_TRUE(sender.Create(CSocket::Udp));
    }
    void Send(const std::string& text)
    {
        ASSERT_EQ(sender.SendTo(text.data(), text.size(), SocketAddress(SocketAddress::kLoopback, port.LocalPort())),
                  static_cast<int>(text.size()));
        ASSERT_TRUE(port.OnReceive(2000));
        port.WaitStored();
    }
    CPortPeer peer;
    const TFixedLink<ISensorHost> replay{peer};
    const TFixedLink<INmeaTelegrams> telegrams{peer};
    const TFixedLink<ISvpProfileImport> profiles{peer};
    CQYNetPort port{{replay, telegrams, profiles}};
    CSocket sender;
    bool& replaying = peer.replaying;
    std::vector<std::string>& decoded = peer.decoded;
    std::vector<int>& stored = peer.stored;
};

TEST_F(QYNetPortTest, TakesDatagramsUpTo50000Bytes)
{
    ASSERT_TRUE(sender.SetReceiveBufferSize(1 << 18));
    Send(std::string(50000, 'x'));
    Send(std::string(60000, 'y'));  // cut to the buffer
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].size(), 50000u);
    EXPECT_EQ(decoded[1], std::string(50000, 'y'));
    // The network road's source codes.
    EXPECT_EQ(std::make_tuple(peer.source.position, peer.source.speed, peer.source.clock), std::make_tuple(2, 1, 2));
}

TEST_F(QYNetPortTest, NothingIsParsedDuringReplay)
{
    replaying = true;
    Send("$GPGGA,1,2,N,3,E");
    Send(Fixture("zelvar_a.txt"));
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(stored.empty());
}

TEST_F(QYNetPortTest, ProfileInPiecesIsAppliedOnceAndTelegramsAroundItAreDecoded)
{
    const std::string s10 = Fixture("s10_datagram.txt");
    const std::size_t cut = s10.size() / 2;
    Send("$GPGGA,1,5957.1,N,01045.6,E");
    Send(s10.substr(0, cut));
    EXPECT_TRUE(port.IsGathering());
    EXPECT_TRUE(stored.empty());
    Send(s10.substr(cut));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GT(stored[0], 0);
    EXPECT_FALSE(port.IsGathering());
    Send("$HEHDT,10.0,T");
    Send("\\");  // a lone end mark after the profile starts nothing
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_FALSE(port.IsGathering());
    EXPECT_EQ(decoded.front(), "$GPGGA,1,5957.1,N,01045.6,E");
}

TEST_F(QYNetPortTest, WholeProfilesInOneDatagram)
{
    Send(Fixture("zelvar_a.txt"));
    Send(Fixture("calc_cast.txt"));
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_TRUE(decoded.empty());
}

TEST(QYNetPortBuffer, TelegramsNeverFillTheProfileBuffer)
{
    CQYNetPort port;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(port.ParseSvpDatagram("$GPGGA,1,5957.1,N,01045.6,E"), 0);
    EXPECT_FALSE(port.IsGathering());
    // A start whose end never comes is dropped at the bound.
    port.ParseSvpDatagram("CALC");
    EXPECT_TRUE(port.IsGathering());
    const std::string line(1000, '1');
    for (std::size_t n = 0; n <= CSvpCastPieces::kMostText / line.size(); ++n)
        port.ParseSvpDatagram(line);
    EXPECT_FALSE(port.IsGathering());
}

// A host streams two-row profiles twice a second while another sends a
// probe's cast every five seconds, whole or in two pieces with the stream's
// datagram between them, for two minutes of the profile bounds' clock. The
// stream's own allowance runs dry and every cast is stored. On the real
// port, the hosts on addresses of their own in a namespace of their own.
TEST(QYNetPortLastEdges, AStreamFromOneAddressLeavesAnothersCastsStored)
{
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        constexpr std::uint32_t kStreamHost = 0x7F000002;  // 127.0.0.2
        constexpr std::uint32_t kProbeHost = 0x7F000003;   // 127.0.0.3
        const std::string stream = "SV,120000,2,0.0,1500.0,10.0,1490.0";
        const std::string whole = Fixture("zelvar_a.txt");
        const std::string s10 = Fixture("s10_datagram.txt");
        const std::size_t cut = s10.size() / 2;
        if (!check(!whole.empty() && cut > 0, "fixtures"))
            return check.failures;

        using Clock = CSvpProfileQueue::Clock;
        std::atomic<Clock::time_point> now{Clock::time_point{} + std::chrono::hours(24)};
        CPortPeer peer;
        const TFixedLink<ISensorHost> replay{peer};
        const TFixedLink<INmeaTelegrams> telegrams{peer};
        const TFixedLink<ISvpProfileImport> profiles{peer};
        CQYNetPort port({replay, telegrams, profiles}, [&] { return now.load(); });
        CSocket streamer, probe;
        if (!check(port.Create(0, SocketAddress::kLoopback), "port") ||
            !check(streamer.Create(CSocket::Udp) && streamer.Bind(SocketAddress(kStreamHost, 0)),
                   "socket on 127.0.0.2") ||
            !check(probe.Create(CSocket::Udp) && probe.Bind(SocketAddress(kProbeHost, 0)), "socket on 127.0.0.3"))
            return check.failures;
        const SocketAddress to(SocketAddress::kLoopback, port.LocalPort());
        const auto send = [&](CSocket& from, const std::string& text) {
            return check(from.SendTo(text.data(), text.size(), to) == static_cast<int>(text.size()), "send") &&
                   check(port.OnReceive(5000), "receive");
        };
        // The casts have three and four rows.
        constexpr int kStreamRows = 2;
        int casts = 0;
        for (int step = 0; step < 240 && check.failures == 0; ++step) {
            now = now.load() + std::chrono::milliseconds(500);
            if (step % 10 == 5) {
                ++casts;
                if (casts % 2 == 0) {
                    send(probe, whole);
                } else {
                    send(probe, s10.substr(0, cut));
                    send(streamer, stream);
                    send(probe, s10.substr(cut));
                }
            }
            send(streamer, stream);
            port.WaitStored();
        }
        int castsStored = 0, streamStored = 0;
        for (const int rows : peer.stored)
            (rows == kStreamRows ? streamStored : castsStored) += 1;
        check.Equal(castsStored, casts, "every cast stored");
        // Ten at once and ten a minute of the stream's 264.
        check.AtMost(streamStored, 30, "the stream held to its own allowance");
        return check.failures;
    });
}

// The port on a clock of the test's own (its profile bounds' and its
// senders' quiet), its event log in a file.
class QYNetPortInputEdges : public EventLogFixture
{
protected:
    using Clock = CSvpProfileQueue::Clock;
    std::atomic<Clock::time_point> now{Clock::time_point{} + std::chrono::hours(24)};
};

// Casts whose text marks no end, each in three pieces two seconds apart,
// with another sender's cast that lost its end line and a position feed
// between them: stored whole once their sender has been quiet for more
// than five seconds, and the cast without its end line dropped then.
TEST_F(QYNetPortInputEdges, CastsWithoutEndMarkAreStoredWholeAfterTheirSendersQuiet)
{
    using namespace std::chrono_literals;
    constexpr std::uint32_t kProbe = 0x7F000002, kFeed = 0x7F000003, kOther = 0x7F000004;
    for (const char* name : {"svplus.txt", "xbt_sonar2090.txt"}) {
        SCOPED_TRACE(name);
        const std::string cast = Fixture(name);
        CSvpProfile whole;
        ASSERT_GT(whole.Import(
                      cast.find("SvPlus") != std::string::npos ? CSvpProfile::FormatSbe : CSvpProfile::FormatXbt, cast),
                  0);
        // Three pieces, each ending at a line.
        std::vector<std::string> pieces;
        std::istringstream lines(cast);
        const std::size_t perPiece = (std::count(cast.begin(), cast.end(), '\n') + 2) / 3;
        std::size_t n = 0;
        for (std::string line; std::getline(lines, line); ++n) {
            if (n % perPiece == 0)
                pieces.emplace_back();
            else
                pieces.back() += "\n";
            pieces.back() += line;
        }
        ASSERT_EQ(pieces.size(), 3u);

        CPortPeer peer;
        const TFixedLink<INmeaTelegrams> telegrams{peer};
        const TFixedLink<ISvpProfileImport> profiles{peer};
        CQYNetPort port({.telegrams = telegrams, .profiles = profiles}, [&] { return now.load(); });
        const Clock::time_point start = now.load();
        const std::string position = "$GPGGA,120000,5957.1,N,01045.6,E,1,08,0.9,10.0,M";
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            now = start + static_cast<int>(k) * 2s;
            port.OnDatagram(pieces[k], 0, kProbe);
            port.OnDatagram(position, 0, kFeed);
            if (k == 0)
                port.OnDatagram("CALC cast\r\nDEPTH (M)   VELOCITY (M/S)\r\n1.0 1500.0", 0, kOther);
        }
        port.WaitStored();
        EXPECT_TRUE(peer.stored.empty());
        now = start + 4s + 5s;
        port.FinishQuietCasts();
        port.WaitStored();
        EXPECT_TRUE(peer.stored.empty()) << "ended before five seconds of quiet";
        EXPECT_TRUE(port.IsGathering());
        now = start + 4s + 5s + 1ms;
        port.FinishQuietCasts();
        port.WaitStored();
        EXPECT_EQ(peer.profiles, std::vector<std::string>{whole.FormatProfile()});
        EXPECT_FALSE(port.IsGathering());
        EXPECT_EQ(std::count(peer.decoded.begin(), peer.decoded.end(), position), 3);
    }
}

// 64 addresses each send a small profile every six seconds, as often as
// each address's own allowance lets, for a day of the profile bounds'
// clock. The port keeps no more files, and no more bytes allocated on the
// disk, than its day's bound, and says so once in the event log; the next
// day it takes profiles again. The store writes each file's text, measures
// what the disk gave it and removes it.
TEST_F(QYNetPortInputEdges, SixtyFourAddressesForADayStayWithinThePortsDayBound)
{
    using namespace std::chrono_literals;
    using Q = CSvpProfileQueue;
    struct CDiskStore final : ISvpProfileImport
    {
        explicit CDiskStore(std::filesystem::path f) : folder(std::move(f))
        {
            std::filesystem::create_directories(folder);
        }
        ~CDiskStore() override { std::filesystem::remove_all(folder); }
        bool StoreAndAnnounce(const CSvpProfile& profile) override
        {
            const std::string path = (folder / "received.asvp").string();
            std::ofstream(path, std::ios::binary) << profile.AsvpText();
            struct stat st
            {};
            if (::stat(path.c_str(), &st) != 0)
                return false;
            allocated += static_cast<std::uint64_t>(st.st_blocks) * 512;
            ++files;
            std::filesystem::remove(path);
            return true;
        }
        const std::filesystem::path folder;
        std::atomic<std::uint64_t> files{0}, allocated{0};
    } store(path_.string() + ".profiles");
    const TFixedLink<ISvpProfileImport> profiles{store};
    {
        CQYNetPort port({.profiles = profiles}, [&] { return now.load(); });
        const Clock::time_point start = now.load();
        const std::string profile = "SV,120000,2,0.0,1500.0,10.0,1490.0";
        for (auto t = 0s; t < Q::kDay && store.files <= Q::kFilesADay; t += 6s) {
            now = start + t;
            for (std::uint32_t address = 0x0A000001; address <= 0x0A000040; ++address)
                port.OnDatagram(profile, 0, address);
            port.WaitStored();
        }
        EXPECT_LE(store.files.load(), Q::kFilesADay);
        EXPECT_LE(store.allocated.load(), Q::kBytesADay);
        // The day's bound, not the addresses' allowances, held them.
        EXPECT_EQ(store.files.load(), Q::kFilesADay);
        EXPECT_GT(port.DroppedProfiles(), 0u);
        EXPECT_TRUE(zv::test::WaitUntil([&] {
            const auto lines = Lines();
            return std::any_of(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find("the day's bound") != std::string::npos; });
        }));
        // The next day begins.
        now = start + Q::kDay;
        port.OnDatagram(profile, 0, 0x0A000001);
        port.WaitStored();
        EXPECT_EQ(store.files.load(), Q::kFilesADay + 1);
    }
    const auto lines = Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("the day's bound") != std::string::npos; }),
              1);
}

}  // namespace
