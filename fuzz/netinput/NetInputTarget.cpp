// Datagrams to the network input port, separated by NUL bytes: sound
// velocity profiles whole or in parts, and telegrams for the decoder with
// the network's source codes; the first bytes choose the decoder's
// settings. Each is handed over as the port's reader hands it: cut to the
// receive buffer, with its sender's address (three senders in turn, so
// that their profile allowances and a cast gathered across them are
// reached). A profile that is taken is stored as an .asvp file and read
// back, as the environment reads it.
#include "fuzz/support/FuzzEnvironment.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzNmeaHost.h"
#include "fuzz/support/MemoryFile.h"

#include "outputs/QYNetPort.h"
#include "platform/FileTime.h"
#include "platform/Socket.h"
#include "sensors/NmeaDecoder.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzEnvironment::Get().ForgetMessageBoxes();
    CFuzzInput in(data, size);
    CFuzzNmeaHost host(in);
    CNmeaDecoder decoder(&host);
    struct CAsvpStore final : ISvpProfileImport
    {
        bool StoreAndAnnounce(const CSvpProfile& profile) override
        {
            const CMemoryFile file("");
            CSvpProfile stored;
            return profile.WriteAsvp(file.Path()) > 0 && stored.ParseDatagram(file.Path(), CSvpProfile::FormatAsvp) > 0;
        }
    } store;
    const TFixedLink<INmeaTelegrams> telegrams(decoder);
    const TFixedLink<ISvpProfileImport> profiles(store);
    CQYNetPort port({.telegrams = telegrams, .profiles = profiles});
    const std::uint64_t start = CFileTime::Now();
    std::uint64_t received = start;
    for (std::uint32_t datagram = 0; !in.Empty(); received += 1'000'000, ++datagram)
        port.OnDatagram(std::string(in.Until('\0').substr(0, CQYNetPort::kReceiveBuffer)), received,
                        SocketAddress::kLoopback + datagram % 3);
    host.QueryHistory(start, received);
    return 0;
}
