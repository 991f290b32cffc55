// A simulator's end of a serial line (a pseudo-terminal or any tty path),
// opened for raw bytes at a speed.
#pragma once

#include <string>

class CSimSerialLine
{
public:
    // The line opened for reading and writing, raw, at the baud rate given
    // (9600 for a rate other than 4800, 19200, 38400, 57600 or 115200); -1
    // with "<path>: <reason>" in error when it cannot be opened.
    static int OpenRaw(const std::string& path, unsigned baud, std::string& error);
};
