// What the screen layout asks of the running echo sounder about each
// channel when it arranges: the kind of frame it shows and whether the
// sounder has it at all.
#pragma once

namespace app {

class ILayoutChannels
{
public:
    virtual ~ILayoutChannels() = default;
    // Frame kind of a channel: 1 or 2.
    virtual int FrameKindOf(int channelIndex) = 0;
    virtual bool HasChannel(int channelIndex) = 0;
};

// No sounder to ask: every channel is there, in a frame of the first kind.
class CNoLayoutChannels final : public ILayoutChannels
{
public:
    int FrameKindOf(int) override { return 1; }
    bool HasChannel(int) override { return true; }
};

}  // namespace app
