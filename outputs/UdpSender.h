// The sending side of the outputs that speak UDP: one socket, one
// destination that parsed, one lock. A send that fails with a socket error
// closes the socket, and the next send opens a new one, so one error never
// silences an output for good.
//
// The outputs differ in a few limits, given as options: how much of the
// destination text is read (64 characters for the network output, 63 for
// the post-processing and raw-data outputs), whether a socket that may not
// broadcast is kept (the raw-data output keeps it), the send buffer the
// socket must get (the raw-data output's, else none asked), how long a send
// waits for room, and whether a send that fails otherwise (a wait for room
// that runs out) closes the socket too.
//
// Threads: any; every call takes the sender's lock.
#pragma once

#include "platform/Socket.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class CUdpSender
{
public:
    struct Options
    {
        std::size_t addressLength = 64;
        bool broadcastRequired = true;
        int sendBufferBytes = 0;  // 0: not asked
        int timeoutMs = 0;
        bool closeOnAnyFailure = false;
    };

    explicit CUdpSender(Options options);
    ~CUdpSender();
    CUdpSender(const CUdpSender&) = delete;
    CUdpSender& operator=(const CUdpSender&) = delete;

    // The destination text as far as it is read.
    std::string AddressText(const std::string& dotted) const;
    // A dotted address that does not parse leaves the sender without a
    // destination: it never becomes the broadcast address that inet_addr
    // would make of it. The port keeps its low 16 bits.
    bool SetDestination(const std::string& dotted, std::uint32_t port);
    bool SetAddress(const std::string& dotted);
    void SetPort(std::uint16_t port);
    bool HasDestination() const;

    // Whether a socket whose options came out so may be used.
    static bool Usable(const Options& options, bool broadcastAllowed, bool sendBufferSet);
    // Opens the socket when it is closed; false when it cannot be had.
    bool Open();
    void Close();
    // An open socket and a destination.
    bool IsReady() const;

    // One datagram of exactly that many bytes: the bytes sent, or a
    // negative result of the socket, or CSocket::kError when there was no
    // destination or no socket.
    int Send(const void* data, std::size_t length);

private:
    bool OpenLocked();

    const Options m_options;
    mutable std::mutex m_lock;
    CSocket m_socket;
    SocketAddress m_destination;
    bool m_destinationValid = false;
};
