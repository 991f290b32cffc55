// zvremotectl: drives the sounder's remote control as another program does,
// with "PE" telegrams by UDP to the network input port on loopback, or as
// lines on a serial line (a pseudo-terminal's path).
//
//   zvremotectl [--address=127.x.x.x] [--port=N] [--line=PATH] [--raw] COMMAND...
//
// COMMAND: startpinging, stoppinging, interval=S, startlogging, stoplogging,
// starthist, stophist; with --raw each argument is sent as it stands, with
// \r, \n, \0 and \xNN escapes, for hostile input.
#include "platform/Socket.h"
#include "sim/remotectl/RemoteTelegram.h"
#include "sim/support/SimCommandLine.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zvremotectl [--address=127.x.x.x] [--port=N] [--line=PATH] [--raw] COMMAND...\n"
    "Sends remote-control telegrams to the network input port (default 127.0.0.1:10183)\n"
    "or, with --line, as lines on a serial line.\n"
    "COMMAND: startpinging stoppinging interval=S startlogging stoplogging starthist stophist\n"
    "--raw: each argument is sent as it stands (escapes \\r \\n \\0 \\xNN).\n";

// Writes the telegrams as lines on the serial line.
int SendOnLine(const std::string& line, const std::vector<std::string>& telegrams, bool raw)
{
    const int fd = ::open(line.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "zvremotectl: cannot open %s\n", line.c_str());
        return 1;
    }
    for (const std::string& t : telegrams) {
        const std::string text = raw ? t : t + "\r\n";
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::fprintf(stderr, "zvremotectl: write failed\n");
    }
    ::close(fd);
    return 0;
}

// Sends the telegrams as datagrams to the network input port.
int SendByUdp(const std::string& address, long port, const std::vector<std::string>& telegrams)
{
    std::uint32_t ip = 0;
    SocketAddress::ParseIp(address, ip);
    CSocket socket;
    if (!socket.Create(CSocket::Udp)) {
        std::fprintf(stderr, "zvremotectl: no socket\n");
        return 1;
    }
    for (const std::string& t : telegrams) {
        if (socket.SendTo(t.data(), t.size(), SocketAddress(ip, static_cast<std::uint16_t>(port))) !=
            static_cast<int>(t.size())) {
            std::fprintf(stderr, "zvremotectl: cannot send to %s:%ld\n", address.c_str(), port);
            return 1;
        }
        std::printf("SENT %zu bytes\n", t.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1", line;
    long port = 10183;
    bool raw = false;
    std::vector<std::string> telegrams;
    CSimCommandLine options("zvremotectl", kUsage);
    options.Loopback("--address", address);
    options.Number("--port", 1, 65535, port);
    options.Text("--line", line);
    options.Flag("--raw", raw);
    // A command as it is given, or with --raw before it the text to send.
    options.Others([&](const std::string& arg) {
        if (raw)
            telegrams.push_back(remotectl::Unescape(arg));
        else if (const auto telegram = remotectl::Telegram(arg))
            telegrams.push_back(*telegram);
        else
            return "unknown command: " + arg;
        return std::string();
    });
    if (!options.Parse(argc, argv))
        return options.ExitCode();
    return line.empty() ? SendByUdp(address, port, telegrams) : SendOnLine(line, telegrams, raw);
}
