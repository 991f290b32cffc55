// What every recorder the program makes writes of the application rather
// than of the sounder: the program's name, version and tide, the motion
// sensor's offsets, the geographic history's position and heading at a
// ping's time (while its object exists) and the environment's sound
// velocity.
#pragma once

#include "base/RoleLink.h"
#include "recording/StoreApplication.h"
#include "sensors/GeographicHistory.h"

class CEnvironment;

namespace app {

class CPelmaris;
class CProgramChannelLinks;

class CProgramStoreApplication final : public zv::recording::IStoreApplication
{
public:
    CProgramStoreApplication(CPelmaris& application, const TRoleLink<IGeographicHistory>& geographicHistory,
                             CEnvironment& environment, CProgramChannelLinks& channelLinks);

    std::string ProgramName() const override;
    std::string FileVersion() const override;
    // Also while replaying with "Save Data": the sensor's own. A program
    // without one writes zeros, which the motion link's null gives.
    void MotionOffsets(double& x, double& y, double& z) const override;
    double Tide() const override;
    bool PositionAtTime(zv::recording::FileTime time, double& first, double& second) const override;
    double HeadingAtTime(zv::recording::FileTime time) const override;
    double SoundVelocity() const override;

private:
    CPelmaris& m_application;
    const TRoleLink<IGeographicHistory>& m_geographicHistory;
    CEnvironment& m_environment;
    CProgramChannelLinks& m_channelLinks;
};

}  // namespace app
