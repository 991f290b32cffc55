// What the screen layout tells the history printing: its frames are about
// to go, and how many channels it displays once arranged (0 once deleted).
#pragma once

namespace app {

class ILayoutHistory
{
public:
    virtual ~ILayoutHistory() = default;
    virtual void ResetHistory() = 0;
    virtual void DisplayedChannelCount(int displayedChannels) = 0;
};

// No history printing: no one is told.
class CNoLayoutHistory final : public ILayoutHistory
{
public:
    void ResetHistory() override {}
    void DisplayedChannelCount(int) override {}
};

}  // namespace app
