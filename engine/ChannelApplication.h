// The application's values a channel reads: the model, the tide, the fixed
// sampling range, the folder of its parts' settings files and the fatal
// report. Called with the channel lock held: nothing here calls back into a
// channel.
#pragma once

#include "base/EchosounderError.h"
#include "base/ModelCodes.h"

#include <string>

class IChannelApplication
{
public:
    virtual ~IChannelApplication() = default;

    virtual SounderModel GetModel() const = 0;
    // Depth offset of the data: 0 live, the replayed value in replay.
    virtual double GetDepthOffset() const = 0;
    // The application's tide (m), added to the surface reference of
    // single-target depths.
    virtual double GetTide() const = 0;
    // Fixed sampling range: true with a time (s) that sets how deep to sample.
    virtual bool GetFixedRangeTime(double& seconds) const = 0;
    // The folder (ending with '/') where the channel's parts keep settings
    // files of their own, read when the channel is made; empty: they keep none.
    virtual std::string GetSettingsFolder() const = 0;
    // A program error that must not occur.
    virtual void FatalError(const char* source, int line, const std::string& text) = 0;
};

// A channel on its own (tests, tools, benchmarks): model QY310, no offset,
// no tide, no fixed range, no settings files; a fatal error is still fatal.
class CNoChannelApplication : public IChannelApplication
{
public:
    SounderModel GetModel() const override { return SounderModel::QY310; }
    double GetDepthOffset() const override { return 0.0; }
    double GetTide() const override { return 0.0; }
    bool GetFixedRangeTime(double&) const override { return false; }
    std::string GetSettingsFolder() const override { return {}; }
    void FatalError(const char* source, int line, const std::string& text) override
    {
        EchosounderFatalError(source, line, "%s", text.c_str());
    }
};
