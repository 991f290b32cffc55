// zvlinepeer: the far end of a serial line for the remote display and the
// lobe link, on a pseudo-terminal (one end of a socat pty pair, or any tty
// path): it sends the lines given and prints every line it receives, or,
// with --decode, what its own codec (LineCodec.h) reads in them.
//
//   zvlinepeer --line=PATH [--send=TEXT]... [--gap=MS] [--seconds=S] [--log=PATH]
//              [--decode=display|lobe]
//
// TEXT takes the escapes \r, \n, \0 and \xNN and is sent as it stands
// (a lobe command ends with \r). Each line received is printed as
//   LINE <text>      (CR and LF shown as \r and \n)
// and, with --log, written to that file too behind the milliseconds since
// the start ("1003 LINE ..."), for a test to read once it ends. With
// --decode=display each line is printed as the remote display reads it
// ("DEPTH 12.30 NUMBER", "DEPTH 61.27 DPT 56.27 5.00"), with --decode=lobe
// each message as the lobe's far end reads it ("REPLY <time> <path>=<value>",
// "ECHO <time> <command>", "TELEGRAM <channel> <time> <count> <targets>");
// what the codec refuses as "BAD <reason>".
#include "sim/linepeer/LineCodec.h"
#include "sim/remotectl/RemoteTelegram.h"
#include "sim/support/SimCommandLine.h"
#include "sim/support/SimLineLog.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: zvlinepeer --line=PATH [--send=TEXT]... [--gap=MS] [--seconds=S] [--log=PATH]\n"
                               "                  [--decode=display|lobe]\n"
                               "Sends the texts (escapes \\r \\n \\0 \\xNN) on the line, one per gap, and prints\n"
                               "every line received as: LINE <text>; with --decode, what the remote display's\n"
                               "or the lobe's far end reads in them (DEPTH, REPLY, ECHO, TELEGRAM or BAD).\n";

struct SOptions
{
    std::string line, logPath, decode;
    std::vector<std::string> texts;
    long gap = 200, seconds = 5;
};

std::string Shown(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            out += '.';
        else
            out += c;
    }
    return out;
}

void AddOptions(CSimCommandLine& line, SOptions& o)
{
    line.Option("--line", [&o](const std::string& value) {
        o.line = value;
        return true;
    });
    line.Text("--log", o.logPath);
    line.Option("--decode", [&o](const std::string& value) {
        o.decode = value;
        return value == "display" || value == "lobe";
    });
    line.Option("--send", [&o](const std::string& value) {
        o.texts.push_back(remotectl::Unescape(value));
        return true;
    });
    line.Number("--gap", 0, 600000, o.gap);
    line.Number("--seconds", 0, 86400, o.seconds);
}

// The line opened raw; -1 when it cannot be opened (told).
int OpenLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "zvlinepeer: cannot open %s\n", path.c_str());
        return -1;
    }
    termios raw{};
    if (::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}

// Sends the texts one per gap and hands over every line received until the
// time is up; what is left unfinished at the end is handed over too.
template <class Received>
void Exchange(int fd, const SOptions& o, Received&& received)
{
    using Clock = std::chrono::steady_clock;
    const auto stop = Clock::now() + std::chrono::seconds(o.seconds);
    auto next = Clock::now();
    std::size_t sent = 0;
    std::string pending;
    while (Clock::now() < stop) {
        if (sent < o.texts.size() && Clock::now() >= next) {
            const std::string& t = o.texts[sent++];
            if (::write(fd, t.data(), t.size()) != static_cast<ssize_t>(t.size()))
                std::fprintf(stderr, "zvlinepeer: write failed\n");
            next = Clock::now() + std::chrono::milliseconds(o.gap);
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
            received(pending.substr(0, at + 1));
            pending.erase(0, at + 1);
        }
    }
    if (!pending.empty())
        received(pending);
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions o;
    CSimCommandLine line("zvlinepeer", kUsage);
    AddOptions(line, o);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    if (o.line.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int fd = OpenLine(o.line);
    if (fd < 0)
        return 1;
    CSimLineLog log("zvlinepeer");
    if (!log.Open(o.logPath)) {
        ::close(fd);
        return 1;
    }
    linepeer::CLobeDecoder lobe;
    // A whole line (or, at the end, what is left).
    Exchange(fd, o, [&](const std::string& text) {
        if (o.decode == "display")
            log.Print(linepeer::Describe(linepeer::DecodeDisplayLine(text)));
        else if (o.decode == "lobe")
            for (const linepeer::SLobeMessage& m : lobe.Feed(text))
                log.Print(linepeer::Describe(m));
        else
            log.Print("LINE " + Shown(text));
    });
    if (!lobe.Pending().empty())
        log.Print("BAD unfinished: " + Shown(lobe.Pending()));
    ::close(fd);
    return 0;
}
