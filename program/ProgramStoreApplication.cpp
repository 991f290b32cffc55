/*
 * Answers the recorder's questions about the application by forwarding each one. The names and
 * tide come from the application, the offsets from the channel links' motion sensor, and position
 * and heading from the geographic history role link. Sound velocity comes from the environment.
 * Every call reads the current value at that moment; nothing is cached here, so two calls may
 * differ.
 */
#include "program/ProgramStoreApplication.h"

#include "app/Pelmaris.h"
#include "program/ProgramChannelLinks.h"
#include "sensors/Environment.h"

namespace app {

CProgramStoreApplication::CProgramStoreApplication(CPelmaris& application,
                                                   const TRoleLink<IGeographicHistory>& geographicHistory,
                                                   CEnvironment& environment, CProgramChannelLinks& channelLinks)
    : m_application(application),
      m_geographicHistory(geographicHistory),
      m_environment(environment),
      m_channelLinks(channelLinks)
{}

std::string CProgramStoreApplication::ProgramName() const
{
    return m_application.GetProgramName();
}

std::string CProgramStoreApplication::FileVersion() const
{
    return m_application.GetFileVersionText();
}

void CProgramStoreApplication::MotionOffsets(double& x, double& y, double& z) const
{
    // The answer is not asked: the null's zeros are what a program without
    // a sensor writes.
    m_channelLinks.MotionSensor().GetSensorOffsets(x, y, z);
}

double CProgramStoreApplication::Tide() const
{
    // tide is atomic: load() returns the last value stored, for example by the replay host's
    // SetTide, whichever thread stored it.
    return m_application.tide.load();
}

bool CProgramStoreApplication::PositionAtTime(zv::recording::FileTime time, double& first, double& second) const
{
    // The history's bool is returned unchanged. first and second hold whatever the history writes
    // for that time.
    return m_geographicHistory->GetPositionAtTime(time, first, second);
}

double CProgramStoreApplication::HeadingAtTime(zv::recording::FileTime time) const
{
    return m_geographicHistory->GetHeadingAtTime(time);
}

double CProgramStoreApplication::SoundVelocity() const
{
    // Read at each call, so a profile applied between two writes changes the velocity recorded.
    return m_environment.GetSoundVelocity();
}

}  // namespace app
