// The simulated GEO unit's faults as the tests that lose a unit set them:
// a Silent set while the unit makes a ping holds from that ping on, until
// it is set back to None. Triggers go to the unit's trigger port on
// loopback, inside a network namespace of the test's own.
#include "sim/geo/GeoSimulator.h"

#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

int SilentSetWhileAPingIsMadeHolds()
{
    nettest::Checks check;
    CGeoSimulator::Settings settings;
    std::atomic<int> made{0};
    CGeoSimulator* unit = nullptr;
    // The fault lands while the first ping is made: after its trigger was
    // taken, before its datagrams go.
    settings.whileMakingAPing = [&] {
        if (made.fetch_add(1) == 0)
            unit->SetFault(CGeoSimulator::Fault::Silent);
    };
    CGeoSimulator sim(settings);
    unit = &sim;
    if (!check(sim.Start(), "the simulator on 127.0.0.2"))
        return check.failures;
    CSocket trigger;
    if (!check(trigger.Create(CSocket::Udp), "a socket for the triggers"))
        return check.failures;
    const SocketAddress port(SocketAddress::kLoopback, settings.triggerPort);
    // One trigger, answered once the unit has taken it and the one before:
    // the unit takes its triggers one after another.
    std::uint64_t sent = 0;
    const auto triggerTaken = [&] {
        trigger.SendTo("TI\0\0", 4, port);
        ++sent;
        return zv::test::WaitUntil([&] { return sim.GetTriggers() >= sent; });
    };

    for (int i = 0; i < 3; ++i)
        check(triggerTaken(), "trigger " + std::to_string(sent) + " taken");
    // The third was taken only once the second was done.
    check.Equal(made.load(), 1, "pings made: the first, under way when the fault was set");
    check.Equal(sim.GetPings(), 0u, "pings sent while Silent holds");

    const std::uint64_t silent = sim.GetPings();
    sim.SetFault(CGeoSimulator::Fault::None);
    check(triggerTaken(), "a trigger after the fault is set back");
    check(zv::test::WaitUntil([&] { return sim.GetPings() > silent; }), "the unit pings again once set back to None");
    return check.failures;
}

TEST(GeoSimulator, ASilentSetWhileAPingIsMadeHoldsUntilSetBack)
{
    nettest::RunNamespaceTest([] { return SilentSetWhileAPingIsMadeHolds(); });
}

}  // namespace
