/*
 * Binds UDP sockets and runs a poll loop over them. Each turn works out the wait left before the
 * end time, runs the optional step, polls every socket, then reads one datagram from each ready
 * socket into one shared 64 KiB buffer and hands it to the handler with that socket's index. The
 * run stops at the datagram count, at the end time, or on a failed receive. AddOptions points the
 * command line at m_port, m_count, m_seconds and m_address, and ListenAsOptioned turns them into a
 * first socket and an end time.
 */
#include "sim/support/SimUdpSink.h"

#include "sim/support/SimCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <utility>

namespace {

// Larger than any UDP datagram.
constexpr std::size_t kLargestDatagram = 65536;

}  // namespace

CSimUdpSink::CSimUdpSink(std::string program) : m_program(std::move(program)), m_buffer(kLargestDatagram) {}

CSimUdpSink::~CSimUdpSink() = default;

void CSimUdpSink::AddOptions(CSimCommandLine& line, std::uint16_t defaultPort)
{
    m_port = defaultPort;
    // Both limits start at 1, so the -1 that m_count and m_seconds hold for "no limit" can only
    // come from leaving the option out.
    line.Number("--port", 1, 65535, m_port);
    line.Number("--count", 1, static_cast<double>(1LL << 40), m_count);
    line.Number("--seconds", 1, static_cast<double>(1LL << 30), m_seconds);
    line.Loopback("--address", m_address);
}

bool CSimUdpSink::ListenAsOptioned(int receiveBufferBytes)
{
    std::uint32_t ip = 0;
    // m_address is either the default or a value the Loopback option accepted.
    SocketAddress::ParseIp(m_address, ip);
    if (!Listen(SocketAddress(ip, static_cast<std::uint16_t>(m_port)), m_address + ":" + std::to_string(m_port),
                receiveBufferBytes))
        return false;
    // Socket(0) is the socket just bound when this is the first Listen on the sink.
    std::fprintf(stderr, "%s: listening on %s\n", m_program.c_str(), Socket(0).LocalAddress().Text().c_str());
    // An end time is set only when --seconds was given, counted from the moment listening starts.
    if (m_seconds >= 0)
        StopAt(Clock::now() + std::chrono::seconds(m_seconds));
    return true;
}

bool CSimUdpSink::Listen(const SocketAddress& at, const std::string& where, int receiveBufferBytes)
{
    auto socket = std::make_unique<CSocket>();
    if (!socket->Create(CSocket::Udp) || !socket->Bind(at)) {
        std::fprintf(stderr, "%s: cannot listen on %s\n", m_program.c_str(), where.c_str());
        return false;
    }
    if (receiveBufferBytes > 0)
        socket->SetReceiveBufferSize(receiveBufferBytes);
    m_sockets.push_back(std::move(socket));
    return true;
}

void CSimUdpSink::Between(int everyMs, std::function<void()> step)
{
    m_stepMs = everyMs;
    m_step = std::move(step);
}

bool CSimUdpSink::Run(const Handler& handler)
{
    long long received = 0;
    int waitMs = -1;
    // A negative m_count means no count limit; once NextWait finds the end time passed, the loop
    // ends and Run answers true.
    while ((m_count < 0 || received < m_count) && NextWait(waitMs)) {
        if (m_step) {
            m_step();
            // With a step, the wait is capped at m_stepMs so the step runs again at least that
            // often: 5000 ms left and a 20 ms step give a 20 ms wait, and no end time (-1) gives
            // 20 too.
            waitMs = waitMs < 0 ? m_stepMs : std::min(waitMs, m_stepMs);
        }
        if (!ReceiveReady(WaitForData(waitMs), handler, received))
            return false;
    }
    return true;
}

bool CSimUdpSink::NextWait(int& waitMs) const
{
    waitMs = -1;
    if (!m_hasEnd)
        return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
    if (left <= 0)
        return false;
    // The cap of 2^30 ms keeps the value within int; 1500 ms left waits 1500.
    waitMs = static_cast<int>(std::min<long long>(left, 1 << 30));
    return true;
}

std::vector<int> CSimUdpSink::WaitForData(int waitMs) const
{
    std::vector<pollfd> fds;
    for (const auto& socket : m_sockets)
        fds.push_back(pollfd{socket->Handle(), POLLIN, 0});
    std::vector<int> ready;
    // A timeout and a poll error both give no ready sockets, so Run goes round again and rechecks
    // the end.
    if (::poll(fds.data(), fds.size(), waitMs) <= 0)
        return ready;
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLERR))
            ready.push_back(static_cast<int>(i));
    return ready;
}

bool CSimUdpSink::ReceiveReady(const std::vector<int>& ready, const Handler& handler, long long& received)
{
    for (const int i : ready) {
        // Several sockets can be ready at once, so the count is checked before each read; with a
        // count of 3 reached, the remaining ready sockets stay unread.
        if (m_count >= 0 && received >= m_count)
            break;
        const int n = m_sockets[static_cast<std::size_t>(i)]->ReceiveFrom(m_buffer.data(), m_buffer.size(), nullptr, 0);
        if (n == CSocket::kTimeout)
            continue;  // what woke the wait was no datagram
        if (n < 0) {
            std::fprintf(stderr, "%s: receive failed\n", m_program.c_str());
            return false;
        }
        ++received;
        // The span points into m_buffer, which the next receive overwrites, so a handler must copy
        // whatever it keeps.
        handler(static_cast<std::size_t>(i),
                std::span<const std::uint8_t>(m_buffer.data(), static_cast<std::size_t>(n)));
    }
    return true;
}
