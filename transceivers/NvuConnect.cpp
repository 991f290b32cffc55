/*
 * Drives the connect sequence as a state machine with one step per Run call. Each state calls its
 * step, moves to the next state and reports the wait before it. Any failed step drops back to Idle
 * through Fail. With no channels the upload state is skipped, and the synchronise wait is added to
 * the receive-configure wait.
 */
#include "transceivers/NvuConnect.h"

CNvuConnect::Outcome CNvuConnect::Fail()
{
    m_state = State::Idle;
    return Outcome::Failed;
}

CNvuConnect::Outcome CNvuConnect::Run(int& waitMs)
{
    waitMs = 0;
    // A sequence that was done starts afresh.
    if (m_state == State::Done)
        m_state = State::Idle;
    switch (m_state) {
    case State::Idle:
        if (!m_steps.StepBegin())
            return Fail();
        m_state = State::HaltClear;
        waitMs = m_waits.halt;
        return Outcome::Wait;
    case State::HaltClear:
        if (!m_steps.StepHaltClear())
            return Fail();
        m_state = State::ReceiveConfigure;
        waitMs = m_waits.hardware;
        return Outcome::Wait;
    case State::ReceiveConfigure:
        if (!m_steps.StepReceiveConfigure())
            return Fail();
        // Example: with 2 channels, the next two runs upload channels 0 and 1, and the second of
        // them adds the synchronise wait; with 0 channels, Configure comes next.
        m_state = m_channels > 0 ? State::Upload : State::Configure;
        m_channel = 0;
        waitMs = m_waits.receiveConfigure + (m_channels > 0 ? 0 : m_waits.synchronise);
        return Outcome::Wait;
    case State::Upload:
        if (!m_steps.StepUpload(m_channel))
            return Fail();
        waitMs = m_waits.upload;
        if (++m_channel == m_channels) {
            // The unit takes its filters before it is synchronised.
            m_state = State::Configure;
            waitMs += m_waits.synchronise;
        }
        return Outcome::Wait;
    case State::Configure:
        if (!m_steps.StepConfigure())
            return Fail();
        m_state = State::Settle;
        waitMs = m_waits.configured;
        return Outcome::Wait;
    // Settle sends nothing; its run only ends the settling wait that Configure set, so Done comes
    // one run after the last step.
    case State::Settle:
    case State::Done:
        m_state = State::Done;
        return Outcome::Done;
    }
    return Fail();
}
