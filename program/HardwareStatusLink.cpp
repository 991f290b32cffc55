#include "program/HardwareStatusLink.h"

#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"

namespace app {

const std::shared_ptr<CHardwareStatus>& CHardwareStatusLink::Status()
{
    if (!m_status)
        m_status = std::make_shared<CHardwareStatus>(m_installation, *this);
    return m_status;
}

bool CHardwareStatusLink::IsSounderRunning() const
{
    return m_operation.GetEchoSounder() != nullptr;
}

void CHardwareStatusLink::ForEachTransceiver(const std::function<void(int index, CTransceiver& transceiver)>& f)
{
    m_operation.WithRunningSounder([&](CEchoSounder& sounder) {
        for (int i = 0; i < sounder.GetTransceiverCount(); ++i)
            if (CTransceiver* transceiver = sounder.GetTransceiver(i))
                f(i, *transceiver);
    });
}

}  // namespace app
