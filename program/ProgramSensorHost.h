// What the serial sensors and the outputs ask of the program: whether it
// replays, when what their lines bring is neither shown nor decoded.
#pragma once

#include "app/ReplayState.h"
#include "sensors/SensorHost.h"

namespace app {

class CProgramSensorHost final : public ISensorHost
{
public:
    explicit CProgramSensorHost(const CReplayState& replay) : m_replay(replay) {}
    bool IsReplaying() const override { return m_replay.IsReplaying(); }

private:
    const CReplayState& m_replay;
};

}  // namespace app
