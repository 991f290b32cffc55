// What the transceiver installation asks of the program it runs in: the
// current user profile (McuModus), whose key holds the installed channels;
// whether an echo sounder exists, since the installation is changed only
// while none does; who is told when the installed channels change; and the
// PC's bell, which discovery and the address changes ring when a unit
// reports a fault or an answer is missing.
#pragma once

#include <string>

class IInstallationHost
{
public:
    virtual ~IInstallationHost() = default;
    virtual std::string GetProfile() = 0;
    virtual bool SounderExists() = 0;
    virtual void ChannelListsChanged() = 0;
    virtual void Beep(unsigned hz, unsigned ms) = 0;
};

// No program: the default profile, no sounder, no one told, silence.
class CNoInstallationHost final : public IInstallationHost
{
public:
    std::string GetProfile() override { return {}; }
    bool SounderExists() override { return false; }
    void ChannelListsChanged() override {}
    void Beep(unsigned, unsigned) override {}
};
