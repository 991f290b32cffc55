// Runs a piece of a test inside a network namespace of its own, where only
// the loopback interface exists, so that broadcasts and privileged ports
// never reach a real network. The body runs in a forked child (single
// threaded, as unshare of a user namespace requires) and returns 0 on
// success; anything else, a crash included, is a failure.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace nettest {

enum class NamespaceResult { Passed, Failed, Unavailable };

// Failures inside the namespace child cannot reach GoogleTest: they are
// printed and turn into the child's exit code (the failure count).
// A comparison prints both values, as a GoogleTest assertion would, so that
// a failure in the child says what was seen and not only what was wanted.
struct Checks
{
    int failures = 0;
    bool operator()(bool ok, const std::string& what)
    {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what.c_str());
            ++failures;
        }
        return ok;
    }

    template <typename A, typename E>
    bool Equal(const A& actual, const E& expected, const std::string& what)
    {
        return Compare(actual == expected, actual, "==", expected, what);
    }

    template <typename A, typename E>
    bool AtLeast(const A& actual, const E& least, const std::string& what)
    {
        return Compare(actual >= least, actual, ">=", least, what);
    }

    template <typename A, typename E>
    bool AtMost(const A& actual, const E& most, const std::string& what)
    {
        return Compare(actual <= most, actual, "<=", most, what);
    }

    bool Near(double actual, double expected, double tolerance, const std::string& what)
    {
        const bool ok = std::abs(actual - expected) <= tolerance;
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s: %s, expected %s +- %s\n", what.c_str(), Text(actual).c_str(),
                         Text(expected).c_str(), Text(tolerance).c_str());
            ++failures;
        }
        return ok;
    }

private:
    template <typename T>
    static std::string Text(const T& value)
    {
        if constexpr (std::is_enum_v<T>) {
            return std::to_string(static_cast<long long>(value));
        } else if constexpr (requires(std::ostream & out) { out << value; }) {
            std::ostringstream out;
            out.precision(10);
            out << value;
            return out.str();
        } else {
            return "(a value without text)";
        }
    }

    template <typename A, typename E>
    bool Compare(bool ok, const A& actual, const char* relation, const E& expected, const std::string& what)
    {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s: %s, expected %s %s\n", what.c_str(), Text(actual).c_str(), relation,
                         Text(expected).c_str());
            ++failures;
        }
        return ok;
    }
};

inline bool BringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return ok;
}

// Inside a namespace: datagrams to the broadcast address 255.255.255.255
// leave through the loopback interface, where a socket bound to any address
// receives them, so that a test sees a broadcast it must not have made
// (without the route they fail with "network unreachable" unseen).
inline bool RouteBroadcastToLoopback()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    rtentry route{};
    auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = htonl(INADDR_BROADCAST);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(INADDR_BROADCAST);
    reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
    route.rt_flags = RTF_UP | RTF_HOST;
    char device[] = "lo";
    route.rt_dev = device;
    const bool ok = ioctl(fd, SIOCADDRT, &route) == 0;
    close(fd);
    return ok;
}

// Inside a namespace: ip (host order) becomes an address of the loopback
// interface of its own (a /32), so that a socket sending to it sends from it,
// as a host of that address does.
inline bool AddLoopbackAddress(std::uint32_t ip)
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    struct
    {
        nlmsghdr header;
        ifaddrmsg address;
        char attributes[64];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_NEWADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    request.address.ifa_family = AF_INET;
    request.address.ifa_prefixlen = 32;
    request.address.ifa_scope = RT_SCOPE_HOST;
    request.address.ifa_index = if_nametoindex("lo");
    const std::uint32_t network = htonl(ip);
    for (const unsigned short type : {IFA_LOCAL, IFA_ADDRESS}) {
        auto* attribute =
            reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = RTA_LENGTH(sizeof network);
        std::memcpy(RTA_DATA(attribute), &network, sizeof network);
        request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = request.address.ifa_index != 0 &&
              sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
                  static_cast<ssize_t>(request.header.nlmsg_len);
    // The kernel's acknowledgement: an error message whose code is 0.
    char answer[512];
    const ssize_t n = ok ? recv(fd, answer, sizeof answer, 0) : -1;
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    ok = n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) && reply->nlmsg_type == NLMSG_ERROR &&
         reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error == 0;
    close(fd);
    return ok;
}

// A socket bound to any address on one port that notes, of every datagram
// it takes, the address it was sent to (host byte order).
class CDestinationWatch
{
public:
    explicit CDestinationWatch(std::uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
        const int buffer = 1 << 22;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        m_bound = bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    ~CDestinationWatch() { close(m_fd); }
    CDestinationWatch(const CDestinationWatch&) = delete;
    CDestinationWatch& operator=(const CDestinationWatch&) = delete;

    bool IsBound() const { return m_bound; }
    // Takes what has arrived, waiting up to timeoutMs for the first.
    void Take(int timeoutMs)
    {
        timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        for (;;) {
            char data[70000];
            char control[CMSG_SPACE(sizeof(in_pktinfo))];
            iovec part{data, sizeof data};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(m_fd, &message, 0) < 0)
                return;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                    destinations.push_back(ntohl(reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr));
            wait = {0, 20000};
            setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        }
    }
    std::vector<std::uint32_t> destinations;

private:
    int m_fd = -1;
    bool m_bound = false;
};

// The bytes that wait on a UDP port of this namespace, from /proc/net/udp.
inline std::size_t WaitingOnUdpPort(std::uint16_t port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);
    std::size_t bytes = 0;
    while (std::getline(in, line)) {
        unsigned local = 0;
        unsigned localPort = 0;
        unsigned tx = 0;
        unsigned rx = 0;
        if (std::sscanf(line.c_str(), " %*d: %x:%x %*x:%*x %*x %x:%x", &local, &localPort, &tx, &rx) == 4 &&
            localPort == port)
            bytes += rx;
    }
    return bytes;
}

// The namespaces a body runs in: a network namespace, and with it, where
// the body mounts (a folder made read-only), a mount namespace of its own
// whose mounts the host never sees. Mounts need root.
enum class Namespaces { Network, NetworkAndMounts };

inline bool EnterNamespaces(Namespaces kind)
{
    if (kind == Namespaces::NetworkAndMounts)
        return unshare(CLONE_NEWNS | CLONE_NEWNET) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 || unshare(CLONE_NEWNET) == 0;
}

// Exit code 77 from the child means the namespace could not be made.
inline NamespaceResult RunInNetworkNamespace(const std::function<int()>& body, Namespaces kind = Namespaces::Network)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return NamespaceResult::Unavailable;
    if (child == 0) {
        if (!EnterNamespaces(kind))
            _exit(77);
        if (!BringLoopbackUp())
            _exit(77);
        const int code = body();
        std::fflush(nullptr);
        _exit(code == 77 ? 1 : code);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return NamespaceResult::Unavailable;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? NamespaceResult::Passed : NamespaceResult::Failed;
}

// A test whose body runs in a namespace of its own: it fails when the body
// does, and is skipped where this machine cannot make a namespace.
inline void RunNamespaceTest(const std::function<int()>& body, Namespaces kind = Namespaces::Network)
{
    const auto result = RunInNetworkNamespace(body, kind);
    if (result == NamespaceResult::Unavailable)
        GTEST_SKIP() << "no network namespace here";
    EXPECT_EQ(result, NamespaceResult::Passed);
}

}  // namespace nettest
