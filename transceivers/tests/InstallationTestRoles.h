// The roles an installation under test is given: each answers through the
// function the test sets, and as its named null while the test sets none.
#pragma once

#include "base/RoleLink.h"
#include "transceivers/TransceiverInstallation.h"

#include <functional>
#include <string>

struct CInstallationTestRoles final : IInstallationHost, IInstallationDialog, IBootAddressTable
{
    std::function<std::string()> profile;
    std::function<bool()> sounderExists;
    std::function<void(unsigned hz, unsigned ms)> beeper;
    std::function<void(CTransceiverInstallation&)> dialog;
    // The BOOTP server's table; none: no address is kept.
    std::function<bool(const std::string& hardwareAddress, const std::string& ip)> bootAddress;
    // The units that answered as booted wide-band units.
    std::function<void(const std::string& hardwareAddress, std::uint32_t ip)> bootConfirmed;

    std::string GetProfile() override { return profile ? profile() : std::string(); }
    bool SounderExists() override { return sounderExists && sounderExists(); }
    void ChannelListsChanged() override {}
    void Beep(unsigned hz, unsigned ms) override
    {
        if (beeper)
            beeper(hz, ms);
    }
    void Run(CTransceiverInstallation& installation) override
    {
        if (dialog)
            dialog(installation);
    }
    bool KeepsAddresses() const override { return static_cast<bool>(bootAddress); }
    bool SetBootAddress(const std::string& hardwareAddress, const std::string& ip) override
    {
        return bootAddress && bootAddress(hardwareAddress, ip);
    }
    void ConfirmBootAddress(const std::string& hardwareAddress, std::uint32_t ip) override
    {
        if (bootConfirmed)
            bootConfirmed(hardwareAddress, ip);
    }

    const TFixedLink<IInstallationHost> hostLink{*this};
    const TFixedLink<IInstallationDialog> dialogLink{*this};
    const TFixedLink<IBootAddressTable> bootLink{*this};
};
