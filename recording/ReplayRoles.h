// What a replay reaches of the program, role by role, each through the
// link the program holds. A replay without a program (tests, tools, fuzzing)
// gets the roles' named nulls, with which it runs on its own: the recorded
// values stand and nothing goes anywhere.
#pragma once

#include "base/RoleLink.h"
#include "recording/ReplayBar.h"
#include "recording/ReplayConditions.h"
#include "recording/ReplayDialogs.h"
#include "recording/ReplayEnvironment.h"
#include "recording/ReplayPings.h"
#include "recording/ReplayPrinting.h"
#include "recording/ReplayRecords.h"

namespace zv::recording {

struct SReplayRoles
{
    const TRoleLink<IReplayPings>& pings = NullLink<IReplayPings, CNoReplayPings>();
    const TRoleLink<IReplayConditions>& conditions = NullLink<IReplayConditions, CNoReplayConditions>();
    const TRoleLink<IReplayEnvironment>& environment = NullLink<IReplayEnvironment, CNoReplayEnvironment>();
    const TRoleLink<IReplayRecords>& records = NullLink<IReplayRecords, CNoReplayRecords>();
    const TRoleLink<IReplayBar>& bar = NullLink<IReplayBar, CNoReplayBar>();
    const TRoleLink<IReplayPrinting>& printing = NullLink<IReplayPrinting, CNoReplayPrinting>();
    const TRoleLink<IReplayDialogs>& dialogs = NullLink<IReplayDialogs, CNoReplayDialogs>();
};

}  // namespace zv::recording
