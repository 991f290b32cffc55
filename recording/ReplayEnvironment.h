// The environment as a replay reaches it: its replay change flag and sound
// velocity, the query with which each ping ends (sound velocity, profile
// stamp cleared), and a recorded real-time profile applied as the
// environment's profile. Called on the trigger and ping-data threads.
#pragma once

#include "recording/DatagramFormat.h"

#include <string>

namespace zv::recording {

class IReplayEnvironment
{
public:
    virtual ~IReplayEnvironment() = default;
    // True while the operator's own water values replace the recorded ones.
    virtual bool UpdateFlag() = 0;
    virtual double SoundVelocity() = 0;
    virtual void AfterPing() = 0;
    // The profile text, written as a file into the replayed file's folder
    // and made the environment's profile.
    virtual void ApplyReplayProfile(const std::string& text, FileTime time, const std::string& folder) = 0;
};

// No environment: the recorded sound velocity stands, and a recorded
// profile is applied nowhere.
class CNoReplayEnvironment : public IReplayEnvironment
{
public:
    bool UpdateFlag() override { return false; }
    double SoundVelocity() override { return 1500.0; }
    void AfterPing() override {}
    void ApplyReplayProfile(const std::string&, FileTime, const std::string&) override {}
};

}  // namespace zv::recording
