// The environment's new profile, applied when the main frame is told of it
// (WM_ES_ENVIRONMENTCHANGED), on the user-interface thread.
#pragma once

namespace app {

class IEnvironmentChanges
{
public:
    virtual ~IEnvironmentChanges() = default;
    virtual void ApplyNewProfile() = 0;
};

// No environment: nothing to apply.
class CNoEnvironmentChanges final : public IEnvironmentChanges
{
public:
    void ApplyNewProfile() override {}
};

}  // namespace app
