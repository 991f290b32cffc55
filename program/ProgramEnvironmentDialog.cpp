#include "program/ProgramEnvironmentDialog.h"

#include "app/ui/MainFrame.h"
#include "sensors/Environment.h"
#include "sensors/ui/EnvironmentDialog.h"
#include "sensors/ui/SvpGraph.h"

namespace app {

BOOL CProgramEnvironmentDialog::RunEnvironmentDialog(SEnvironmentDialogValues& values)
{
    CEnvironmentDialog::Live live;
    live.sensorTemperature = [this] { return m_waterTemperature->GetTemperature(); };
    live.probeVelocity = [this] { return m_environment.GetProbeVelocity(); };
    live.editProfile = [this](SSvpEditRequest& request) {
        CSvpGraph::Run(request, m_application.GetSounderType(), MainFrameOf(m_application));
    };
    return CEnvironmentDialog::Run(values, std::move(live), MainFrameOf(m_application));
}

}  // namespace app
