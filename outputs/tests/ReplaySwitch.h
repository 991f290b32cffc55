// The program's replay as a test switches it, from any thread: an output
// made with the link reads it as it would read the program's.
#pragma once

#include "base/RoleLink.h"
#include "sensors/SensorHost.h"

#include <atomic>

class CReplaySwitch final : public ISensorHost
{
public:
    bool IsReplaying() const override { return replaying.load(); }

    std::atomic<bool> replaying{false};
    const TFixedLink<ISensorHost> link{*this};
};
