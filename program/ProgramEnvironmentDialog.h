// The environment dialog over the main frame, with the live values of the
// temperature sensor and the probe, and the profile editor behind
// "Edit...".
//
// User-interface thread.
#pragma once

#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "sensors/EnvironmentDialogRunner.h"
#include "sensors/ui/EnvironmentLiveValues.h"

class CEnvironment;

namespace app {

class CMainWindow;
class CSounderIdentity;

// It is the dialog's live values too: the temperature sensor's and the
// probe's, and the profile editor behind "Edit...".
class CProgramEnvironmentDialog final : public IEnvironmentDialogRunner, public IEnvironmentLiveValues
{
public:
    CProgramEnvironmentDialog(const CSounderIdentity& identity, const CMainWindow& mainWindow,
                              CEnvironment& environment,
                              const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& waterTemperature)
        : m_identity(identity),
          m_mainWindow(mainWindow),
          m_environment(environment),
          m_waterTemperature(waterTemperature)
    {}

    bool HasEnvironmentDialog() const override { return true; }
    BOOL RunEnvironmentDialog(SEnvironmentDialogValues& values) override;

    // IEnvironmentLiveValues
    std::optional<double> GetSensorTemperature() const override;
    std::optional<double> GetProbeVelocity() const override;
    // The system's file dialog chooses.
    std::optional<std::string> ChooseFile(const std::string&) override { return std::nullopt; }
    bool CanEditProfile() const override { return true; }
    void EditProfile(SSvpEditRequest& request) override;

private:
    const CSounderIdentity& m_identity;
    const CMainWindow& m_mainWindow;
    CEnvironment& m_environment;
    const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& m_waterTemperature;
};

}  // namespace app
