// The environment's part of a replay: the environment answers for the water
// model and takes recorded real-time profiles.
#pragma once

#include "recording/ReplayEnvironment.h"

class CEnvironment;

namespace zv::recording {

class CReplayEnvironmentHost final : public IReplayEnvironment
{
public:
    explicit CReplayEnvironmentHost(CEnvironment& environment);

    bool UpdateFlag() override;
    double SoundVelocity() override;
    void AfterPing() override;
    // Reads the profile text, writes it as "YYYYMMDD_hhmmss.asvp" (local time
    // of the profile) into the folder, makes it the environment's real-time
    // profile and announces it to the main frame.
    void ApplyReplayProfile(const std::string& text, FileTime time, const std::string& folder) override;

    // The name an applied profile file gets; empty for a text without points.
    static std::string ProfileFileName(const std::string& text, FileTime time);

private:
    CEnvironment& m_environment;
};

}  // namespace zv::recording
