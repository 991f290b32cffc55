// The running sounder as the per-ping outputs read it, one ping at a time.
#pragma once

#include "outputs/Output.h"
#include "outputs/QYNet.h"

#include <array>
#include <optional>
#include <vector>

class CEchoSounder;

class CEchoSounderPingSource : public IQYNetPingSource
{
public:
    // The ping of the output list's hand-over: the round it is of, the
    // environment's sound velocity at it and the temperature sensor's valid
    // reading.
    explicit CEchoSounderPingSource(const OutputPing& ping)
        : m_sounder(ping.sounder),
          m_round(ping.round),
          m_soundVelocity(ping.soundVelocity),
          m_waterTemperature(ping.waterTemperature)
    {}
    const CPingRound& GetRound() override { return m_round; }
    int GetChannelCount() override;
    bool GetChannelPing(int index, SQYNetChannelPing& out) override;
    bool GetSamples(int index, std::int16_t* out, int n, double length, double start, int tvg, int reference) override;
    int GetSingleTargets(int index, std::vector<std::array<float, 5>>& out) override;
    double GetEnvironmentSoundVelocity() override;
    bool GetWaterTemperature(double& celsius) override;

private:
    CEchoSounder& m_sounder;
    const CPingRound& m_round;
    double m_soundVelocity;
    std::optional<double> m_waterTemperature;
};
