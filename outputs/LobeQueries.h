// What the lobe link's commands read of the program around it, on the
// user-interface thread: its file version ("/TEST MENU/Version") and one
// channel's items ("/TRANSCEIVER").
#pragma once

#include <optional>
#include <string>

// What a "/TRANSCEIVER" command answers of one channel.
struct SLobeChannelItems
{
    double pulseLength = 0.0;  // s
    double maxPower = 0.0;     // W
    double gain = 0.0;         // dB
    double angleSensitivityAlongship = 0.0, angleSensitivityAthwartship = 0.0;
    double beamWidthAlongship = 0.0, beamWidthAthwartship = 0.0;  // degrees
    double offsetAlongship = 0.0, offsetAthwartship = 0.0;        // degrees
};

class ILobeQueries
{
public:
    virtual ~ILobeQueries() = default;
    // The program's file version, "%u.%u.%u.%u".
    virtual std::string FileVersion() const = 0;
    // A channel's items; none without a running sounder or that channel.
    virtual std::optional<SLobeChannelItems> ChannelItems(int channel) const = 0;
};

// No program: no version text, no channel.
class CNoLobeQueries final : public ILobeQueries
{
public:
    std::string FileVersion() const override { return {}; }
    std::optional<SLobeChannelItems> ChannelItems(int) const override { return std::nullopt; }
};
