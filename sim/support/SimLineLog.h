// The lines a peer simulator prints, one per thing it sent or received: on
// standard output, and when a log file is named, in that file too behind the
// milliseconds since it was opened ("1003 ANNOUNCE ..."), for a test to read
// once the simulator has ended.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

class CSimLineLog
{
public:
    explicit CSimLineLog(std::string program);
    ~CSimLineLog();
    CSimLineLog(const CSimLineLog&) = delete;
    CSimLineLog& operator=(const CSimLineLog&) = delete;

    // Starts the clock and opens the log file (none for an empty path);
    // false when it cannot be written (told).
    bool Open(const std::string& path);
    void Print(const std::string& line);

private:
    std::string m_program;
    std::FILE* m_file = nullptr;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
