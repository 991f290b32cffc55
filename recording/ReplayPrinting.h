// The history printing as a replay reaches it: when a new file opens while
// the message pane is on and a view prints, printing stops and starts
// again. Called from the trigger thread.
#pragma once

namespace zv::recording {

class IReplayPrinting
{
public:
    virtual ~IReplayPrinting() = default;
    virtual void RestartPrinting() = 0;
};

// No printing to restart.
class CNoReplayPrinting : public IReplayPrinting
{
public:
    void RestartPrinting() override {}
};

}  // namespace zv::recording
