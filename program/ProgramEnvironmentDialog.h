// The environment dialog over the main frame, with the live values of the
// temperature sensor and the probe, and the profile editor behind
// "Edit...".
//
// User-interface thread.
#pragma once

#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "sensors/EnvironmentDialogRunner.h"

class CEnvironment;

namespace app {

class CPelmaris;

class CProgramEnvironmentDialog final : public IEnvironmentDialogRunner
{
public:
    CProgramEnvironmentDialog(CPelmaris& application, CEnvironment& environment,
                              const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& waterTemperature)
        : m_application(application), m_environment(environment), m_waterTemperature(waterTemperature)
    {}

    bool HasEnvironmentDialog() const override { return true; }
    BOOL RunEnvironmentDialog(SEnvironmentDialogValues& values) override;

private:
    CPelmaris& m_application;
    CEnvironment& m_environment;
    const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& m_waterTemperature;
};

}  // namespace app
