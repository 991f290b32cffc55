// An exit signal reached the user-interface thread: the program closes as
// its exit command closes it.
#pragma once

namespace app {

class IExitSignal
{
public:
    virtual ~IExitSignal() = default;
    virtual void OnExitSignal() = 0;
};

// Nothing to close.
class CNoExitSignal final : public IExitSignal
{
public:
    void OnExitSignal() override {}
};

}  // namespace app
