/*
 * Answers the channel frames and screen layouts with the running sounder's channels and documents,
 * the main frame's MDI area, the replay state and the display's frame context for the sounder's
 * model. Each frame made is kept in a list of guarded pointers, so a frame deleted later reads as
 * null rather than dangling. Resetting the history clears the printing's view list and that list;
 * once a layout reports how many channels it shows, the echogram views of the surviving frames go
 * to the history printing with the sounder's documents.
 */
#include "program/ProgramChannelFrames.h"

#include "app/ReplayState.h"
#include "app/SounderIdentity.h"
#include "app/StandardESLayout.h"
#include "app/ui/MainFrame.h"
#include "display/ESDocList.h"
#include "display/HistoryPrinting.h"
#include "display/ui/ChannelFrameAbstract.h"
#include "display/ui/EchogramView.h"
#include "program/PrintingLink.h"
#include "program/ProgramDisplay.h"
#include "sounder/OperationControl.h"

#include <QMdiArea>

namespace app {

CProgramChannelFrames::CProgramChannelFrames(const CSounderIdentity& identity, const CMainWindow& mainWindow,
                                             const CReplayState& replay, COperationControl& operation,
                                             CProgramDisplay& display, CPrintingLink& printing)
    : m_identity(identity),
      m_mainWindow(mainWindow),
      m_replay(replay),
      m_operation(operation),
      m_display(display),
      m_printing(printing)
{}

QMdiArea* CProgramChannelFrames::Area()
{
    // Null when the main window has no main frame yet.
    CMainFrame* frame = MainFrameOf(m_mainWindow);
    return frame ? frame->MdiArea() : nullptr;
}

CChannel* CProgramChannelFrames::Channel(int index)
{
    // Null when no sounder is running, as well as for an index the sounder has no channel for.
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    return sounder ? sounder->GetChannel(index) : nullptr;
}

CESDocList* CProgramChannelFrames::Documents()
{
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    // Null without a sounder, and null when the sounder's documents are not a CESDocList.
    return sounder ? dynamic_cast<CESDocList*>(sounder->GetDocuments()) : nullptr;
}

bool CProgramChannelFrames::IsReplaying()
{
    return m_replay.IsReplaying();
}

SFrameContext CProgramChannelFrames::FrameContext()
{
    return m_display.FrameContext(m_identity.Model());
}

void CProgramChannelFrames::FrameMade(CChannelFrameAbstract& frame)
{
    // Held as a guarded pointer: a frame deleted later is skipped when its echograms are
    // collected.
    m_frames.emplace_back(&frame);
}

int CProgramChannelFrames::FrameKindOf(int)
{
    // The channel index is ignored: every channel gets the frame kind for index 0 of the sounder's
    // model.
    return CStandardESLayout::FrameKindFor(m_identity.Model(), 0);
}

bool CProgramChannelFrames::HasChannel(int channelIndex)
{
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    return sounder && sounder->GetChannel(channelIndex) != nullptr;
}

void CProgramChannelFrames::ResetHistory()
{
    // The printing lets go of its echogram views before the frames it took them from are
    // forgotten.
    m_printing.Printing().ClearViewList();
    m_frames.clear();
}

void CProgramChannelFrames::DisplayedChannelCount(int displayedChannels)
{
    // A layout showing no channels (zero or less) leaves the printing's views as they are.
    if (displayedChannels <= 0)
        return;
    std::vector<IPrintedEchogram*> echograms;
    // Frames deleted since they were made read as null and give no echograms; the views of the
    // others are collected in frame order.
    for (const QPointer<CChannelFrameAbstract>& frame : m_frames)
        if (frame)
            echograms.insert(echograms.end(), frame->EchogramViews().begin(), frame->EchogramViews().end());
    // Documents() may be null here when no sounder is running.
    m_printing.Printing().CollectEchogramViews(Documents(), echograms);
}

}  // namespace app
