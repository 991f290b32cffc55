// Datagrams to the network input port, separated by NUL bytes: sound
// velocity profiles whole or in parts, and telegrams for the decoder with
// the network's source codes; the first bytes choose the decoder's
// settings. Each is handed over as the port's reader hands it: cut to the
// receive buffer, with its sender's address (three senders in turn, so
// that their profile allowances and a cast gathered across them are
// reached). An empty datagram, which the port's reader never hands on,
// stands for a quiet minute, so that the senders' casts without end mark
// end; the input ends with one. A profile that is taken is stored as an
// .asvp file and read back, as the environment reads it.
#include "fuzz/support/FuzzEnvironment.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzNmeaHost.h"
#include "fuzz/support/MemoryFile.h"

#include "outputs/QYNetPort.h"
#include "platform/FileTime.h"
#include "platform/Socket.h"
#include "sensors/NmeaDecoder.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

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
    // The clock of the profile bounds and of the senders' quiet: a second
    // a datagram.
    CSvpProfileQueue::Clock::time_point now{};
    CQYNetPort port({.telegrams = telegrams, .profiles = profiles}, [&] { return now; });
    const std::uint64_t start = CFileTime::Now();
    std::uint64_t received = start;
    for (std::uint32_t datagram = 0; !in.Empty(); received += 1'000'000, ++datagram) {
        const std::string_view text = in.Until('\0');
        if (text.empty()) {
            now += std::chrono::minutes(1);
            port.FinishQuietCasts();
            continue;
        }
        now += std::chrono::seconds(1);
        port.OnDatagram(std::string(text.substr(0, CQYNetPort::kReceiveBuffer)), received,
                        SocketAddress::kLoopback + datagram % 3);
    }
    now += std::chrono::minutes(1);
    port.FinishQuietCasts();
    host.QueryHistory(start, received);
    return 0;
}
