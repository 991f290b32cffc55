// What the main frame's timers and its environment message ask of the
// running program: the running sounder's documents and ping rate, the
// environment's sound velocity and new profile, and the water temperature
// sensor's reading.
//
// User-interface thread.
#pragma once

#include "app/EnvironmentChanges.h"
#include "app/RunningSounderValues.h"
#include "app/WaterTemperatureReading.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"

class COperationControl;
class CEnvironment;

namespace app {

class CProgramFrameValues final : public IRunningSounderValues,
                                  public IEnvironmentChanges,
                                  public IWaterTemperatureReading
{
public:
    CProgramFrameValues(COperationControl& operation, CEnvironment& environment,
                        const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& waterTemperature)
        : m_operation(operation), m_environment(environment), m_waterTemperature(waterTemperature)
    {}

    // IRunningSounderValues: the asynchronous display modes wake the running
    // sounder's documents.
    void NotifyDocuments(int flag) override;
    std::string GetPingRateText() const override;
    std::optional<double> GetSoundVelocity() const override;
    // IEnvironmentChanges
    void ApplyNewProfile() override;
    // IWaterTemperatureReading
    std::optional<double> GetWaterTemperature() const override;

private:
    COperationControl& m_operation;
    CEnvironment& m_environment;
    const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& m_waterTemperature;
};

}  // namespace app
