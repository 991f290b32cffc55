/*
 * Bridges a replay to the environment: the flag and sound velocity are read straight through, and
 * a recorded profile text is parsed, saved under a name taken from its own local time, then set as
 * the environment's real-time profile.
 */
#include "recording/ReplayEnvironmentHost.h"

#include "platform/NumberText.h"
#include "sensors/Environment.h"
#include "sensors/SvpProfile.h"

#include <ctime>

namespace zv::recording {

namespace {
constexpr DWORD kRealTimeProfile = 3;
}

CReplayEnvironmentHost::CReplayEnvironmentHost(CEnvironment& environment) : m_environment(environment) {}

bool CReplayEnvironmentHost::UpdateFlag()
{
    return m_environment.GetUpdateFlag();
}
double CReplayEnvironmentHost::SoundVelocity()
{
    return m_environment.GetSoundVelocity();
}
void CReplayEnvironmentHost::AfterPing()
{
    // Only the query is wanted at the end of a ping; its value is dropped.
    m_environment.GetSoundVelocity();
}

std::string CReplayEnvironmentHost::ProfileFileName(const std::string& text, FileTime time)
{
    CSvpProfile profile;
    // A text that parses to no points gives no name.
    if (profile.ParseProfileText(text, time) <= 0)
        return {};
    const std::time_t t = profile.GetTime();
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    return CNumberText::Format("%04d%02d%02d_%02d%02d%02d.asvp", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec);
}

void CReplayEnvironmentHost::ApplyReplayProfile(const std::string& text, FileTime time, const std::string& folder)
{
    CSvpProfile profile;
    if (profile.ParseProfileText(text, time) <= 0)
        return;
    // Parses the text a second time, to derive the name.
    const std::string name = ProfileFileName(text, time);
    // If there is no name or the write fails, the environment keeps its old profile and nothing is
    // announced.
    if (name.empty() || profile.WriteAsvp(folder + name) <= 0)
        return;
    m_environment.SetSvpType(kRealTimeProfile);
    m_environment.AnnounceNewProfile(TRUE, folder, name);
}

}  // namespace zv::recording
