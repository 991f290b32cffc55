// The hardware status of the program: the object behind "HW status", which
// the creation table makes and the network units feed through their
// services. The program keeps it from the moment it is made to its own end,
// so that a unit's answer on its way while the sensors close still finds it;
// the units reach it only while the table's object exists.
#pragma once

#include "app/SensorObject.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "transceivers/HardwareStatus.h"

#include <memory>

class COperationControl;
class CTransceiverInstallation;

namespace app {

class CMainWindow;

class CHardwareStatusLink final : public CHardwareStatus::IUnits
{
public:
    // statusLink: where the units find the status window while the table's
    // object exists.
    CHardwareStatusLink(CTransceiverInstallation& installation, const CMainWindow& mainWindow,
                        TLink<IHardwareStatusSink, CAbsentHardwareStatus>& statusLink, COperationControl& operation)
        : m_installation(installation), m_mainWindow(mainWindow), m_statusLink(statusLink), m_operation(operation)
    {}

    // The creation table's object, on the user-interface thread.
    std::unique_ptr<CSensorObject> MakeObject();

    bool IsSounderRunning() const override;
    void ForEachTransceiver(const std::function<void(int index, CTransceiver& transceiver)>& f) override;

private:
    CTransceiverInstallation& m_installation;
    const CMainWindow& m_mainWindow;
    TLink<IHardwareStatusSink, CAbsentHardwareStatus>& m_statusLink;
    COperationControl& m_operation;
    std::shared_ptr<CHardwareStatus> m_status;
};

}  // namespace app
