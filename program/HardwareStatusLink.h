// The hardware status of the program: the object behind "HW status", which
// the creation table's object holds and the network units feed through their
// services. The program keeps it from the moment it is made to its own end,
// so that a unit's answer on its way while the sensors close still finds it;
// the units reach it only while the table's object exists (its declaration
// links it).
#pragma once

#include "transceivers/HardwareStatus.h"

#include <memory>

class COperationControl;
class CTransceiverInstallation;

namespace app {

class CHardwareStatusLink final : public CHardwareStatus::IUnits
{
public:
    CHardwareStatusLink(CTransceiverInstallation& installation, COperationControl& operation)
        : m_installation(installation), m_operation(operation)
    {}

    // The status, made on the first call, on the user-interface thread.
    const std::shared_ptr<CHardwareStatus>& Status();

    bool IsSounderRunning() const override;
    void ForEachTransceiver(const std::function<void(int index, CTransceiver& transceiver)>& f) override;

private:
    CTransceiverInstallation& m_installation;
    COperationControl& m_operation;
    std::shared_ptr<CHardwareStatus> m_status;
};

}  // namespace app
