// The BOOTP server's table, which only QYNVU keeps: it gives a wide-band
// unit, known by its hardware address ("aa:bb:cc:dd:ee:ff"), its boot
// address ("a.b.c.d").
#pragma once

#include <cstdint>
#include <string>

class IBootAddressTable
{
public:
    virtual ~IBootAddressTable() = default;
    // False when there is no table to keep the address in.
    virtual bool KeepsAddresses() const = 0;
    // False when the table did not take it.
    virtual bool SetBootAddress(const std::string& hardwareAddress, const std::string& ip) = 0;
    // A wide-band unit answered from ip (host order), naming itself by its
    // hardware address: the address held for it since it asked is its own
    // from now on. From any thread.
    virtual void ConfirmBootAddress(const std::string& hardwareAddress, std::uint32_t ip) = 0;
};

// No BOOTP server: no address is kept.
class CNoBootAddressTable final : public IBootAddressTable
{
public:
    bool KeepsAddresses() const override { return false; }
    bool SetBootAddress(const std::string&, const std::string&) override { return false; }
    void ConfirmBootAddress(const std::string&, std::uint32_t) override {}
};
