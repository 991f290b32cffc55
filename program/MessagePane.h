// Whether the main frame's message pane is on, as the history printing's
// rules ask it.
#pragma once

namespace app {

class IMessagePane
{
public:
    virtual ~IMessagePane() = default;
    virtual bool IsMessagePaneOn() const = 0;
};

// No main frame: the pane is off.
class CNoMessagePane final : public IMessagePane
{
public:
    bool IsMessagePaneOn() const override { return false; }
};

}  // namespace app
