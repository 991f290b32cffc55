// What the recorder writes of the application rather than of the sounder:
// its program name and version, where the motion sensor sits, the tide
// value (m), the geographic history's position and heading at a ping's time
// (as IStoreSounder::PositionAtTime and HeadingAtTime answer them) and the
// environment's sound velocity. Called from the threads the recorder writes
// on.
#pragma once

#include "recording/DatagramFormat.h"

#include <string>

namespace zv::recording {

class IStoreApplication
{
public:
    virtual ~IStoreApplication() = default;
    virtual std::string ProgramName() const = 0;
    virtual std::string FileVersion() const = 0;
    // The motion sensor's offsets; left as they are without a sensor.
    virtual void MotionOffsets(double& x, double& y, double& z) const = 0;
    virtual double Tide() const = 0;
    virtual bool PositionAtTime(FileTime time, double& first, double& second) const = 0;
    virtual double HeadingAtTime(FileTime time) const = 0;
    virtual double SoundVelocity() const = 0;
};

// No application: no name, no offsets, no position, heading 0.0, tide and
// velocity 0.0.
class CNoStoreApplication : public IStoreApplication
{
public:
    std::string ProgramName() const override { return {}; }
    std::string FileVersion() const override { return {}; }
    void MotionOffsets(double&, double&, double&) const override {}
    double Tide() const override { return 0.0; }
    bool PositionAtTime(FileTime, double&, double&) const override { return false; }
    double HeadingAtTime(FileTime) const override { return 0.0; }
    double SoundVelocity() const override { return 0.0; }
};

}  // namespace zv::recording
