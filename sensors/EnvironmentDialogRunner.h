// The environment dialog, run over the environment's values on the
// user-interface thread.
#pragma once

#include "platform/WinTypes.h"

struct SEnvironmentDialogValues;

class IEnvironmentDialogRunner
{
public:
    virtual ~IEnvironmentDialogRunner() = default;
    // Whether there is a dialog to run; "Environment..." is greyed without.
    virtual bool HasEnvironmentDialog() const = 0;
    // Edits the values; TRUE on OK.
    virtual BOOL RunEnvironmentDialog(SEnvironmentDialogValues& values) = 0;
};

// No dialog: nothing is edited, the answer is Cancel.
class CNoEnvironmentDialogRunner final : public IEnvironmentDialogRunner
{
public:
    bool HasEnvironmentDialog() const override { return false; }
    BOOL RunEnvironmentDialog(SEnvironmentDialogValues&) override { return FALSE; }
};
