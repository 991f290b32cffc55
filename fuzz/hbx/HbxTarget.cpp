// Any bytes as a datagram of the survey control program: handled by the
// exchange's command handler against a host that checks each request is one
// a datagram can make, and that one the exchange drops unread as doing
// nothing makes none. The worker reads at most the first kReceiveSize bytes
// of a datagram, and the check is of those: what lies beyond them never
// reaches the handler.
#include "outputs/HBX.h"
#include "sounder/EchoSounder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

class CCheckingHost final : public IHbxHost
{
public:
    bool recording = false;
    int requests = 0;
    void RequestPingMode(int mode, DWORD, int, double interval, int) override
    {
        ++requests;
        if ((mode != CEchoSounder::kSingleStep && mode != 2) || !std::isfinite(interval))
            std::abort();
    }
    int StoredPingMode() override { return 2; }
    bool IsRecording() override { return recording; }
    void PostRecordToggle() override { ++requests; }
    void PointNetworkOutput(std::uint32_t, std::uint16_t port) override
    {
        ++requests;
        if (port == 0)
            std::abort();
    }
    void StatusText(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CCheckingHost host;
    CEchoSounder sounder;
    CHBX::Options options;
    options.worker = false;
    CHBX exchange(host, sounder, SounderModel::QY310, options);
    const std::span<const std::uint8_t> datagram(data, size);
    exchange.HandleDatagram(datagram, SocketAddress(SocketAddress::kLoopback, 40000));
    host.recording = true;
    exchange.HandleDatagram(datagram, SocketAddress(SocketAddress::kLoopback, 40000));
    if (!CHBX::Acts(datagram.first(std::min(datagram.size(), CHBX::kReceiveSize))) && host.requests != 0)
        std::abort();
    return 0;
}
