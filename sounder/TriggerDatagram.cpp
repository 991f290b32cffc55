/*
 * Works out where the trigger datagram goes, opens a UDP socket able to broadcast, and sends the
 * trigger over it. Resolve sets the destination that Send uses, and Send does nothing unless Open
 * left the socket open.
 */
#include "sounder/TriggerDatagram.h"

#include "platform/NetworkAdapters.h"

void CTriggerDatagram::Resolve(const std::string& adapterAddress, const std::string& destination, WORD port)
{
    m_port = port;
    // The limited broadcast stays when neither string parses as an address.
    m_destination = SocketAddress::kBroadcast;
    std::uint32_t ip = 0;
    if (!destination.empty() && SocketAddress::ParseIp(destination, ip)) {
        m_destination = ip;
    } else if (!adapterAddress.empty() && SocketAddress::ParseIp(adapterAddress, ip)) {
        // The adapter knows its own net; the class rule only stands in for
        // an address that no adapter carries.
        m_destination = ClassBroadcast(ip);
        // An adapter carrying this address overrides the class rule; if several match, the last
        // one wins.
        for (const auto& a : CNetworkAdapters::List())
            if (a.address == ip && a.broadcast != 0)
                m_destination = a.broadcast;
    }
    m_destinationText = SocketAddress::IpText(m_destination);
}

void CTriggerDatagram::Open()
{
    // A socket that cannot broadcast is closed, so every later Send returns at once.
    if (m_socket.Create(CSocket::Udp) && !m_socket.SetBroadcast(true))
        m_socket.Close();
}

void CTriggerDatagram::Send(bool external)
{
    if (!m_socket.IsOpen())
        return;
    const char datagram[4] = {'T', external ? 'E' : 'I', 0, 0};
    (void)m_socket.SendTo(datagram, sizeof datagram, SocketAddress(m_destination, m_port), 100);
}

std::uint32_t CTriggerDatagram::ClassBroadcast(std::uint32_t a)
{
    const std::uint32_t first = a >> 24;
    if (first < 128)
        return a | 0x00FFFFFFu;
    if (first < 192)
        return a | 0x0000FFFFu;
    if (first < 224)
        return a | 0x000000FFu;
    return 0xFFFFFFFFu;
}
