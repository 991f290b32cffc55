// zvhbxsim: the survey control program's end of the exchange, on loopback.
// It sends the sounder the commands given, one per --gap, and prints one line
// for every datagram it receives: announcements on the announcement port,
// status datagrams and query replies on its status port, clock replies and
// the network output's datagrams on its reply port.
//
//   zvhbxsim [--sounder=127.x.x.x] [--port=N] [--announce-port=N]
//            [--status-port=N] [--reply-port=N] [--send=CMD,CMD,...]
//            [--gap=MS] [--seconds=S] [--log=PATH]
//
// With --log every line goes to that file too, behind the milliseconds
// since the start ("1003 ANNOUNCE ..."), for a test to read once it ends.
//
// CMD is the three letters of a command (P00, PU0, P03, P02, P10, P20, S00,
// P30) or QYL<n> for a logging request with LOG=<n>.
#include "platform/Socket.h"
#include "sim/hbx/HbxCodec.h"
#include "sim/support/SimCommandLine.h"
#include "sim/support/SimLineLog.h"
#include "sim/support/SimUdpSink.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zvhbxsim [--sounder=127.x.x.x] [--port=N] [--announce-port=N] [--status-port=N]\n"
    "                [--reply-port=N] [--send=CMD,CMD,...] [--gap=MS] [--seconds=S]\n"
    "                [--log=PATH]\n"
    "Plays the survey control program on loopback. CMD: P00 PU0 P03 P02 P10 P20 S00 P30 QYL<n>.\n"
    "Prints one line per datagram received:\n"
    "  ANNOUNCE model date time port N survey a.b.c.d\n"
    "  STATUS model date time\n"
    "  QUERY model date time 99 1 text\n"
    "  CLOCK CS,hhmmss00,DATE:yyyymmdd\n"
    "  NET text bytes   (the network output's datagrams)\n"
    "  BAD reason bytes\n";

struct SOptions
{
    long long port = 2012, announcePort = 1999, statusPort = 2013, replyPort = 2014, gap = 1000, seconds = 5;
    std::string sounder = "127.0.0.1";
    std::vector<std::string> commands;
    std::string logPath;
};

void AddOptions(CSimCommandLine& line, SOptions& o)
{
    line.Number("--port", 1, 65535, o.port);
    line.Number("--announce-port", 1, 65535, o.announcePort);
    line.Number("--status-port", 1, 65535, o.statusPort);
    line.Number("--reply-port", 1, 65535, o.replyPort);
    line.Number("--gap", 0, 600000, o.gap);
    line.Text("--log", o.logPath);
    line.Number("--seconds", 0, static_cast<double>(1LL << 30), o.seconds);
    line.Option("--send", [&o](const std::string& value) {
        o.commands = CSimCommandLine::Split(value);
        for (const std::string& c : o.commands)
            if (c.size() != 3 && !(c.size() > 3 && c.rfind("QYL", 0) == 0))
                return false;
        return true;
    });
    line.Loopback("--sounder", o.sounder);
}

// The datagram of a command as the survey program sends it.
std::vector<std::uint8_t> CommandDatagram(const std::string& c, const SOptions& o)
{
    if (c == "PU0")
        return hbxsim::Ports(std::uint16_t(o.statusPort), std::uint16_t(o.replyPort));
    return c.size() > 3 ? hbxsim::Logging(c.substr(3), "survey") : hbxsim::Command(c);
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions o;
    CSimCommandLine line("zvhbxsim", kUsage);
    AddOptions(line, o);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    std::uint32_t ip = 0;
    SocketAddress::ParseIp(o.sounder, ip);
    const SocketAddress to(ip, static_cast<std::uint16_t>(o.port));

    CSimUdpSink sink("zvhbxsim");
    for (const long long port : {o.announcePort, o.statusPort, o.replyPort})
        if (!sink.Listen(SocketAddress(0, std::uint16_t(port)), "port " + std::to_string(port)))
            return 1;
    CSocket& commandSocket = sink.Socket(1);  // replies go to the ports, not the sender
    CSimLineLog log("zvhbxsim");
    if (!log.Open(o.logPath))
        return 1;

    using Clock = CSimUdpSink::Clock;
    sink.StopAt(Clock::now() + std::chrono::seconds(o.seconds));
    auto nextCommand = Clock::now();
    std::size_t sent = 0;
    sink.Between(20, [&] {
        if (sent >= o.commands.size() || Clock::now() < nextCommand)
            return;
        const std::string& c = o.commands[sent++];
        const std::vector<std::uint8_t> datagram = CommandDatagram(c, o);
        commandSocket.SendTo(datagram.data(), datagram.size(), to);
        log.Print("SENT " + c);
        nextCommand = Clock::now() + std::chrono::milliseconds(o.gap);
    });
    const bool received = sink.Run([&log](std::size_t, std::span<const std::uint8_t> bytes) {
        log.Print(hbxsim::Describe(hbxsim::Decode(bytes), bytes.size()));
    });
    return received ? 0 : 1;
}
