// The wide-band unit's connect sequence, one step at a time with the unit's
// own time between the steps: the halt (with a version request before it),
// the hardware configuration, the receive configuration, each channel's
// filter upload, the synchronisation and the operating mode with the channel
// enables, then a settling time before its samples are taken. The unit's
// process thread runs the step that is due and sleeps until the next one is,
// or until the unit wakes it; nothing waits inside a step.
#pragma once

class CNvuConnect
{
public:
    // What each step sends; false ends the sequence as failed.
    class ISteps
    {
    public:
        virtual ~ISteps() = default;
        // Starts afresh: the version request and the halt.
        virtual bool StepBegin() = 0;
        virtual bool StepHaltClear() = 0;
        virtual bool StepReceiveConfigure() = 0;
        virtual bool StepUpload(int channel) = 0;
        // The synchronisation, then the operating mode and channel enables;
        // the unit counts as configured after it.
        virtual bool StepConfigure() = 0;
    };

    // The waits after the steps, in milliseconds.
    struct Waits
    {
        int halt = 0;
        int hardware = 0;
        int receiveConfigure = 0;
        int upload = 0;
        int synchronise = 0;
        int configured = 0;
    };

    enum class State { Idle, HaltClear, ReceiveConfigure, Upload, Configure, Settle, Done };
    enum class Outcome { Wait, Done, Failed };

    CNvuConnect(ISteps& steps, const Waits& waits, int channels) : m_steps(steps), m_waits(waits), m_channels(channels)
    {}

    // The sequence from its start at the next run.
    void Restart() { m_state = State::Idle; }
    State GetState() const { return m_state; }
    // Started and neither done nor failed.
    bool Running() const { return m_state != State::Idle && m_state != State::Done; }
    // Runs the step that is due. Wait: the next one is due waitMs later;
    // Failed: the sequence is over and starts afresh at the next run.
    Outcome Run(int& waitMs);

private:
    Outcome Fail();

    ISteps& m_steps;
    const Waits m_waits;
    const int m_channels;
    State m_state = State::Idle;
    int m_channel = 0;
};
