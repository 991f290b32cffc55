// The environment dialog of a test: what the case sets it to do; unset, no
// dialog is there.
#pragma once

#include "sensors/Environment.h"

#include <functional>

class CTestEnvironmentDialog final : public IEnvironmentDialogRunner
{
public:
    bool HasEnvironmentDialog() const override { return static_cast<bool>(run); }
    BOOL RunEnvironmentDialog(SEnvironmentDialogValues& values) override { return run ? run(values) : FALSE; }

    std::function<BOOL(SEnvironmentDialogValues&)> run;
};
