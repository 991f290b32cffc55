// The network input on loopback: sizes, replay, profiles in pieces and
// profiles of several senders.
#include "outputs/QYNetPort.h"

#include "testsupport/NetNamespace.h"

#include <gtest/gtest.h>

#include <atomic>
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
// decoded telegrams and each stored profile's point count.
struct CPortPeer final : ISensorHost, INmeaTelegrams, ISvpProfileImport
{
    bool replaying = false;
    std::vector<std::string> decoded;
    std::vector<int> stored;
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
    for (std::size_t n = 0; n <= CQYNetPort::kMaxProfileText / line.size(); ++n)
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

}  // namespace
