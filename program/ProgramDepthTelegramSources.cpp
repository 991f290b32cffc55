/*
 * Forwards the depth telegrams' sound-velocity and replay questions to the environment and the
 * replay state.
 */
#include "program/ProgramDepthTelegramSources.h"

#include "app/ReplayState.h"
#include "sensors/Environment.h"

namespace app {

double CProgramDepthTelegramSources::GetSoundVelocity() const
{
    return m_environment.GetSoundVelocity();
}

bool CProgramDepthTelegramSources::IsReplaying() const
{
    return m_replay.IsReplaying();
}

}  // namespace app
