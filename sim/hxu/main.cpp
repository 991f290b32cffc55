// The simulated HXU unit as a program of its own, for demonstrations and
// hand tests; its options are those of kUsage.
#include "sim/hxu/HxuSimulator.h"
#include "sim/support/SimCommandLine.h"

#include <string>

namespace {

constexpr const char* kUsage = "usage: zvhxusim [--address a.b.c.d] [--port n] [--identity TEXT]\n"
                               "                [--ethernet 12-HEX-DIGITS] [--broadcast-port n]\n"
                               "                [--version TEXT] [--depth m] [--fragment n]\n"
                               "A simulated HXU unit on the unit's port (12345) of the address given\n"
                               "(127.0.0.1 unless told otherwise), until interrupted. With a broadcast port\n"
                               "it answers a unit search under its identity and Ethernet address, and obeys\n"
                               "an address change for that Ethernet address. --version is what it reports\n"
                               "as its software version (HXUSIM); each mode set is answered with a ping of\n"
                               "--fragment samples a fragment (400) and a bottom at --depth metres (30).\n";

}  // namespace

// Fills the simulator's settings from the options, starts it and keeps it answering until
// interrupted; a refused option or a port already taken ends the program with the command line's
// exit code.
int main(int argc, char** argv)
{
    CHxuSimulator::Settings s;
    CSimCommandLine line("zvhxusim", kUsage);
    line.Address("--address", s.address);
    line.Number("--port", 1, 65535, s.port);
    // The identity is refused when empty or 255 characters or longer.
    line.Option("--identity", [&s](const std::string& value) {
        s.identity = value;
        return !value.empty() && value.size() < 255;
    });
    // Exactly 12 hexadecimal digits in either case; "IS" address changes for this Ethernet address
    // then move the unit.
    line.Option("--ethernet", [&s](const std::string& value) {
        s.ethernet = value;
        return value.size() == 12 && value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    });
    // 0, the default, leaves broadcasts unheard, so unit searches and "IS" go unanswered.
    line.Number("--broadcast-port", 0, 65535, s.broadcastPort);
    // Only versions under 8 characters pass; the default "HXUSIM" has 6.
    line.Option("--version", [&s](const std::string& value) {
        s.version = value;
        return value.size() < 8;
    });
    // A depth of 0 gives pings with no bottom.
    line.Number("--depth", 0, 1e5, s.bottomDepth);
    line.Number("--fragment", 1, 8000, s.fragmentSamples);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    CHxuSimulator sim(s);
    // Start fails when the address and port are already bound; the message names them as address
    // text.
    if (!sim.Start())
        return line.CannotBind(SocketAddress(s.address, s.port).Text());
    CSimCommandLine::RunUntilInterrupted();
    return 0;
}
