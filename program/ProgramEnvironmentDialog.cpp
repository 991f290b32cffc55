/*
 * Runs the environment dialog and the profile graph editor with the main frame as their parent,
 * and feeds the dialog live readings from the water temperature link and from the environment's
 * probe.
 */
#include "program/ProgramEnvironmentDialog.h"

#include "app/SounderIdentity.h"
#include "app/ui/MainFrame.h"
#include "sensors/Environment.h"
#include "sensors/ui/EnvironmentDialog.h"
#include "sensors/ui/SvpGraph.h"

namespace app {

BOOL CProgramEnvironmentDialog::RunEnvironmentDialog(SEnvironmentDialogValues& values)
{
    return CEnvironmentDialog::Run(values, *this, MainFrameOf(m_mainWindow));
}

std::optional<double> CProgramEnvironmentDialog::GetSensorTemperature() const
{
    // The link is held by reference, so each call reads whatever the link holds at that moment.
    return m_waterTemperature->GetTemperature();
}

std::optional<double> CProgramEnvironmentDialog::GetProbeVelocity() const
{
    return m_environment.GetProbeVelocity();
}

void CProgramEnvironmentDialog::EditProfile(SSvpEditRequest& request)
{
    // The current model goes along with the request, which the graph may change in place.
    CSvpGraph::Run(request, m_identity.Model(), MainFrameOf(m_mainWindow));
}

}  // namespace app
