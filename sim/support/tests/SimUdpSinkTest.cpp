/*
 * Exercises CSimUdpSink over loopback. The fixture binds sink sockets on free ports and sends
 * datagrams to each bound address from a separate UDP socket. Each datagram handed over is
 * recorded with its socket index for comparison. The tests cover the count limit, an end time
 * already passed, the step run between waits, and binding an address already taken.
 */
#include "sim/support/SimUdpSink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::uint32_t kLoopback = 0x7F000001;

struct SReceived
{
    std::size_t socket;
    std::string text;
    bool operator==(const SReceived&) const = default;
};

// A sink with the sockets asked for, each on a free loopback port.
class SimUdpSinkTest : public testing::Test
{
protected:
    void Listen(int sockets)
    {
        for (int i = 0; i < sockets; ++i)
            ASSERT_TRUE(sink.Listen(SocketAddress(kLoopback, 0), "loopback"));
        ASSERT_TRUE(sender.Create(CSocket::Udp));
    }
    void Send(std::size_t socket, const std::string& text)
    {
        ASSERT_EQ(sender.SendTo(text.data(), text.size(), sink.Socket(socket).LocalAddress()),
                  static_cast<int>(text.size()));
    }
    bool Run()
    {
        return sink.Run([this](std::size_t socket, std::span<const std::uint8_t> datagram) {
            received.push_back({socket, std::string(datagram.begin(), datagram.end())});
        });
    }

    CSimUdpSink sink{"zvtestsink"};
    CSocket sender;
    std::vector<SReceived> received;
};

TEST_F(SimUdpSinkTest, HandsOverEachDatagramWithItsSocketUntilTheCount)
{
    Listen(2);
    Send(1, "first");
    Send(0, "");
    Send(1, "third");
    // This datagram is sent but lies beyond the count of three, so it must not be handed over.
    Send(1, "not wanted");
    // All datagrams are queued before Run, so the count, not a clock, ends this run.
    sink.StopAfter(3);
    ASSERT_TRUE(Run());
    // The sockets are read in turn, so only the order on each socket is fixed.
    std::vector<SReceived> onOne, onZero;
    for (const SReceived& r : received)
        (r.socket == 1 ? onOne : onZero).push_back(r);
    EXPECT_EQ(onZero, (std::vector<SReceived>{{0, ""}}));
    EXPECT_EQ(onOne, (std::vector<SReceived>{{1, "first"}, {1, "third"}}));
}

TEST_F(SimUdpSinkTest, AReachedEndReceivesNothing)
{
    Listen(1);
    Send(0, "late");
    // An end one second in the past makes NextWait stop the loop before any poll, so the queued
    // datagram is never read.
    sink.StopAt(CSimUdpSink::Clock::now() - std::chrono::seconds(1));
    ASSERT_TRUE(Run());
    EXPECT_TRUE(received.empty());
}

TEST_F(SimUdpSinkTest, StepsBetweenWaitsUntilTheEnd)
{
    Listen(1);
    int steps = 0;
    // Each step sends the next datagram; the run ends with the third.
    sink.Between(20, [&] { Send(0, std::to_string(++steps)); });
    // With a 20 ms cap on each wait, every datagram a step sends is received in the poll that
    // follows it, so three steps yield exactly three datagrams.
    sink.StopAfter(3);
    ASSERT_TRUE(Run());
    EXPECT_EQ(received, (std::vector<SReceived>{{0, "1"}, {0, "2"}, {0, "3"}}));
    EXPECT_EQ(steps, 3);
}

TEST_F(SimUdpSinkTest, TellsWhereItCannotListen)
{
    Listen(1);
    CSimUdpSink other("zvtestsink");
    testing::internal::CaptureStderr();
    // The first sink still holds this address, so the second bind fails and the message carries
    // the where text given.
    EXPECT_FALSE(other.Listen(sink.Socket(0).LocalAddress(), "127.0.0.1:taken"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zvtestsink: cannot listen on 127.0.0.1:taken\n");
}

}  // namespace
