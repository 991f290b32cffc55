// Each replayed ping as it becomes ready, with the ping's own recorded time:
// told after the owning sounder was stamped with it and its ping-ready
// semaphore released (once a ping, once every sample is with the channels).
// Called on the trigger thread or the ping-data thread.
#pragma once

#include "recording/DatagramFormat.h"

namespace zv::recording {

class IReplayPings
{
public:
    virtual ~IReplayPings() = default;
    virtual void PingReady(FileTime pingTime) = 0;
};

// No one counts the pings.
class CNoReplayPings : public IReplayPings
{
public:
    void PingReady(FileTime) override {}
};

}  // namespace zv::recording
