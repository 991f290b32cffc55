// The running sounder's channels' depths at their last ping, by channel
// index over the sounder, as what keeps them hands them on.
#pragma once

class IChannelDepths
{
public:
    virtual ~IChannelDepths() = default;
    // False when the channel has given no depth since its sounder was made.
    virtual bool GetChannelDepth(int channel, double& depth) const = 0;
    // The deepest of them (m), 0.0 when there is none. Asked under a
    // channel's lock: it takes none.
    virtual double GetDeepestChannelDepth() const = 0;
};

// No sounder's channels: no depth.
class CNoChannelDepths final : public IChannelDepths
{
public:
    bool GetChannelDepth(int, double&) const override { return false; }
    double GetDeepestChannelDepth() const override { return 0.0; }
};
