/*
 * Answers the sensors' replay question by asking the application whether it replays.
 */
#include "program/ProgramSensorHost.h"

#include "app/Pelmaris.h"

namespace app {

bool CProgramSensorHost::IsReplaying() const
{
    return m_application.IsReplaying();
}

}  // namespace app
