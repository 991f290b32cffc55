// The UDP sender with each output's limits: how much of the address is
// read, which socket options a socket may come out without, the send buffer
// for the largest datagram, and the socket a failed send closes. Everything
// goes to the loopback address.
#include "outputs/UdpSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const CUdpSender::Options kNetwork{.addressLength = 64, .timeoutMs = 100, .closeOnAnyFailure = true};
const CUdpSender::Options kPostProcessing{.addressLength = 63};
const CUdpSender::Options kRawData{.addressLength = 63, .broadcastRequired = false, .sendBufferBytes = 65530};

class UdpSenderTest : public ::testing::Test
{
protected:
    UdpSenderTest()
    {
        listener.Create(CSocket::Udp);
        listener.Bind(SocketAddress(SocketAddress::kLoopback, 0));
        listener.SetReceiveBufferSize(1 << 20);
    }
    std::uint16_t Port() const { return listener.LocalAddress().port; }
    int Receive(std::vector<std::uint8_t>& into)
    {
        into.assign(70000, 0);
        const int n = listener.ReceiveFrom(into.data(), into.size(), nullptr, 2000);
        into.resize(n > 0 ? std::size_t(n) : 0);
        return n;
    }
    CSocket listener;
};

TEST_F(UdpSenderTest, AddressTextLimits)
{
    struct Row
    {
        CUdpSender::Options options;
        std::size_t length, kept;
    };
    const Row rows[] = {
        {kNetwork, 63, 63},        {kNetwork, 64, 64},        {kNetwork, 65, 64},
        {kPostProcessing, 63, 63}, {kPostProcessing, 64, 63}, {kPostProcessing, 65, 63},
        {kRawData, 63, 63},        {kRawData, 64, 63},        {kRawData, 65, 63},
    };
    for (const Row& r : rows) {
        CUdpSender sender(r.options);
        const std::string line = "127.0.0.1" + std::string(r.length - 9, '0');
        EXPECT_EQ(sender.AddressText(line), line.substr(0, r.kept)) << r.length;
        // No text that long is an address: it never becomes a destination.
        EXPECT_FALSE(sender.SetDestination(line, Port()));
        EXPECT_FALSE(sender.HasDestination());
        EXPECT_EQ(sender.Send("x", 1), CSocket::kError);
    }
}

// Which socket may be used when broadcast or the send buffer is refused.
TEST_F(UdpSenderTest, RefusedOptions)
{
    struct Row
    {
        const char* legend;
        CUdpSender::Options options;
        bool broadcast, buffer, usable;
    };
    const Row rows[] = {
        {"network, all set", kNetwork, true, true, true},
        {"network, broadcast refused", kNetwork, false, true, false},
        {"post-processing, broadcast refused", kPostProcessing, false, true, false},
        {"raw data, broadcast refused: ignored", kRawData, false, true, true},
        {"raw data, send buffer refused", kRawData, true, false, false},
        {"raw data, both refused", kRawData, false, false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CUdpSender::Usable(r.options, r.broadcast, r.buffer), r.usable) << r.legend;
}

TEST_F(UdpSenderTest, TheLargestDatagramLeavesWhole)
{
    for (const CUdpSender::Options& options : {kNetwork, kPostProcessing, kRawData}) {
        CUdpSender sender(options);
        ASSERT_TRUE(sender.SetDestination("127.0.0.1", Port()));
        ASSERT_TRUE(sender.Open());
        EXPECT_TRUE(sender.IsReady());
        std::vector<std::uint8_t> body(CSocket::kMaxUdpPayload);
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<std::uint8_t>(i * 7);
        EXPECT_EQ(sender.Send(body.data(), body.size()), int(body.size()));
        std::vector<std::uint8_t> got;
        ASSERT_EQ(Receive(got), int(body.size()));
        EXPECT_EQ(got, body);
    }
}

TEST_F(UdpSenderTest, AFailedSendClosesAndTheNextOpensAgain)
{
    CUdpSender sender(kPostProcessing);
    // The port keeps its low 16 bits.
    ASSERT_TRUE(sender.SetDestination("127.0.0.1", 0x10000u + Port()));
    const std::vector<std::uint8_t> tooLarge(70000, 0);
    EXPECT_EQ(sender.Send(tooLarge.data(), tooLarge.size()), CSocket::kError);
    EXPECT_FALSE(sender.IsReady());
    EXPECT_EQ(sender.Send("VL", 2), 2);
    EXPECT_TRUE(sender.IsReady());
    std::vector<std::uint8_t> got;
    ASSERT_EQ(Receive(got), 2);
    // A new address that does not parse takes the destination away.
    EXPECT_FALSE(sender.SetAddress("127.0.0"));
    EXPECT_FALSE(sender.IsReady());
    EXPECT_EQ(sender.Send("VL", 2), CSocket::kError);
}

}  // namespace
