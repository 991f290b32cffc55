/*
 * Resolves a port name to a device path and opens it as a terminal-backed serial line.
 * OpenSerialBackend tries a fake line first. Otherwise it resolves the path through
 * SerialDevicePath, opens the device non-blocking, takes flock and TIOCEXCL, and checks that it is
 * a terminal. It then pairs the descriptor with an eventfd inside CTermiosBackend. Wait polls the
 * line and that eventfd, and it samples modem lines and error counters through Pending. The events
 * and errors it finds build up until TakeEvents and ClearError hand them out. Cancel signals the
 * eventfd, which stays signalled until ResetCancel drains it.
 */
#include "platform/SerialBackend.h"

#include "platform/SerialBackendFake.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A function-local static, so it exists on first use; SerialDevicePath and SetComPortPath both
// take it around every touch of PathMap.
std::mutex& PathMutex()
{
    static std::mutex m;
    return m;
}

// Port number to path as set by SetComPortPath; SerialDevicePath consults it before the
// environment and the default device.
std::map<int, std::string>& PathMap()
{
    static std::map<int, std::string> paths;
    return paths;
}

// "COM12" -> 12; 0 when the name is not of that form.
int ComNumber(const std::string& name)
{
    // Four to six characters allow one to three digits, so "COM1" through "COM999"; OR-ing 0x20
    // folds ASCII case, so "com7" also gives 7, while "COM0" gives 0 and is refused by the caller
    // like a non-port name.
    if (name.size() < 4 || name.size() > 6)
        return 0;
    if ((name[0] | 0x20) != 'c' || (name[1] | 0x20) != 'o' || (name[2] | 0x20) != 'm')
        return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Only the listed rates map to a termios speed; any other rate, such as 14400, gives B0, which
// Configure rejects.
speed_t SpeedOf(DWORD baud)
{
    struct Row
    {
        DWORD baud;
        speed_t speed;
    };
    static constexpr Row rows[] = {
        {50, B50},           {75, B75},         {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000},
    };
    for (const Row& row : rows)
        if (row.baud == baud)
            return row.speed;
    return B0;
}

// The flag of exclusive use belongs to the terminal, not to our descriptor:
// on a pseudo-terminal whose far end stays open (a socat pair) it outlives
// the close and refuses every later open by anyone but the administrator,
// our own next open included. It goes before every close of a line.
void CloseLine(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Owns both descriptors from construction on and closes them in its destructor.
class CTermiosBackend final : public ISerialBackend
{
public:
    // Each probe decides for good whether that source is sampled; the readings kept here are the
    // baseline, so the first Pending reports only changes since the line was opened.
    CTermiosBackend(int fd, int wake) : m_Fd(fd), m_Wake(wake)
    {
        int status = 0;
        m_HasModemLines = ::ioctl(m_Fd, TIOCMGET, &status) == 0;
        if (m_HasModemLines)
            m_LastModem = status;
        serial_icounter_struct counts{};
        m_HasCounters = ::ioctl(m_Fd, TIOCGICOUNT, &counts) == 0;
        if (m_HasCounters)
            m_LastCounts = counts;
    }

    ~CTermiosBackend() override
    {
        CloseLine(m_Fd);
        ::close(m_Wake);
    }

    BOOL Configure(const SerialLineSettings& s) override
    {
        termios tio{};
        if (::tcgetattr(m_Fd, &tio) != 0)
            return FALSE;
        const speed_t speed = SpeedOf(s.baud);
        if (speed == B0)
            return FALSE;
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        // cfmakeraw leaves size, parity, stop and flow bits as they were, so all are cleared
        // before the settings choose them afresh.
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        switch (s.dataBits) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        case 8:
            tio.c_cflag |= CS8;
            break;
        default:
            return FALSE;
        }
        switch (s.parity) {
        case NOPARITY:
            break;
        case ODDPARITY:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            tio.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case SPACEPARITY:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return FALSE;
        }
        // Input parity checking is turned on only when a parity is chosen.
        if (s.parity != NOPARITY)
            tio.c_iflag |= INPCK;
        // One and a half stop bits exist only for 5 data bits; two come nearest.
        if (s.stopBits == ONE5STOPBITS || s.stopBits == TWOSTOPBITS)
            tio.c_cflag |= CSTOPB;
        else if (s.stopBits != ONESTOPBIT)
            return FALSE;
        if (s.ctsFlow)
            tio.c_cflag |= CRTSCTS;
        if (s.xonXoff)
            tio.c_iflag |= IXON | IXOFF;
        // The start and stop characters are stored even without XON/XOFF; they take effect only
        // when IXON/IXOFF are set.
        tio.c_cc[VSTART] = s.xonChar;
        tio.c_cc[VSTOP] = s.xoffChar;
        // CLOCAL makes the line ignore carrier for opening and reading; CREAD turns the receiver
        // on.
        tio.c_cflag |= CREAD | CLOCAL;
        // With VMIN and VTIME both zero, a read returns at once with whatever is buffered,
        // matching the O_NONBLOCK open.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        return ::tcsetattr(m_Fd, TCSANOW, &tio) == 0;
    }

    SerialWait Wait(DWORD timeoutMs) override
    {
        // Events already gathered by an earlier sample are reported before any waiting.
        if (Pending())
            return SerialWait::Event;
        // Lines with modem lines or error counters are looked at every 50 ms,
        // since poll does not report their changes.
        const bool sample = m_HasModemLines || m_HasCounters;
        DWORD left = timeoutMs;
        for (;;) {
            // With sampling, a 120 ms timeout is spent as slices of 50, 50 and 20, with a sample
            // after each; without it, one poll covers the whole timeout.
            const DWORD slice = sample ? std::min<DWORD>(left, 50) : left;
            pollfd fds[2] = {{m_Wake, POLLIN, 0}, {m_Fd, POLLIN, 0}};
            // Once the line has failed, only the eventfd is polled, so the wait ends only by
            // Cancel or timeout.
            const int nfds = m_Failed ? 1 : 2;
            const int rc = ::poll(fds, nfds, static_cast<int>(slice));
            if (rc < 0 && errno != EINTR)
                return SerialWait::Failed;
            if (rc > 0 && (fds[0].revents & POLLIN))
                return SerialWait::Cancelled;
            if (rc > 0 && nfds == 2) {
                if (fds[1].revents & POLLIN)
                    return SerialWait::Readable;
                if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    m_Failed = true;
                    return SerialWait::Failed;
                }
            }
            if (sample && Pending())
                return SerialWait::Event;
            // Time is taken off only when poll timed out; an interrupted poll runs again with the
            // same time left.
            if (rc == 0) {
                if (left <= slice)
                    return SerialWait::Timeout;
                left -= slice;
            }
        }
    }

    long Read(BYTE* buffer, std::size_t max) override
    {
        for (;;) {
            const ssize_t n = ::read(m_Fd, buffer, max);
            if (n >= 0)
                return static_cast<long>(n);
            if (errno == EINTR)
                continue;
            // The descriptor is non-blocking, so no data yet reads as zero bytes; any other error
            // marks the line failed for later Waits.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            m_Failed = true;
            return -1;
        }
    }

    long Write(const BYTE* bytes, std::size_t n, DWORD timeoutMs) override
    {
        std::size_t done = 0;
        int waited = 0;
        // Writes until everything is out; a full buffer waits for room in 100 ms polls, and only
        // polls that time out count against timeoutMs. With a 250 ms limit, waited goes 100, 200,
        // 300, so three empty slices pass before the loop gives up. The return may be short of n
        // after a cancel, a line error or the timeout.
        while (done < n) {
            const ssize_t rc = ::write(m_Fd, bytes + done, n - done);
            if (rc > 0) {
                done += static_cast<std::size_t>(rc);
                continue;
            }
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                break;
            if (waited >= static_cast<int>(timeoutMs))
                break;
            pollfd fds[2] = {{m_Wake, POLLIN, 0}, {m_Fd, POLLOUT, 0}};
            const int slice = 100;
            const int prc = ::poll(fds, 2, slice);
            if (prc > 0 && (fds[0].revents & POLLIN))
                break;
            if (prc > 0 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)))
                break;
            if (prc == 0)
                waited += slice;
        }
        return static_cast<long>(done);
    }

    DWORD TakeEvents() override
    {
        // Samples first, so the caller sees changes since the last Wait; EV_ERR stays set while
        // any error is unclaimed, since only ClearError resets m_Errors.
        Pending();
        const DWORD events = m_Events | (m_Errors ? EV_ERR : 0);
        m_Events = 0;
        return events;
    }

    DWORD ClearError() override
    {
        const DWORD errors = m_Errors;
        m_Errors = 0;
        return errors;
    }

    DWORD GetModemStatus() override
    {
        int status = 0;
        // A line without modem lines always reports all of them off.
        if (!m_HasModemLines || ::ioctl(m_Fd, TIOCMGET, &status) != 0)
            return 0;
        return ModemBits(status);
    }

    BOOL Escape(DWORD function) override
    {
        int bits = 0;
        switch (function) {
        case SETDTR:
            bits = TIOCM_DTR;
            return ::ioctl(m_Fd, TIOCMBIS, &bits) == 0;
        case CLRDTR:
            bits = TIOCM_DTR;
            return ::ioctl(m_Fd, TIOCMBIC, &bits) == 0;
        case SETRTS:
            bits = TIOCM_RTS;
            return ::ioctl(m_Fd, TIOCMBIS, &bits) == 0;
        case CLRRTS:
            bits = TIOCM_RTS;
            return ::ioctl(m_Fd, TIOCMBIC, &bits) == 0;
        case SETXON:
            // SETXON and SETXOFF resume and suspend our own output rather than sending a
            // character.
            return ::tcflow(m_Fd, TCOON) == 0;
        case SETXOFF:
            return ::tcflow(m_Fd, TCOOFF) == 0;
        case SETBREAK:
            return ::ioctl(m_Fd, TIOCSBRK) == 0;
        case CLRBREAK:
            return ::ioctl(m_Fd, TIOCCBRK) == 0;
        default:
            return FALSE;
        }
    }

    // Discards both received and unsent data.
    void Purge() override { ::tcflush(m_Fd, TCIOFLUSH); }

    void Cancel() override
    {
        // The eventfd stays readable until ResetCancel, so every Wait returns Cancelled and every
        // Write stops early until then.
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t rc = ::write(m_Wake, &one, sizeof one);
    }

    void ResetCancel() override
    {
        std::uint64_t value = 0;
        // Reading zeroes the eventfd's counter; the descriptor is non-blocking, so this returns at
        // once when no cancel is pending.
        [[maybe_unused]] ssize_t rc = ::read(m_Wake, &value, sizeof value);
    }

private:
    static DWORD ModemBits(int status)
    {
        DWORD bits = 0;
        if (status & TIOCM_CTS)
            bits |= MS_CTS_ON;
        if (status & TIOCM_DSR)
            bits |= MS_DSR_ON;
        if (status & TIOCM_RI)
            bits |= MS_RING_ON;
        if (status & TIOCM_CD)
            bits |= MS_RLSD_ON;
        return bits;
    }

    // Samples modem lines and error counters; true when something is due.
    bool Pending()
    {
        // XOR against the last reading finds the lines that changed; several changes between
        // samples show as one event.
        if (m_HasModemLines) {
            int status = 0;
            if (::ioctl(m_Fd, TIOCMGET, &status) == 0) {
                const int changed = status ^ m_LastModem;
                if (changed & TIOCM_CTS)
                    m_Events |= EV_CTS;
                if (changed & TIOCM_DSR)
                    m_Events |= EV_DSR;
                if (changed & TIOCM_CD)
                    m_Events |= EV_RLSD;
                // A ring is reported only as RI goes from on to off.
                if ((changed & TIOCM_RI) && !(status & TIOCM_RI))
                    m_Events |= EV_RING;
                m_LastModem = status;
            }
        }
        if (m_HasCounters) {
            serial_icounter_struct c{};
            if (::ioctl(m_Fd, TIOCGICOUNT, &c) == 0) {
                // Any change of a counter sets its error, however many it grew by; breaks count as
                // an event, not an error.
                if (c.parity != m_LastCounts.parity)
                    m_Errors |= CE_RXPARITY;
                if (c.frame != m_LastCounts.frame)
                    m_Errors |= CE_FRAME;
                if (c.overrun != m_LastCounts.overrun)
                    m_Errors |= CE_OVERRUN;
                if (c.buf_overrun != m_LastCounts.buf_overrun)
                    m_Errors |= CE_RXOVER;
                if (c.brk != m_LastCounts.brk)
                    m_Events |= EV_BREAK;
                m_LastCounts = c;
            }
        }
        return m_Events || m_Errors;
    }

    int m_Fd;
    int m_Wake;
    bool m_Failed = false;
    bool m_HasModemLines = false;
    bool m_HasCounters = false;
    int m_LastModem = 0;
    serial_icounter_struct m_LastCounts{};
    DWORD m_Events = 0;
    DWORD m_Errors = 0;
};

}  // namespace

std::string SerialDevicePath(const std::string& name)
{
    // Any name with a slash is used as the path as it stands. "COM3" with no mapping and no
    // environment variable becomes /dev/ttyS2.
    if (name.find('/') != std::string::npos)
        return name;
    const int n = ComNumber(name);
    if (n <= 0)
        return {};
    {
        std::lock_guard lock(PathMutex());
        auto it = PathMap().find(n);
        if (it != PathMap().end())
            return it->second;
    }
    const std::string variable = "ZELVAR_COM" + std::to_string(n);
    if (const char* path = std::getenv(variable.c_str()); path && *path)
        return path;
    return "/dev/ttyS" + std::to_string(n - 1);
}

// An empty path removes the mapping, so the port falls back to the environment variable or the
// default device.
void SetComPortPath(int n, const std::string& path)
{
    std::lock_guard lock(PathMutex());
    if (path.empty())
        PathMap().erase(n);
    else
        PathMap()[n] = path;
}

std::unique_ptr<ISerialBackend> OpenSerialBackend(const std::string& name, std::string* error)
{
    bool known = false;
    // A known fake name that yields no line means that line is already open, and no device is
    // tried.
    if (auto fake = OpenFakeSerialLine(name, &known); fake || known) {
        if (!fake && error)
            *error = name + ": already open";
        return fake;
    }
    const std::string path = SerialDevicePath(name);
    if (path.empty()) {
        if (error)
            *error = name + ": not a port name";
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Exclusive, as a port is everywhere else: a second opener fails.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = path + ": in use";
        ::close(fd);
        return nullptr;
    }
    ::ioctl(fd, TIOCEXCL);
    termios tio{};
    // tcgetattr fails on anything that is not a terminal, such as a plain file given by path.
    if (::tcgetattr(fd, &tio) != 0) {
        if (error)
            *error = path + ": not a serial line";
        CloseLine(fd);
        return nullptr;
    }
    // Non-blocking, so ResetCancel never waits on a counter that was not signalled.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        CloseLine(fd);
        return nullptr;
    }
    return std::make_unique<CTermiosBackend>(fd, wake);
}
