// What the running program's screen layouts and their channel frames read of
// the running sounder and the main frame; and the history printing told of
// each layout: it lets the echograms go, and leaves the sounder's
// documents, before the frames go, and takes the echograms of the frames
// made once the layout is arranged.
//
// User-interface thread, where layouts are made and the sounder is deleted.
#pragma once

#include "app/LayoutChannels.h"
#include "app/LayoutHistory.h"
#include "display/ui/ChannelFrameHost.h"

#include <QPointer>

#include <vector>

class COperationControl;

namespace app {

class CMainWindow;
class CReplayState;
class CSounderIdentity;

class CPrintingLink;
class CProgramDisplay;

class CProgramChannelFrames final : public IChannelFrameHost, public ILayoutChannels, public ILayoutHistory
{
public:
    CProgramChannelFrames(const CSounderIdentity& identity, const CMainWindow& mainWindow, const CReplayState& replay,
                          COperationControl& operation, CProgramDisplay& display, CPrintingLink& printing);

    // IChannelFrameHost
    QMdiArea* Area() override;
    CChannel* Channel(int index) override;
    CESDocList* Documents() override;
    bool IsReplaying() override;
    SFrameContext FrameContext() override;
    void FrameMade(CChannelFrameAbstract& frame) override;

    // ILayoutChannels
    int FrameKindOf(int channelIndex) override;
    bool HasChannel(int channelIndex) override;

    // ILayoutHistory
    void ResetHistory() override;
    void DisplayedChannelCount(int displayedChannels) override;

    // A new layout is being built: the frames before it are not its own.
    void ForgetFrames() { m_frames.clear(); }

private:
    const CSounderIdentity& m_identity;
    const CMainWindow& m_mainWindow;
    const CReplayState& m_replay;
    COperationControl& m_operation;
    CProgramDisplay& m_display;
    CPrintingLink& m_printing;
    // The frames of the layout being built, whose echograms are printed.
    std::vector<QPointer<CChannelFrameAbstract>> m_frames;
};

}  // namespace app
