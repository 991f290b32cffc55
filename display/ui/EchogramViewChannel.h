// What an echogram view reads of its document's channel and tells its slope
// tracker; the view reads the real channel unless a test puts its own in.
#pragma once

#include "engine/ColorScaleSettings.h"

#include <cstdint>
#include <string>
#include <vector>

class IEchogramViewChannel
{
public:
    virtual ~IEchogramViewChannel() = default;
    // The channel's colour scale as it is now (one lock for the ping's
    // column, not one a sample).
    virtual void GetColorScale(CColorScaleSettings& scale) = 0;
    // The channel's current bottom depth (m); false when none.
    virtual bool GetDepth(double& depth) = 0;
    // True while the channel skips its display.
    virtual bool IsSkipping() = 0;
    virtual void SetSlopeHistorySize(int columns) = 0;
    virtual int GetSlopeHalfPointCount() = 0;
    virtual void UpdateSlopeValidity(bool valid) = 0;
    // The slope angle in degrees; false while the fit is not valid.
    virtual bool GetSlopeAngle(double& degrees) = 0;
    // Samples of the external source of this name, the other side of a
    // side-looking echogram; false when there is none.
    virtual bool GetSecondSide(const std::string& name, std::vector<std::int16_t>& samples) = 0;
    // The last ping's time (100 ns units since 1601, UTC); 0 when none.
    virtual std::uint64_t GetPingTime() = 0;
    // The channel's sound velocity (m/s).
    virtual double GetSoundVelocity() = 0;

    // What the mouse and the wheel read and change; none by default.
    // The colour scale's start level of a selector (dB), read and set under
    // the channel's lock.
    virtual double GetThreshold(int selector) { return 0.0; }
    virtual void SetThreshold(int selector, double level) {}
    // The channel's beam angle (degrees).
    virtual double GetBeamAngle() { return 0.0; }
    virtual bool IsSlopeEnabled() { return false; }
    virtual bool GetSlopeHistoryValue(int placesBack, double& value) { return false; }
    virtual double GetSlopeDistance(int a, int b) { return 0.0; }
    // The trawl's depth and opening (m) with their valid flags.
    virtual void GetTrawl(bool& depthValid, double& depth, bool& openingValid, double& opening)
    {
        depthValid = openingValid = false;
    }
};
