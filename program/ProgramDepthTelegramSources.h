// What the program's depth telegrams read of it: the environment's sound
// velocity, whether the program replays, and the serial I/O hub's
// ZelvarWithoutHeave. Every object that formats depth telegrams is given
// this one when the program makes it.
#pragma once

#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "serialcom/device/DepthTelegramSources.h"

class CEnvironment;

namespace app {

class CReplayState;

class CProgramDepthTelegramSources final : public IDepthTelegramSources
{
public:
    CProgramDepthTelegramSources(CEnvironment& environment, const CReplayState& replay, CLinkList& links)
        : m_environment(environment), m_replay(replay), m_hub(links, "depth telegrams: serial I/O hub", kQYModels)
    {}

    double GetSoundVelocity() const override;
    bool IsReplaying() const override;
    bool IsHubWithoutHeave() const override { return m_hub->IsWithoutHeave(); }
    // The serial I/O hub while it exists; null before it goes.
    void SetHub(IDepthTelegramHub* hub) { m_hub.Set(hub); }

private:
    CEnvironment& m_environment;
    const CReplayState& m_replay;
    TLink<IDepthTelegramHub, CAbsentDepthTelegramHub> m_hub;
};

}  // namespace app
