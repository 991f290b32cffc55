// The simulated wide-band unit as a program of its own, for demonstrations
// and hand tests; its options are those of kUsage.
#include "sim/nvu/NvuSimulator.h"
#include "sim/support/SimCommandLine.h"

#include <string>

namespace {

// The usage text is printed by CSimCommandLine when the options do not parse.
constexpr const char* kUsage = "usage: zvnvusim [--address a.b.c.d] [--port n] [--tftp-port n] [--discovery-port n]\n"
                               "                [--channels 1-4] [--int16] [--depth m] [--serial n] [--firmware NAME]\n"
                               "                [--refuse] [--drop n] [--retrigger n] [--bad-readback]\n"
                               "                [--break-transfer] [--no-success] [--silent-at-firmware]\n"
                               "                [--boot] [--boot-destination a.b.c.d]\n"
                               "A simulated wide-band unit, until interrupted, on the unit's port (12346) and\n"
                               "a TFTP port (69) of the address given; it answers a unit search's broadcast\n"
                               "on the discovery port (12346; 0 for none). --boot: \"RES\" boots the unit by\n"
                               "BOOTP (port 68 to port 67 of the boot destination, 255.255.255.255 unless\n"
                               "told otherwise) and TFTP, after which it answers at the address the BOOTP\n"
                               "server gave it.\n";

}  // namespace

int main(int argc, char** argv)
{
    CNvuSimulator::Settings s;
    // The discovery port is set before parsing, so searches are answered on 12346 unless
    // --discovery-port gives another port; 0 turns the answer off.
    s.discoveryPort = 12346;
    bool int16 = false;
    CSimCommandLine line("zvnvusim", kUsage);
    line.Address("--address", s.address);
    line.Number("--port", 1, 65535, s.port);
    line.Number("--tftp-port", 1, 65535, s.tftpPort);
    line.Number("--discovery-port", 0, 65535, s.discoveryPort);
    line.Number("--channels", 1, 4, s.channels);
    // The flag holds the opposite of the setting: floatSamples is set from it only after parsing.
    line.Flag("--int16", int16);
    line.Number("--depth", 0, 1e4, s.bottomDepth);
    line.Number("--serial", 0, 4294967295.0, s.serial);
    // The value is stored first, then accepted only when it is 1 to 199 characters long.
    line.Option("--firmware", [&s](const std::string& value) {
        s.firmware = value;
        return !value.empty() && value.size() < 200;
    });
    line.Flag("--refuse", s.refuse);
    line.Number("--drop", 0, 1e9, s.dropEvery);
    line.Number("--retrigger", 0, 1e9, s.retriggerEvery);
    line.Flag("--bad-readback", s.badReadBack);
    line.Flag("--break-transfer", s.breakTransfer);
    line.Flag("--no-success", s.noProgrammingSucceeded);
    line.Flag("--silent-at-firmware", s.silentFromFirmwareRequest);
    line.Flag("--boot", s.bootAfterReset);
    line.Address("--boot-destination", s.bootDestination);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    // Without --int16, the unit sends float samples.
    s.floatSamples = !int16;
    CNvuSimulator sim(s);
    // The error names only the unit's address and port.
    if (!sim.Start())
        return line.CannotBind(SocketAddress(s.address, s.port).Text());
    // This blocks here, keeping sim alive, until the process is interrupted.
    CSimCommandLine::RunUntilInterrupted();
    return 0;
}
