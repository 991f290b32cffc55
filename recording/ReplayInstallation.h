// The offsets with which heave is recomputed ("Reprocess Heave").
#pragma once

#include <string>

namespace zv::recording {

struct SReplayInstallation
{
    static constexpr int kChannels = 8;
    double motionX = 0.0, motionY = 0.0, motionZ = 0.0;
    int channelCount = 0;
    struct SChannel
    {
        double draught = 0.0, x = 0.0, y = 0.0, z = 0.0;
        std::string name;
    } channels[kChannels];
};

}  // namespace zv::recording
