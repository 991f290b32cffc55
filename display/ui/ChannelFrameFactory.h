// Makes the channel frames of the screen layout: the frame kind the layout
// chose, placed in the main window's MDI area, with its panes built and its
// channel set before its documents take pings.
#pragma once

#include "app/Skjerm.h"
#include "base/RoleLink.h"
#include "display/ui/ChannelFrameHost.h"
#include "display/ui/ViewContext.h"

// host: where the frames go, what they show and who is told of them; it
// outlives the factory. frames: what they hand their documents and views.
app::FrameFactory MakeChannelFrameFactory(const TRoleLink<IChannelFrameHost>& host, SFrameContext frames);
