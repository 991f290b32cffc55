// Per-ping sending and single telegrams from two threads on the one guarded
// socket, as the ping-data and user-interface threads do; the input's
// reader while profiles wait for the store.
#include "outputs/QYNet.h"
#include "outputs/QYNetPort.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/tests/EventLogFixture.h"
#include "sensors/SvpProfileStore.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {
class OneChannel : public IQYNetPingSource
{
public:
    const CPingRound& GetRound() override { return m_round; }
    int GetChannelCount() override { return 1; }
    bool GetChannelPing(int, SQYNetChannelPing& c) override
    {
        c.depth = 12.0;
        return true;
    }
    bool GetSamples(int, std::int16_t*, int, double, double, int, int) override { return true; }
    int GetSingleTargets(int, std::vector<std::array<float, 5>>&) override { return 0; }
    double GetEnvironmentSoundVelocity() override { return 1500.0; }
    bool GetWaterTemperature(double&) override { return false; }

private:
    const CPingRound m_round{1, {{.pinged = true}}};
};
}  // namespace

TEST(QYNetThreads, PingAndRelayShareTheSocket)
{
    CSocket listener;
    ASSERT_TRUE(listener.Create(CSocket::Udp));
    ASSERT_TRUE(listener.Bind(SocketAddress(SocketAddress::kLoopback, 0)));
    listener.SetReceiveBufferSize(1 << 20);
    CQYNet net;
    CQYNet::Settings s;
    s.DestPort = listener.LocalAddress().port;
    s.RelayNavigation = 1;
    s.DepthDatagram = {1, 0, 0, 0};
    net.ApplySettings(s);
    constexpr int kRounds = 300;
    OneChannel ping;
    std::thread pings([&] {
        for (int i = 0; i < kRounds; ++i)
            net.SendPingDatagrams(ping);
    });
    for (int i = 0; i < kRounds; ++i)
        net.SendNavigation("$GPGGA,1", 0);
    pings.join();
    int depth = 0, relay = 0;
    char b[64];
    for (int i = 0; i < 2 * kRounds; ++i) {
        const int n = listener.ReceiveFrom(b, sizeof b, nullptr, 2000);
        ASSERT_GT(n, 0);
        (b[0] == 'D' ? depth : relay)++;
    }
    EXPECT_EQ(depth, kRounds);
    EXPECT_EQ(relay, kRounds);
}

// A profile the importer refuses asks for a box on the port's reader; the
// reader goes on reading while nobody answers it, and the refusals, whatever
// their texts, wait as one box of the profile's.
TEST(QYNetThreads, ReaderGoesOnWhileARefusedProfileWaitsForTheOperator)
{
    ClearMessageBoxRecord();
    std::atomic<int> questions{0};
    SetMessageBoxPresenter([&](HWND, const std::string&, const std::string&, UINT) {
        ++questions;
        return IDOK;
    });
    const std::string telegram = "$GPZDA,120000.00,01,01,2026,00,00*6F";
    // What no profile took goes on to the decoder: the refused texts too.
    struct CDecoder final : INmeaTelegrams
    {
        explicit CDecoder(const std::string& t) : telegram(t) {}
        void ParseNmeaTelegram(const std::string& text, std::uint64_t, SNmeaSource) override
        {
            decoded += text == telegram ? 1 : 0;
        }
        const std::string& telegram;
        std::atomic<int> decoded{0};
    } decoder(telegram);
    std::atomic<int>& decoded = decoder.decoded;
    struct CStore final : ISvpProfileImport
    {
        bool StoreAndAnnounce(const CSvpProfile&) override { return true; }
    } store;
    const TFixedLink<INmeaTelegrams> telegrams(decoder);
    const TFixedLink<ISvpProfileImport> profiles(store);
    CQYNetPort port({.telegrams = telegrams, .profiles = profiles});
    ASSERT_TRUE(port.Create(0, SocketAddress::kLoopback));
    port.StartReader();
    CSocket sender;
    ASSERT_TRUE(sender.Create(CSocket::Udp));
    const SocketAddress to(SocketAddress::kLoopback, port.LocalPort());
    int sent = 0;
    for (const std::string bad : {"SV", "SV", "CALC 0  0  0"}) {
        ASSERT_EQ(sender.SendTo(bad.data(), bad.size(), to), static_cast<int>(bad.size()));
        for (int i = 0; i < 1000; ++i, ++sent) {
            ASSERT_EQ(sender.SendTo(telegram.data(), telegram.size(), to), static_cast<int>(telegram.size()));
            // Paced to what the reader takes, so that only a reader that
            // stopped loses any.
            ASSERT_TRUE(zv::test::WaitUntil([&] { return decoded >= sent - 50; }, std::chrono::seconds(10)))
                << "the reader stopped after " << decoded << " telegrams";
        }
    }
    // This thread has not looked at its queue once.
    EXPECT_TRUE(zv::test::WaitUntil([&] { return decoded == sent; }));
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(PumpUntil([&] { return MessageBoxRecord().size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(questions, 1);  // the CALC's text and the other format's, folded
    port.Close();
    SetMessageBoxPresenter(nullptr);
}

namespace {

// Once held, holds every write of the store until released, as a disk that
// has stopped answering does.
class CHeldStore
{
public:
    explicit CHeldStore(const std::string& folder) : m_folder(folder) {}
    bool Write(const CSvpProfile& profile)
    {
        {
            std::unique_lock lock(m_lock);
            ++m_entered;
            m_changed.wait(lock, [this] { return m_released; });
        }
        return m_store.Write(profile).has_value();
    }
    void Hold()
    {
        std::lock_guard lock(m_lock);
        m_released = false;
    }
    void Release()
    {
        {
            std::lock_guard lock(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }
    int Entered()
    {
        std::lock_guard lock(m_lock);
        return m_entered;
    }

private:
    struct CFolders final : ISvpProfileFolders
    {
        explicit CFolders(const std::string& f) : folder(f) {}
        std::string RecorderFolder() const override { return folder; }
        SounderModel Model() const override { return SounderModel::QY210; }
        const std::string& folder;
    };
    const std::string m_folder;
    CFolders m_folders{m_folder};
    const TFixedLink<ISvpProfileFolders> m_foldersLink{m_folders};
    CSvpProfileStore m_store{m_foldersLink};
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = true;
    int m_entered = 0;
};

std::size_t ProfileFiles(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.path().extension() == ".asvp" ? 1 : 0;
    return n;
}

class QYNetProfileFlood : public EventLogFixture
{
protected:
    std::size_t DropRecords() const
    {
        std::size_t n = 0;
        for (const std::string& line : Lines())
            n += line.find("profile(s) dropped") != std::string::npos ? 1 : 0;
        return n;
    }
};

// A normal peer's two profiles in one second are both kept. Then a flood of
// different valid profiles on the network input while the store is held:
// every navigation telegram between them is still decoded, the profiles
// beyond the store's bounds are dropped and counted in one record, and the
// ones taken become files once the store answers.
TEST_F(QYNetProfileFlood, NavigationIsDecodedWhileTheStoreIsHeld)
{
    nettest::RunNamespaceTest([&] {
        nettest::Checks check;
        const std::filesystem::path folder = path_.string() + "-profiles";
        std::filesystem::create_directories(folder);
        CHeldStore held(folder.string() + "/");
        struct CPeer final : INmeaTelegrams, ISvpProfileImport
        {
            explicit CPeer(CHeldStore& h) : held(h) {}
            void ParseNmeaTelegram(const std::string& text, std::uint64_t, SNmeaSource) override
            {
                decoded += text.rfind("$GPGGA", 0) == 0;
            }
            bool StoreAndAnnounce(const CSvpProfile& profile) override { return held.Write(profile); }
            CHeldStore& held;
            std::atomic<int> decoded{0};
        } peer(held);
        std::atomic<int>& decoded = peer.decoded;
        const TFixedLink<INmeaTelegrams> telegrams(peer);
        const TFixedLink<ISvpProfileImport> profiles(peer);
        CQYNetPort port({.telegrams = telegrams, .profiles = profiles});
        if (!check(port.Create(0, SocketAddress::kLoopback), "the port bound"))
            return check.failures;
        port.StartReader();
        CSocket sender;
        check(sender.Create(CSocket::Udp), "a sender");
        const SocketAddress to(SocketAddress::kLoopback, port.LocalPort());
        const auto send = [&](const std::string& text) {
            return sender.SendTo(text.data(), text.size(), to) == static_cast<int>(text.size());
        };
        const auto profile = [](int n) { return "SV,120000,2,0.0,1500.0," + std::to_string(10 + n) + ".0,1490.0"; };

        // A normal peer: two profiles sent together both become files.
        if (check(send(profile(1000)), "two profiles sent"))
            check(send(profile(1001)), "two profiles sent");
        check(zv::test::WaitUntil([&] {
                  port.WaitStored();
                  return ProfileFiles(folder) == 2;
              }),
              "both kept, " + std::to_string(ProfileFiles(folder)));
        check.Equal(port.DroppedProfiles(), 0u, "none of them dropped");

        held.Hold();
        constexpr int kProfiles = 300;
        for (int i = 0; i < kProfiles; ++i) {
            check(send(profile(i)), "profile sent");
            check(send("$GPGGA,120000," + std::to_string(i) + ",5957.1,N,01045.6,E"), "position sent");
            // Paced to the reader, so that only a reader that stopped loses
            // any.
            if (!check(zv::test::WaitUntil([&] { return decoded >= i + 1; }, std::chrono::seconds(10)),
                       "position " + std::to_string(i) + " decoded; the reader stopped after " +
                           std::to_string(decoded.load())))
                break;
        }
        check.Equal(decoded, kProfiles, "every position decoded, " + std::to_string(decoded.load()));
        check(zv::test::WaitUntil([&] { return held.Entered() == 3; }), "one write waiting on the store");
        const std::uint64_t dropped = port.DroppedProfiles();
        check.AtLeast(dropped, kProfiles - CSvpProfileQueue::kCapacity - 1,
                      "the profiles beyond the queue dropped, " + std::to_string(dropped));

        held.Release();
        port.WaitStored();
        check.Equal(ProfileFiles(folder), 2 + kProfiles - dropped,
                    "a file for every profile taken: " + std::to_string(ProfileFiles(folder)) + " of " +
                        std::to_string(2 + kProfiles - dropped));
        check(zv::test::WaitUntil([&] { return DropRecords() == 1; }, std::chrono::seconds(10)),
              "the burst in one event-log record, not " + std::to_string(DropRecords()));
        port.Close();
        check.Equal(DropRecords(), 1u, "no further record");
        std::filesystem::remove_all(folder);
        return check.failures;
    });
}

}  // namespace
