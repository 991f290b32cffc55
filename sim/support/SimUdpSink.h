// The receiving end of the program's datagrams, as the simulators that
// listen to it have it: one or more UDP sockets, read until a number of
// datagrams or a time is reached (or the process is ended), each datagram
// handed to a handler with the index of the socket it came on. A sink that
// also sends does so between its waits.
#pragma once

#include "platform/Socket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CSimCommandLine;

class CSimUdpSink
{
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(std::size_t socket, std::span<const std::uint8_t> datagram)>;

    explicit CSimUdpSink(std::string program);
    ~CSimUdpSink();
    CSimUdpSink(const CSimUdpSink&) = delete;
    CSimUdpSink& operator=(const CSimUdpSink&) = delete;

    // The options of a sink on one loopback address: --port (the default
    // given), --address (127.0.0.1 unless told; loopback only), --count and
    // --seconds, which end the run.
    void AddOptions(CSimCommandLine& line, std::uint16_t defaultPort);
    // Binds the socket those options name and tells where it listens;
    // false when it cannot (told).
    bool ListenAsOptioned(int receiveBufferBytes);

    // Binds one more socket; tells "<program>: cannot listen on <where>" and
    // answers false when it cannot.
    bool Listen(const SocketAddress& at, const std::string& where, int receiveBufferBytes = 0);
    CSocket& Socket(std::size_t index) { return *m_sockets.at(index); }

    // The run ends after this many datagrams, or once this time is reached.
    void StopAfter(long long datagrams) { m_count = datagrams; }
    void StopAt(Clock::time_point end)
    {
        m_hasEnd = true;
        m_end = end;
    }
    // Runs step before every wait, and waits at most everyMs.
    void Between(int everyMs, std::function<void()> step);

    // Receives until the run ends; false when a socket could not be read
    // (told).
    bool Run(const Handler& handler);

private:
    // How long the next wait may last in milliseconds (-1: no end); false
    // once the end is reached.
    bool NextWait(int& waitMs) const;
    // Reads one datagram from every socket that has one; false when one
    // could not be read.
    bool ReceiveReady(const std::vector<int>& ready, const Handler& handler, long long& received);
    std::vector<int> WaitForData(int waitMs) const;

    std::string m_program;
    std::vector<std::unique_ptr<CSocket>> m_sockets;
    std::vector<std::uint8_t> m_buffer;
    long long m_count = -1;
    bool m_hasEnd = false;
    Clock::time_point m_end{};
    int m_stepMs = -1;
    std::function<void()> m_step;
    // As optioned.
    std::string m_address = "127.0.0.1";
    long long m_port = 0;
    long long m_seconds = -1;
};
