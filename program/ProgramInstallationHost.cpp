/*
 * Forwards the transceiver installation's requests to the application, to operation control and to
 * the sounder host's transceiver services. A sounder counts as existing exactly when operation
 * control holds one.
 */
#include "program/ProgramInstallationHost.h"

#include "app/Pelmaris.h"
#include "program/SounderHost.h"
#include "sounder/OperationControl.h"

namespace app {

std::string CProgramInstallationHost::GetProfile()
{
    return m_application.GetMcuMode();
}

bool CProgramInstallationHost::SounderExists()
{
    return m_operation.GetEchoSounder() != nullptr;
}

void CProgramInstallationHost::ChannelListsChanged()
{
    m_application.UpdateSourceLists();
}

void CProgramInstallationHost::Beep(unsigned hz, unsigned ms)
{
    m_sounderHost.TransceiverServices().Beep(hz, ms);
}

}  // namespace app
