/*
 * Echoes each line to standard output and, once Open has named a file, also writes it there behind
 * the milliseconds since Open. Both streams are flushed after every line, so a reader sees each
 * line as soon as it is printed.
 */
#include "sim/support/SimLineLog.h"

#include <utility>

CSimLineLog::CSimLineLog(std::string program) : m_program(std::move(program)) {}

CSimLineLog::~CSimLineLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool CSimLineLog::Open(const std::string& path)
{
    // An empty path leaves m_file null, so Print writes only to standard output; the clock below
    // is still restarted.
    if (!path.empty() && !(m_file = std::fopen(path.c_str(), "w"))) {
        std::fprintf(stderr, "%s: cannot write %s\n", m_program.c_str(), path.c_str());
        return false;
    }
    m_start = std::chrono::steady_clock::now();
    return true;
}

void CSimLineLog::Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (!m_file)
        return;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
    std::fprintf(m_file, "%lld %s\n", ms, line.c_str());
    std::fflush(m_file);
}
