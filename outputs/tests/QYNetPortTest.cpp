// The network input on loopback: sizes, replay, and profiles in pieces.
#include "outputs/QYNetPort.h"

#include <gtest/gtest.h>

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

}  // namespace
