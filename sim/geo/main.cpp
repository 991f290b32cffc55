// The simulated GEO unit as a program of its own, for demonstrations and
// hand tests; its options are those of kUsage.
#include "sim/geo/GeoSimulator.h"
#include "sim/support/SimCommandLine.h"

#include <string>

namespace {

constexpr const char* kUsage = "usage: zvgeosim [--address a.b.c.d] [--port n] [--trigger-port n]\n"
                               "                [--channels 1-4] [--depth m] [--samples n] [--text-every n]\n"
                               "                [--text TELEGRAM]\n"
                               "A simulated GEO deck unit with its tow fish, until interrupted. Its port is\n"
                               "502 as the unit's: run it where it may bind that, such as a network namespace\n"
                               "of its own. It pings on the program's trigger broadcast (--trigger-port,\n"
                               "12345): noise and a bottom at --depth metres (30) on every channel, and\n"
                               "every --text-every pings the text telegram --text.\n";

}  // namespace

int main(int argc, char** argv)
{
    // Any option not given keeps its default from Settings.
    CGeoSimulator::Settings s;
    CSimCommandLine line("zvgeosim", kUsage);
    line.Address("--address", s.address);
    line.Number("--port", 1, 65535, s.port);
    line.Number("--trigger-port", 1, 65535, s.triggerPort);
    line.Number("--channels", 1, CGeoSimulator::kMaxChannels, s.channels);
    // A depth of 0 turns the bottom off, because BottomSample then returns -1.
    line.Number("--depth", 0, 1e5, s.bottomDepth);
    line.Number("--samples", 1, 65535, s.samples);
    // A value of 0 means no text header is ever sent.
    line.Number("--text-every", 0, 1e9, s.textEvery);
    line.Option("--text", [&s](const std::string& value) {
        s.text = value;
        // Only text shorter than 90 bytes is accepted, which fits the 93 bytes a text header
        // holds.
        return value.size() < 90;
    });
    // A bad command line ends the program with the parser's exit code.
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    CGeoSimulator sim(s);
    // Start fails when a socket cannot be created or bound. The message names the unit's address
    // and port.
    if (!sim.Start())
        return line.CannotBind(SocketAddress(s.address, s.port).Text());
    // When this returns, the destructor of sim stops and joins the simulator's threads.
    CSimCommandLine::RunUntilInterrupted();
    return 0;
}
