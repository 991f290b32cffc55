// zvrawsink: the acquisition program's receiving end of the raw-data
// stream, on loopback. It decodes every datagram and prints one line for
// each; with --compare it also holds each RAW0 against the recording's
// sample datagrams of the same channel, in order (from the start again once
// it is through, as a looping replay does), and says whether its samples are
// equal.
//
//   zvrawsink [--port=N] [--address=127.x.x.x] [--count=N] [--seconds=S] [--compare=FILE.raw]
//
// --port (default 4711) and --address (default 127.0.0.1, loopback only)
// are where it listens; it ends after --count datagrams or --seconds of
// running, whichever comes first (default: never), and prints a summary.
#include "sim/rawsink/RawStreamDecoder.h"
#include "sim/support/SimCommandLine.h"
#include "sim/support/SimUdpSink.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zvrawsink [--port=N] [--address=127.x.x.x] [--count=N] [--seconds=S] [--compare=FILE.raw]\n"
    "Receives the raw-data output's datagrams on loopback and prints one line each\n"
    "(CON0, RAW0, NME0, TAG0, SVP0, DEP0, or BAD with the reason); with --compare a RAW0\n"
    "line ends with 'equal' or 'differs' against the file's next sample datagram of its channel.\n";

// What was received, and how it compared with the recording.
struct STally
{
    // The recording's sample datagrams, per channel in file order.
    std::map<std::uint16_t, std::vector<std::vector<std::int16_t>>> recorded;
    std::map<std::uint16_t, std::size_t> next;
    bool comparing = false;
    std::map<std::string, long long> counts;
    long long equal = 0, differ = 0, bad = 0;

    bool ReadRecording(const std::string& path)
    {
        std::vector<zv::sim::SRawDatagram> file;
        std::string why;
        if (!zv::sim::CRawStreamDecoder::ReadFile(path, file, why)) {
            std::fprintf(stderr, "zvrawsink: %s: %s\n", path.c_str(), why.c_str());
            return false;
        }
        for (auto& d : file)
            if (d.type == "RAW0")
                recorded[d.channel].push_back(std::move(d.power));
        comparing = true;
        return true;
    }

    // " equal" or " differs": the samples against the recording's next of
    // the channel.
    std::string Compare(const zv::sim::SRawDatagram& d)
    {
        // A replay that loops starts the recording over.
        const auto& list = recorded[d.channel];
        std::size_t& at = next[d.channel];
        if (at >= list.size())
            at = 0;
        const bool same = at < list.size() && list[at] == d.power;
        ++at;
        ++(same ? equal : differ);
        return same ? " equal" : " differs";
    }

    void Take(std::span<const std::uint8_t> datagram)
    {
        zv::sim::SRawDatagram d;
        std::string why;
        if (!zv::sim::CRawStreamDecoder::Decode(datagram, d, why)) {
            ++bad;
            std::printf("BAD %s bytes=%zu\n", why.c_str(), datagram.size());
            std::fflush(stdout);
            return;
        }
        ++counts[d.type];
        std::string line = zv::sim::CRawStreamDecoder::Describe(d);
        if (comparing && d.type == "RAW0")
            line += Compare(d);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    void PrintSummary() const
    {
        std::printf("summary:");
        for (const auto& [type, n] : counts)
            std::printf(" %s=%lld", type.c_str(), n);
        std::printf(" BAD=%lld", bad);
        if (comparing)
            std::printf(" equal=%lld differs=%lld", equal, differ);
        std::printf("\n");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::string compare;
    CSimCommandLine line("zvrawsink", kUsage);
    CSimUdpSink sink("zvrawsink");
    sink.AddOptions(line, 4711);
    line.Text("--compare", compare);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    STally tally;
    if (!compare.empty() && !tally.ReadRecording(compare))
        return 1;
    if (!sink.ListenAsOptioned(1 << 24))
        return 1;
    if (!sink.Run([&tally](std::size_t, std::span<const std::uint8_t> datagram) { tally.Take(datagram); }))
        return 1;
    tally.PrintSummary();
    return 0;
}
