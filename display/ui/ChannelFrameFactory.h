// Makes the channel frames of the screen layout: the frame kind the layout
// chose, placed in the main window's MDI area, with its panes built and its
// channel set before its documents take pings.
#pragma once

#include "app/LayoutFrameFactory.h"
#include "base/RoleLink.h"
#include "display/ui/ChannelFrameHost.h"

class CChannelFrameFactory final : public app::ILayoutFrameFactory
{
public:
    // host: where the frames go, what they show and who is told of them.
    explicit CChannelFrameFactory(const TRoleLink<IChannelFrameHost>& host) : m_host(host) {}

    std::unique_ptr<app::ILayoutFrame> MakeFrame(const app::FramePlacement& placement) override;

private:
    const TRoleLink<IChannelFrameHost>& m_host;
};
