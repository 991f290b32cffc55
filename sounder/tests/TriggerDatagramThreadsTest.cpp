// The trigger datagram goes out as a broadcast, so this test runs in a
// network namespace of its own: it starts itself again under "unshare -rn",
// brings the loopback device up there and listens on it.
#include "sounder/EchoSounder.h"
#include "sounder/tests/TestEchoSounderHost.h"

#include "platform/TempHives.h"
#include "testsupport/Wait.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/tests/TestTransceiver.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// The child process sets this before it execs, so the rerun test sees it, takes the inside branch
// and does not fork again.
constexpr const char* kInsideVariable = "ZELVAR_TEST_IN_NETNS";

// Runs this test binary again inside a new user and network namespace, with
// only the named test; true when it passed there.
bool RunInsideNamespace(const std::string& filter)
{
    // readlink does not add a terminator; the zeroed buffer and the length cut by one keep the
    // path terminated.
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    // In the child, unshare -rn gives the rerun binary a new user namespace (mapping the caller to
    // root) and a new network namespace. If the exec fails, the child exits with 127.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv(kInsideVariable, "1", 1);
        const std::string arg = "--gtest_filter=" + filter;
        ::execlp("unshare", "unshare", "-rn", self, arg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // A failed fork or a failed wait counts as a failed run.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Note and WaitFor may run on different threads, so pings is only touched under the lock.
struct PingCounter
{
    std::mutex lock;
    int pings = 0;
    void Note()
    {
        std::lock_guard<std::mutex> g(lock);
        ++pings;
    }
    // The count is cumulative. With 2 already seen, WaitFor(5) waits up to 20 s for three more.
    bool WaitFor(int n)
    {
        return zv::test::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(lock);
                return pings >= n;
            },
            20s);
    }
};

// A registry is built in temporary hives with one channel entry, "NET 1". A sounder is created
// whose host makes a shared-trigger CTestTransceiver and counts every round that carries a ping.
void RunScenario(const std::string& adapterAddress, const std::string& destination, const std::string& expectedTo)
{
    CTempHives hives;
    CRegistrySupport reg;
    ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
    CTransceiverInstallation installation;
    installation.Initialize();
    HKEY key = installation.OpenChannelsKey();
    CTrList e;
    e.transceiverId = "NET";
    e.channelNo = 1;
    const std::string description = "NET 1";
    e.FormatDescription(&description, TransceiverType::HXU);
    installation.WriteChannelEntry(e, key);
    reg.CloseKey(key);

    CTestTransceiver* unit = nullptr;
    PingCounter counter;
    CTestEchoSounderHost host;
    CEchoSounder::Context c;
    c.host = &host;
    c.installation = &installation;
    c.workerStartDelayMs = 0;
    c.adapterAddress = adapterAddress;
    c.triggerDestination = destination;
    // The raw pointer is kept before ownership passes to the sounder, so unit is valid only while
    // sounder lives.
    host.createTransceiver = [&](TransceiverType, int, const InstalledTransceiverInfo&, HKEY) {
        CTestTransceiver::Options o;
        o.name = "NET";
        o.sharedTrigger = true;
        auto t = std::make_unique<CTestTransceiver>(o);
        unit = t.get();
        return std::unique_ptr<CTransceiver>(std::move(t));
    };
    host.documentsNotify = [&] { counter.Note(); };
    auto sounder = std::make_unique<CEchoSounder>();
    // The sounder starts at maximum rate. After two pings, SetMode switches to external
    // triggering, and the test waits until five pings have been counted in all.
    ASSERT_TRUE(sounder->Create({.context = c, .mode = CEchoSounder::kNormal, .rateMode = CEchoSounder::kMaximumRate}));
    ASSERT_TRUE(unit && unit->IsListening());
    EXPECT_EQ(sounder->GetTriggerDestination(), expectedTo);
    ASSERT_TRUE(counter.WaitFor(2));
    sounder->SetMode(CEchoSounder::kMaximumRate, CEchoSounder::kTriggerExternal, 0, 0, 0);
    ASSERT_TRUE(counter.WaitFor(5));
    // The datagrams are copied before reset, because the unit goes away with the sounder.
    const auto datagrams = unit->GetTriggerDatagrams();
    sounder.reset();
    ASSERT_GE(datagrams.size(), 5u);
    // The test expects the first datagram to belong to the starting mode and the last to the
    // external trigger mode. Every datagram must be one of the two four-byte forms.
    EXPECT_EQ(datagrams.front(), std::string("TI\0\0", 4));
    EXPECT_EQ(datagrams.back(), std::string("TE\0\0", 4));
    for (const auto& d : datagrams)
        EXPECT_TRUE(d == std::string("TI\0\0", 4) || d == std::string("TE\0\0", 4));
    reg.CloseRootKeys();
}

}  // namespace

TEST(TriggerDatagram, ReachesALoopbackListener)
{
    // Outside the namespace, the test only reruns itself and reports whether the inner run passed.
    if (!std::getenv(kInsideVariable)) {
        EXPECT_TRUE(RunInsideNamespace("TriggerDatagram.ReachesALoopbackListener"));
        return;
    }
    // In a fresh network namespace the loopback device starts down, and nothing would be delivered
    // on it.
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    // The loopback device reports no broadcast address of its own: its
    // class's directed broadcast stands in.
    RunScenario("127.0.0.1", "", "127.255.255.255");
    // A destination that is set wins.
    RunScenario("127.0.0.1", "127.0.0.1", "127.0.0.1");
}

TEST(TriggerDatagram, DestinationComesFromTheAdapterElseTheAddressClass)
{
    const char* saved = std::getenv("ZELVAR_ADAPTERS");
    // The value is copied, because setenv may leave the pointer from getenv dangling.
    const std::string keep = saved ? saved : "";
    ::setenv("ZELVAR_ADAPTERS", "eth1=10.1.2.3/24", 1);
    struct Case
    {
        const char* legend;
        const char* adapter;
        const char* set;
        const char* expected;
    };
    const Case cases[] = {
        {"the adapter's own net, not its class", "10.1.2.3", "", "10.1.2.255"},
        {"class A without an adapter", "10.9.9.9", "", "10.255.255.255"},
        {"class B", "172.16.5.4", "", "172.16.255.255"},
        {"class C", "192.168.0.7", "", "192.168.0.255"},
        {"class D", "230.1.1.1", "", "255.255.255.255"},
        {"no adapter address", "", "", "255.255.255.255"},
        {"a destination that is set", "10.1.2.3", "127.0.0.1", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh context with no host or installation, so nothing carries over
        // between cases.
        CEchoSounder::Context context;
        context.adapterAddress = c.adapter;
        context.triggerDestination = c.set;
        CEchoSounder sounder;  // nothing installed: no worker starts
        EXPECT_TRUE(sounder.Create({.context = context, .mode = CEchoSounder::kNormal, .rateMode = 0}));
        EXPECT_FALSE(sounder.AreThreadsRunning());
        EXPECT_EQ(sounder.GetTriggerDestination(), c.expected) << c.legend;
    }
    // The variable is put back as it was, or removed if it was not set before.
    if (saved)
        ::setenv("ZELVAR_ADAPTERS", keep.c_str(), 1);
    else
        ::unsetenv("ZELVAR_ADAPTERS");
}
