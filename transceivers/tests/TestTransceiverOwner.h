// The sounder as a unit sees it, for tests that drive a unit as the trigger
// thread would: what the unit handed it, counted, and what it answers the
// unit at each start.
#pragma once

#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverOwner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>

class CTestTransceiverOwner final : public ITransceiverOwner
{
public:
    std::atomic<int> pingTimes{0};
    std::atomic<int> unlocks{0};
    std::atomic<int> skips{0};
    std::atomic<std::uint64_t> lastPingTime{0};
    int GetRateMode() const override { return 0; }
    // Counted by kind: a ping made (its time kept), given up, passed over.
    void PingAnswered(CTransceiver&, const SPingAnswer& answer) override
    {
        if (answer.made) {
            lastPingTime = answer.time;
            ++pingTimes;
            return;
        }
        skips += answer.passedOver ? 1 : 0;
        ++unlocks;
    }
    // The step flag, and multipulse's and pinger mode's scaled values.
    int step = 0;
    std::optional<double> tracked;
    std::optional<double> pinger;
    int GetStep(int) const override { return step; }
    std::optional<double> GetMultiPulseScaledDepth() const override { return tracked; }
    std::optional<double> GetPingerScaledParameter() const override { return pinger; }
    void SetLinkLost() override {}
    bool IsStopping() const override { return false; }
};

// The ping-data thread's part between two pings of a unit driven by a
// test: the answer taken and the next ping requested, once the unit has
// answered the request before.
inline void RequestNextPingOnceAnswered(CTransceiver& unit)
{
    if (unit.IsPingAwaited())
        return;
    unit.TakeAnswer();
    unit.RequestNextPing();
}

// A unit that cannot ping, started as the trigger thread starts it: it
// answers ready and gives each ping up in Start, taking no time and handing
// nothing over, once for each ping the engine asks of it.
inline void ExpectEachPingGivenUpOncePerRequest(CTransceiver& unit, const CTestTransceiverOwner& owner)
{
    EXPECT_TRUE(unit.IsReady());
    const int before = owner.unlocks.load();
    std::int64_t duration = -1;
    unit.Start(duration);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(owner.unlocks.load(), before + 1);
    // The engine has not asked for the next ping yet.
    unit.Start(duration);
    EXPECT_EQ(owner.unlocks.load(), before + 1);
    unit.RequestNextPing();
    unit.Start(duration);
    EXPECT_EQ(owner.unlocks.load(), before + 2);
    EXPECT_EQ(owner.pingTimes.load(), 0);
}
