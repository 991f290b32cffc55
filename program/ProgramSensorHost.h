// What the serial sensors and the outputs ask of the program: whether it
// replays, when what their lines bring is neither shown nor decoded.
#pragma once

#include "sensors/SensorHost.h"

namespace app {

class CPelmaris;

class CProgramSensorHost final : public ISensorHost
{
public:
    explicit CProgramSensorHost(CPelmaris& application) : m_application(application) {}
    bool IsReplaying() const override;

private:
    CPelmaris& m_application;
};

}  // namespace app
