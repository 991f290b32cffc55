// Whether the program replays: a sounder runs, and operation control runs
// it on recorded files.
#pragma once

#include "app/OperationLink.h"

namespace app {

class CReplayState
{
public:
    // operation: the application's operation link, which may change until
    // start-up; it outlives this object.
    explicit CReplayState(IOperationLink* const& operation) : m_operation(operation) {}

    bool IsReplaying() const { return m_operation->GetEchoSounder() && m_operation->IsReplaying(); }

private:
    IOperationLink* const& m_operation;
};

}  // namespace app
