// The installation dialog, which the user interface provides: it works on
// the installation's channel list while it is open.
#pragma once

class CTransceiverInstallation;

class IInstallationDialog
{
public:
    virtual ~IInstallationDialog() = default;
    virtual void Run(CTransceiverInstallation& installation) = 0;
};

// No user interface: the installation command shows nothing.
class CNoInstallationDialog final : public IInstallationDialog
{
public:
    void Run(CTransceiverInstallation&) override {}
};
