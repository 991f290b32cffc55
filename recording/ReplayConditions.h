// The recorded conditions of each replayed ping, which the program applies
// as it would live ones: the tide (m), to the application, and the water
// temperature, to the temperature sensor object. Called on the trigger and
// ping-data threads.
#pragma once

namespace zv::recording {

class IReplayConditions
{
public:
    virtual ~IReplayConditions() = default;
    virtual void SetTide(double metres) = 0;
    virtual void SetReplayTemperature(double celsius) = 0;
};

// No program: the recorded values stay with the replay.
class CNoReplayConditions : public IReplayConditions
{
public:
    void SetTide(double) override {}
    void SetReplayTemperature(double) override {}
};

}  // namespace zv::recording
