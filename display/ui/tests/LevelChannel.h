// What an echogram view under test reads of its channel when the case cares
// only about the picture: the colour scale starts at -20 dB in steps of
// 2.5 dB (an echo of -10 dB shows at level 5); no bottom, no slope, no
// second side, no ping time; 1500 m/s. A case overrides what it looks at.
#pragma once

#include "display/ui/EchogramViewChannel.h"

struct LevelChannel : IEchogramViewChannel
{
    void GetColorScale(CColorScaleSettings& scale) override
    {
        for (int selector = 0; selector <= 4; ++selector)
            scale.SetValueBySelector(selector, -20.0);
        scale.SetInterval(2.5);
    }
    bool GetDepth(double&) override { return false; }
    bool IsSkipping() override { return false; }
    void SetSlopeHistorySize(int) override {}
    int GetSlopeHalfPointCount() override { return 0; }
    void UpdateSlopeValidity(bool) override {}
    bool GetSlopeAngle(double&) override { return false; }
    bool GetSecondSide(const std::string&, std::vector<std::int16_t>&) override { return false; }
    std::uint64_t GetPingTime() override { return 0; }
    double GetSoundVelocity() override { return 1500.0; }
};
