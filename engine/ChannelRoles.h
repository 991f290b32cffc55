// What a channel reaches of the objects around it, one link per role. The
// program links its sensor, output and recorder objects in; a channel on its
// own (tests, tools, benchmarks) gets each role's named null, so that it runs
// alone with the values of no program: model QY310, 1500 m/s and no profile,
// no pinger, no motion, no speed, and nobody taking its depths.
//
// Lock rule: the channel hands its depths to BottomDepthUsers and
// DepthOutputs only after it has released its own lock, because those users
// read other channels; the same holds for the samples it hands the external
// depth store. Everything else is called with the channel lock held and must
// not call back into any channel.
#pragma once

#include "base/RoleLink.h"
#include "engine/ChannelApplication.h"
#include "engine/ChannelDialogs.h"
#include "engine/ChannelPingRound.h"
#include "engine/EchoTraceTelegrams.h"
#include "engine/PingerLink.h"
#include "sensors/DepthUser.h"
#include "sensors/ExternalDepthStore.h"
#include "sensors/MotionSensor.h"
#include "sensors/SpeedSource.h"
#include "sensors/WaterModel.h"

struct SChannelRoles
{
    const TRoleLink<IChannelApplication>& Application = NullLink<IChannelApplication, CNoChannelApplication>();
    const TRoleLink<IChannelDialogs>& Dialogs = NullLink<IChannelDialogs, CNoChannelDialogs>();
    const TRoleLink<IWaterModel>& WaterModel = NullLink<IWaterModel, CNoWaterModel>();
    // Pinger mode and the ping timing that comes with it; only the first
    // channel of the first unit hands it its power samples.
    const TRoleLink<IPingerLink>& Pinger = NullLink<IPingerLink, CNoPingerLink>();
    // Four values at a time (the fourth is heave).
    const TRoleLink<IMotionSensor>& Motion = NullLink<IMotionSensor, CNoMotionSensor>();
    // Navigation's speed.
    const TRoleLink<ISpeedSource>& Speed = NullLink<ISpeedSource, CNoSpeedSource>();
    // The users of a ping's depth, in the order the outputs expect:
    // navigation line, purse-seine line, trawl link, recorder. Not handed
    // the depth of an excluded channel.
    const TRoleLink<IDepthUser>& BottomDepthUsers = NullLink<IDepthUser, CNoDepthUser>();
    // The external-depth store (always), then the heave telegram and the
    // serial hub (unless the channel is excluded).
    const TRoleLink<IDepthUser>& DepthOutputs = NullLink<IDepthUser, CNoDepthUser>();
    const TRoleLink<IExternalDepthStore>& ExternalDepth = NullLink<IExternalDepthStore, CNoExternalDepthStore>();
    // The lobe link's echo-trace telegrams of a ping's single targets.
    const TRoleLink<IEchoTraceTelegrams>& EchoTraceTelegrams = NullLink<IEchoTraceTelegrams, CNoEchoTraceTelegrams>();
    // Shared by every channel given these roles.
    CChannelPingRound PingRound{};
};
