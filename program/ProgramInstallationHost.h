// What the transceiver installation reaches of the running program: the
// application's user profile and its sensor objects, which offer the
// installed channels for choice; operation control, since the installation
// is changed only while no sounder runs; and the units' bell.
#pragma once

#include "transceivers/InstallationHost.h"

class COperationControl;

namespace app {

class CPelmaris;
class CSounderHost;

class CProgramInstallationHost final : public IInstallationHost
{
public:
    // Reached once the application has started operation control.
    CProgramInstallationHost(CPelmaris& application, COperationControl& operation, CSounderHost& sounderHost)
        : m_application(application), m_operation(operation), m_sounderHost(sounderHost)
    {}

    std::string GetProfile() override;
    bool SounderExists() override;
    void ChannelListsChanged() override;
    void Beep(unsigned hz, unsigned ms) override;

private:
    CPelmaris& m_application;
    COperationControl& m_operation;
    CSounderHost& m_sounderHost;
};

}  // namespace app
