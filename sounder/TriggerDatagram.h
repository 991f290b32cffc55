// The datagram that triggers the units that ping on the broadcast: "TI" and
// two zero bytes for internal, "TE" and two zero bytes for external trigger,
// to the trigger port at the destination. The destination is the one set, or
// else the directed broadcast of the selected adapter's net (of its address
// class when no adapter carries the address), or else 255.255.255.255.
//
// Threads: the destination is resolved before the workers start and read by
// anyone after; the trigger thread opens the socket and sends, and the socket
// is closed once that thread has ended.
#pragma once

#include "platform/Socket.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

class CTriggerDatagram
{
public:
    void Resolve(const std::string& adapterAddress, const std::string& destination, WORD port);
    const std::string& GetDestinationText() const { return m_destinationText; }
    // A socket that cannot broadcast leaves triggering to the units.
    void Open();
    // A lost datagram only costs this ping: nothing is told.
    void Send(bool external);
    void Close() { m_socket.Close(); }

    // Directed broadcast of an address's class (A, B, C); 255.255.255.255 for
    // anything else. Used only when no adapter tells its own.
    static std::uint32_t ClassBroadcast(std::uint32_t hostOrderAddress);

private:
    CSocket m_socket;
    std::uint32_t m_destination = 0xFFFFFFFFu;  // host order
    WORD m_port = 0;
    std::string m_destinationText;
};
