/*
 * Each pass runs over the owned frames in order; taking the layout down resets the history
 * printing, saves and drops every frame, then reports zero displayed channels.
 */
#include "app/Skjerm.h"

#include "app/SounderModel.h"

namespace app {

CSkjerm::CSkjerm(SounderModel model, const TRoleLink<ILayoutHistory>& history)
    : m_history(history), m_menuId(ModelRow(model).mainMenu)
{}

// Skipped when empty, so a layout already taken down is not reset or reported twice.
CSkjerm::~CSkjerm()
{
    // A layout dropped without DeleteLayout still saves what its frames hold.
    if (!m_frames.empty())
        DeleteLayout();
}

int CSkjerm::DeleteLayout()
{
    m_history->ResetHistory();
    for (auto& frame : m_frames)
        frame->SaveSettings();
    m_frames.clear();
    m_history->DisplayedChannelCount(0);
    return 0;
}

bool CSkjerm::SetFrameMenus()
{
    for (auto& frame : m_frames)
        frame->SetSharedMenu(m_menuId);
    return true;
}

bool CSkjerm::LoadFrames()
{
    bool all = true;
    // The call comes before && all so one failed frame does not stop the rest from loading; no
    // frames answers true.
    for (auto& frame : m_frames)
        all = frame->LoadSettings() && all;
    return all;
}

bool CSkjerm::SaveFrames()
{
    bool all = true;
    for (auto& frame : m_frames)
        all = frame->SaveSettings() && all;  // every frame is tried
    return all;
}

void CSkjerm::RefreshFrames()
{
    for (auto& frame : m_frames)
        frame->ArrangeViews();
}

}  // namespace app
