// What the factory of a layout's channel frames reaches: the main window's
// MDI area the frames go in, the running sounder's channels and documents
// they show, whether it replays, what the frames hand their documents and
// views, and who is told of each frame once it takes pings.
#pragma once

#include "display/ui/ViewContext.h"

class CChannel;
class CChannelFrameAbstract;
class CESDocList;
class QMdiArea;

class IChannelFrameHost
{
public:
    virtual ~IChannelFrameHost() = default;
    // Null while there is no main window.
    virtual QMdiArea* Area() = 0;
    // Null when the running sounder has no such channel, or none runs: the
    // layout then gets no frame for it.
    virtual CChannel* Channel(int index) = 0;
    virtual CESDocList* Documents() = 0;
    virtual bool IsReplaying() = 0;
    virtual SFrameContext FrameContext() = 0;
    virtual void FrameMade(CChannelFrameAbstract& frame) = 0;
};

// No sounder and no window: no channel, so no frame is made.
class CNoChannelFrameHost final : public IChannelFrameHost
{
public:
    QMdiArea* Area() override { return nullptr; }
    CChannel* Channel(int) override { return nullptr; }
    CESDocList* Documents() override { return nullptr; }
    bool IsReplaying() override { return false; }
    SFrameContext FrameContext() override { return {}; }
    void FrameMade(CChannelFrameAbstract&) override {}
};
