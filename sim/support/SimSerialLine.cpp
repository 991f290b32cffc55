/*
 * Opens a tty path for reading and writing without making it the controlling terminal, then
 * switches it to raw mode at the speed mapped from a baud number.
 */
#include "sim/support/SimSerialLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Any rate not listed, 0 included, maps to B9600 rather than failing.
speed_t Speed(unsigned baud)
{
    switch (baud) {
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

}  // namespace

int CSimSerialLine::OpenRaw(const std::string& path, unsigned baud, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    termios raw{};
    // When the attributes cannot be read, the descriptor is returned as opened, without raw mode
    // or a new speed.
    if (::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::cfsetspeed(&raw, Speed(baud));
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}
