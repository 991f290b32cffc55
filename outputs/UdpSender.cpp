/*
 * Wraps one UDP socket and one destination behind a single mutex. SetAddress and SetPort set the
 * destination. Send opens the socket through OpenLocked when needed, so Open need not come first,
 * and after a socket error it closes the socket so that the next Send reopens it. Options fixed at
 * construction set how much address text is parsed, which socket options must succeed, the send
 * timeout, and whether every negative result closes the socket.
 */
#include "outputs/UdpSender.h"

CUdpSender::CUdpSender(Options options) : m_options(options) {}

CUdpSender::~CUdpSender()
{
    Close();
}

std::string CUdpSender::AddressText(const std::string& dotted) const
{
    // With the default length of 64, a 70-character text is parsed from its first 64 characters
    // only.
    return dotted.substr(0, m_options.addressLength);
}

bool CUdpSender::SetDestination(const std::string& dotted, std::uint32_t port)
{
    const bool ok = SetAddress(dotted);
    // The port is set even when the address fails. The cast keeps the low 16 bits, so 65537
    // becomes 1.
    SetPort(static_cast<std::uint16_t>(port));
    return ok;
}

bool CUdpSender::SetAddress(const std::string& dotted)
{
    std::uint32_t ip = 0;
    // Parsing runs outside the lock. A failed parse clears validity but keeps the old ip, which
    // Send then refuses to use.
    const bool ok = SocketAddress::ParseIp(AddressText(dotted), ip);
    std::lock_guard lock(m_lock);
    m_destinationValid = ok;
    if (ok)
        m_destination.ip = ip;
    return ok;
}

void CUdpSender::SetPort(std::uint16_t port)
{
    std::lock_guard lock(m_lock);
    m_destination.port = port;
}

bool CUdpSender::HasDestination() const
{
    std::lock_guard lock(m_lock);
    return m_destinationValid;
}

bool CUdpSender::Usable(const Options& options, bool broadcastAllowed, bool sendBufferSet)
{
    // Without broadcast a broadcast destination could never be reached;
    // without the send buffer the largest datagrams could not go.
    return (broadcastAllowed || !options.broadcastRequired) && (sendBufferSet || options.sendBufferBytes == 0);
}

bool CUdpSender::Open()
{
    std::lock_guard lock(m_lock);
    return OpenLocked();
}

// The caller must hold m_lock. Send calls this inside its own lock, since the non-recursive mutex
// rules out calling Open there.
bool CUdpSender::OpenLocked()
{
    if (m_socket.IsOpen())
        return true;
    if (!m_socket.Create(CSocket::Udp))
        return false;
    const bool broadcast = m_socket.SetBroadcast(true);
    const bool buffer = m_options.sendBufferBytes == 0 || m_socket.SetSendBufferSize(m_options.sendBufferBytes);
    // When broadcastRequired is false, a failed SetBroadcast still leaves the socket usable.
    if (!Usable(m_options, broadcast, buffer)) {
        m_socket.Close();
        return false;
    }
    return true;
}

void CUdpSender::Close()
{
    std::lock_guard lock(m_lock);
    m_socket.Close();
}

bool CUdpSender::IsReady() const
{
    std::lock_guard lock(m_lock);
    return m_socket.IsOpen() && m_destinationValid;
}

int CUdpSender::Send(const void* data, std::size_t length)
{
    std::lock_guard lock(m_lock);
    if (!m_destinationValid || !OpenLocked())
        return CSocket::kError;
    const int sent = m_socket.SendTo(data, length, m_destination, m_options.timeoutMs);
    // Not used again: the next datagram opens a new one.
    if (sent == CSocket::kError || (sent < 0 && m_options.closeOnAnyFailure))
        m_socket.Close();
    return sent;
}
