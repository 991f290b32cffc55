// The water model the channels range their samples with: the sound
// velocity, whether a measured profile is in use, and the depth a one-way
// travel time reaches through the profile. Channels call it with their lock
// held, so it must take no channel's lock.
#pragma once

#include "platform/WinTypes.h"

class IWaterModel
{
public:
    virtual ~IWaterModel() = default;
    // m/s.
    virtual double GetSoundVelocity() = 0;
    virtual BOOL IsRealSvp() const = 0;
    // The depth (m) a one-way travel time (s) reaches from startDepth (m).
    virtual double GetDepthFromTravelTime(double travelTime, double startDepth) const = 0;
};

// No environment: 1500 m/s and no profile.
class CNoWaterModel final : public IWaterModel
{
public:
    double GetSoundVelocity() override { return 1500.0; }
    BOOL IsRealSvp() const override { return FALSE; }
    double GetDepthFromTravelTime(double, double) const override { return 0.0; }
};
