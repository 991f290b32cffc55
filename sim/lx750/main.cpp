// zvlx750sim: the post-processing program's receiving end, on loopback. It
// decodes every datagram the post-processing output sends and prints one
// line for each (a datagram it cannot decode is printed as BAD with the
// reason).
//
//   zvlx750sim [--port=N] [--address=127.x.x.x] [--count=N] [--seconds=S]
//
// --port (default 2020) and --address (default 127.0.0.1, loopback only)
// are where it listens; it ends after --count datagrams or --seconds of
// running, whichever comes first (default: never).
#include "sim/lx750/LX750Decoder.h"
#include "sim/support/SimCommandLine.h"
#include "sim/support/SimUdpSink.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kUsage = "usage: zvlx750sim [--port=N] [--address=127.x.x.x] [--count=N] [--seconds=S]\n"
                               "Receives the post-processing output's datagrams on loopback and prints one line each:\n"
                               "  Q<digit> time tvg bottom surface window S bottom window B bytes\n"
                               "  E<digit> time n bytes first target\n"
                               "  VL time date distance bytes\n"
                               "  PR time text bytes\n"
                               "  NAV text bytes\n"
                               "  BAD reason bytes\n";

void Print(std::span<const std::uint8_t> datagram)
{
    zv::sim::SLX750Datagram d;
    std::string why;
    if (zv::sim::CLX750Decoder::Decode(datagram, d, why))
        std::printf("%s\n", zv::sim::CLX750Decoder::Describe(d).c_str());
    else
        std::printf("BAD %s bytes=%zu\n", why.c_str(), datagram.size());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    CSimCommandLine line("zvlx750sim", kUsage);
    CSimUdpSink sink("zvlx750sim");
    sink.AddOptions(line, 2020);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    if (!sink.ListenAsOptioned(1 << 22))
        return 1;
    return sink.Run([](std::size_t, std::span<const std::uint8_t> datagram) { Print(datagram); }) ? 0 : 1;
}
