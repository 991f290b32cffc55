// What a transceiver asks of the sounder that drives it. The owner is set
// after the transceiver has started its threads, and these are called from
// them.
#pragma once

#include <cstdint>
#include <optional>

class CTransceiver;

// A unit's answer to the engine's request for its next ping.
struct SPingAnswer
{
    // The request answered: the unit's requests are counted from 1.
    std::uint64_t request = 0;
    // A ping was made and handed to the unit's channels, at `time` (a file
    // time); otherwise the unit has none for this round.
    bool made = false;
    std::uint64_t time = 0;
    // The ping was begun and passed over half way (its unit's channels take
    // no part in the round).
    bool passedOver = false;
};

class ITransceiverOwner
{
public:
    virtual ~ITransceiverOwner() = default;

    // The owner's rate mode; 1 is single step, where the next ping waits
    // until the last one was taken.
    virtual int GetRateMode() const = 0;
    // The unit answered the owner's request for its next ping: with a ping
    // made (its time), or without one (given up, or passed over half way).
    // Each request is answered once, and only through CTransceiver's
    // hand-over, which also keeps the answer for the owner to take; the
    // call wakes whoever waits for it. Under the unit's hand-over lock.
    virtual void PingAnswered(CTransceiver& unit, const SPingAnswer& answer) = 0;
    // The ping sequence's step flag of a channel (its position counted over
    // the units, two per unit); 1: the channel is silent this ping.
    virtual int GetStep(int index) const = 0;
    // The range (m) multipulse tracking asks for while it tracks; empty
    // otherwise.
    virtual std::optional<double> GetMultiPulseScaledDepth() const = 0;
    // The time (s) a unit samples a ping while pinger mode paces the pings;
    // empty otherwise.
    virtual std::optional<double> GetPingerScaledParameter() const = 0;
    // The unit fell silent during a ping.
    virtual void SetLinkLost() = 0;
    // The unit may have become ready (IsReady, GetBufferedPings) on one of
    // its own threads: whoever waits for it looks again.
    virtual void UnitReadinessChanged() {}
    // The owner is stopping: a worker of the owner that waits for anything
    // (the operator, a unit) gives up.
    virtual bool IsStopping() const = 0;
    // The diagnostic window's test selection goes to every unit of the
    // owner (CTransceiver::SendTestCommand).
    virtual void SendTestCommandToAll(int mode) {}
};
