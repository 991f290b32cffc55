// The serial I/O hub's peer as a program of its own, on one end of a socat
// pair of pseudo-terminals whose other end the program opens (ZELVAR_COM<n>
// names it):
//
//   zvserialpeer --port PATH [--send KIND,KIND...] [--every S] [--no-read]
//       [--raw] [--seconds S] [--baud N]
//       sends the inputs of the kinds once (or every S seconds) and prints
//       each telegram read from the line, decoded, one a line; a line it
//       cannot read is printed as "? <line>". With --raw each decoded line
//       is followed by a tab and the line as it came, for another reader of
//       the same telegrams. With --no-read it never reads, so that the line
//       backs up as a peer that stopped reading does.
//   zvserialpeer --decode      decodes the lines of its standard input
//   zvserialpeer --help
//
// Kinds: CALC, S10, SVPLUS, PROFILE_HEADER, SV (casts), ATS, CS
// (annotations), PE (a remote command), TIDE.
#include "sim/serialpeer/HubTelegrams.h"
#include "sim/support/SimCommandLine.h"
#include "sim/support/SimSerialLine.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace zv::sim;

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

std::string Usage()
{
    std::string text = "usage: zvserialpeer --port PATH [--send KIND,KIND...] [--every S] [--no-read] [--raw] "
                       "[--seconds S] [--baud N]\n"
                       "       zvserialpeer --decode\n"
                       "kinds:";
    for (const std::string& k : HubInputKinds())
        text += " " + k;
    return text + "\n";
}

struct SOptions
{
    std::string port;
    std::vector<std::string> kinds;
    double every = 0.0, seconds = -1.0;
    bool noRead = false, decode = false, raw = false;
    unsigned baud = 9600;
};

void AddOptions(CSimCommandLine& line, SOptions& o)
{
    line.Flag("--decode", o.decode);
    line.Flag("--no-read", o.noRead);
    line.Flag("--raw", o.raw);
    line.Option("--port", [&o](const std::string& value) {
        o.port = value;
        return true;
    });
    line.Checked("--send", [&o](const std::string& value) {
        std::istringstream list(value);
        std::string k;
        while (std::getline(list, k, ',')) {
            if (HubInput(k).empty())
                return "unknown kind: " + k;
            o.kinds.push_back(k);
        }
        return std::string();
    });
    line.Number("--every", -1e9, 1e9, o.every);
    line.Number("--seconds", -1e9, 1e9, o.seconds);
    line.Number("--baud", 0, 1e7, o.baud);
}

void PrintLine(const std::string& input, bool raw)
{
    std::string line = input;
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return;
    const auto t = DecodeHubTelegram(line);
    const std::string decoded = t ? Describe(*t) : "? " + line;
    if (raw)
        std::printf("%s\t%s\n", decoded.c_str(), line.c_str());
    else
        std::printf("%s\n", decoded.c_str());
    std::fflush(stdout);
}

// Reads what the line has and prints every whole telegram; a telegram ends
// at CR LF, CR CR LF or a lone line feed.
void ReadTelegrams(int fd, std::string& pending, bool raw)
{
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        PrintLine(pending.substr(0, end), raw);
        pending.erase(0, end + 1);
    }
}

// Sends the kinds once or every so often and prints what comes back, until
// the time is up, the line hangs up or the process is told to stop.
void Exchange(int fd, const SOptions& o)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point nextSend = start;
    bool sent = false;
    std::string pending;
    while (!g_stop) {
        const Clock::time_point now = Clock::now();
        if (o.seconds >= 0 && now - start >= std::chrono::duration<double>(o.seconds))
            break;
        if (!o.kinds.empty() && (!sent || (o.every > 0 && now >= nextSend))) {
            for (const std::string& k : o.kinds) {
                const std::string bytes = HubInput(k);
                if (::write(fd, bytes.data(), bytes.size()) < 0 && errno != EAGAIN)
                    g_stop = 1;
            }
            sent = true;
            nextSend = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.every));
        }
        pollfd p{fd, static_cast<short>(o.noRead ? 0 : POLLIN), 0};
        if (::poll(&p, 1, 50) <= 0 || o.noRead)
            continue;
        if (p.revents & (POLLHUP | POLLERR))
            break;
        ReadTelegrams(fd, pending, o.raw);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions o;
    CSimCommandLine line("zvserialpeer", Usage());
    AddOptions(line, o);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    if (o.decode) {
        std::string line;
        while (std::getline(std::cin, line))
            PrintLine(line, o.raw);
        return 0;
    }
    if (o.port.empty()) {
        std::fputs(Usage().c_str(), stderr);
        return 2;
    }
    std::string error;
    const int fd = CSimSerialLine::OpenRaw(o.port, o.baud, error);
    if (fd < 0) {
        std::fprintf(stderr, "zvserialpeer: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Exchange(fd, o);
    ::close(fd);
    return 0;
}
