// The BOOTP server's table, which only QYNVU keeps: it gives a wide-band
// unit, known by its hardware address ("aa:bb:cc:dd:ee:ff"), its boot
// address ("a.b.c.d").
#pragma once

#include <string>

class IBootAddressTable
{
public:
    virtual ~IBootAddressTable() = default;
    // False when there is no table to keep the address in.
    virtual bool KeepsAddresses() const = 0;
    // False when the table did not take it.
    virtual bool SetBootAddress(const std::string& hardwareAddress, const std::string& ip) = 0;
};

// No BOOTP server: no address is kept.
class CNoBootAddressTable final : public IBootAddressTable
{
public:
    bool KeepsAddresses() const override { return false; }
    bool SetBootAddress(const std::string&, const std::string&) override { return false; }
};
