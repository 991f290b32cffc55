/*
 * Simulates the GEO unit with three sockets and three threads. A TCP listener answers BEGIN. The
 * unit's datagram socket shares the TCP address and port; it learns the program's address from
 * STARE and each channel's sample count from set-ups, and counts acknowledgements. A trigger
 * socket turns each valid trigger into a ping that goes to the learnt address. The program address
 * and sample counts sit under m_lock, while the counters, the fault and the bottom depth are
 * atomics. Start must succeed before any thread runs, and Stop wakes and joins all three threads
 * before it closes the sockets.
 */
#include "sim/geo/GeoSimulator.h"
#include "sim/support/SimBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using simbytes::Get16;
using simbytes::Get32;
using simbytes::Put16;
using simbytes::Put32;

// Both kinds of header are 128 bytes long. A text header copies at most 128 - 34 - 1 = 93 bytes of
// text from offset 34, so its last byte stays zero.
constexpr int kHeaderSize = 128;
// Every loop's receive or accept gives up after 100 ms, so the loop comes back to check m_started.
constexpr int kPollMs = 100;

}  // namespace

// The seed is forced odd, so seeds 0 and 1 give the same noise stream.
CGeoSimulator::CGeoSimulator(const Settings& settings)
    : m_settings(settings), m_random(settings.seed | 1u), m_bottomDepth(settings.bottomDepth)
{
    // Clamping to 1..4 keeps EncodePing inside m_samples.
    m_settings.channels = std::clamp(m_settings.channels, 1, kMaxChannels);
    // Rounding down to whole floats: 8002 becomes 8000, and 3 becomes 0 and is then raised to 4.
    m_settings.datagramBytes = std::max(4, m_settings.datagramBytes / 4 * 4);
    // Every channel starts from the same count, clamped to 1..65535, which is the range a set-up
    // may later set.
    m_samples.fill(std::clamp(m_settings.samples, 1, 65535));
}

CGeoSimulator::~CGeoSimulator()
{
    // Stop does nothing when the simulator was never started.
    Stop();
}

bool CGeoSimulator::Start()
{
    // A second Start while running returns true and binds nothing.
    if (m_started.load())
        return true;
    const SocketAddress unit(m_settings.address, m_settings.port);
    // Any failing step returns false before m_started is set or any thread exists.
    if (!m_tcp.Create(CSocket::Tcp) || !m_tcp.SetReuseAddress(true) || !m_tcp.Bind(unit) || !m_tcp.Listen())
        return false;
    if (!m_unit.Create(CSocket::Udp) || !m_unit.Bind(unit))
        return false;
    // 8 << 20 is 8 MiB. All datagrams of a ping go out back to back with no pause.
    m_unit.SetSendBufferSize(8 << 20);
    // The trigger socket binds address 0 on triggerPort, so it takes triggers sent to any local
    // address.
    if (!m_trigger.Create(CSocket::Udp) || !m_trigger.SetReuseAddress(true) ||
        !m_trigger.Bind(SocketAddress(0, m_settings.triggerPort)))
        return false;
    // m_started is set before the threads start, because each loop ends as soon as it reads false.
    m_started = true;
    m_tcpThread = std::thread([this] { TcpLoop(); });
    m_unitThread = std::thread([this] { UnitLoop(); });
    m_triggerThread = std::thread([this] { TriggerLoop(); });
    return true;
}

void CGeoSimulator::Stop()
{
    // exchange lets only the first of two concurrent Stop calls go on.
    if (!m_started.exchange(false))
        return;
    // Stopping the sockets wakes each blocked accept or receive with kStopped, so the joins end.
    // The sockets are closed only after the joins, once no thread uses them.
    m_tcp.Stop();
    m_unit.Stop();
    m_trigger.Stop();
    m_tcpThread.join();
    m_unitThread.join();
    m_triggerThread.join();
    m_tcp.Close();
    m_unit.Close();
    m_trigger.Close();
}

int CGeoSimulator::BottomSample() const
{
    const double depth = m_bottomDepth.load();
    if (depth <= 0.0)
        return -1;
    // Depth is halved for the round trip. With the defaults, 30 / (0.0001 × 1500 × 0.5) = 30 /
    // 0.075 gives sample 400.
    return static_cast<int>(std::lround(depth / (m_settings.sampleInterval * m_settings.soundVelocity * 0.5)));
}

int CGeoSimulator::GetChannelSamples(int channel) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A channel outside 0..3 reads as 0 samples.
    return channel >= 0 && channel < kMaxChannels ? m_samples[static_cast<std::size_t>(channel)] : 0;
}

void CGeoSimulator::TcpLoop()
{
    while (m_started.load()) {
        CSocket connection;
        const int r = m_tcp.Accept(connection, nullptr, kPollMs);
        if (r == CSocket::kStopped)
            return;
        // A timeout or a failed accept simply polls again.
        if (r != 0)
            continue;
        char begin[8] = {};
        // The request must be exactly the 8 bytes BEGIN plus three zeros, received within 1 s.
        // Anything else gets no answer, and beginAnswer is sent at most once per connection.
        if (connection.Receive(begin, sizeof begin, 1000) == 8 && std::memcmp(begin, "BEGIN\0\0\0", 8) == 0) {
            ++m_begins;
            connection.Send(m_settings.beginAnswer.data(), m_settings.beginAnswer.size(), 1000);
        }
    }
}

void CGeoSimulator::UnitLoop()
{
    std::vector<std::uint8_t> buffer(CSocket::kMaxUdpPayload);
    while (m_started.load()) {
        SocketAddress from;
        const int n = m_unit.ReceiveFrom(buffer.data(), buffer.size(), &from, kPollMs);
        if (n == CSocket::kStopped)
            return;
        if (n <= 0)
            continue;
        const std::uint8_t* d = buffer.data();
        // Only a STARE of exactly 72 bytes counts. A later STARE replaces the address, and until
        // the first one, SendToProgram drops every datagram.
        if (n == 72 && std::memcmp(d, "STARE\0\0\0", 8) == 0) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_program = from;
            m_programKnown = true;
            ++m_starts;
        } else if (n == 64) {
            // Channel set-up: 0 channel, 2 setting, 8 setting (32-bit).
            const std::uint32_t channel = Get16(d);
            // The bytes at 2..7 are not read. A set-up for channel 4 or higher, or with a setting
            // of 0 or above 65535, is dropped and not counted. For example, channel 1 with setting
            // 1000 makes channel 1 send 4000 data bytes per ping.
            const std::uint32_t setting = Get32(d + 8);
            if (channel < kMaxChannels && setting > 0 && setting <= 65535) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_samples[channel] = static_cast<int>(setting);
                ++m_setups;
            }
        } else if (n == 8 && d[0] == 0x01) {
            // Only the length and the first byte are checked for an acknowledgement.
            ++m_acks;
        }
    }
}

void CGeoSimulator::TriggerLoop()
{
    char datagram[16];
    while (m_started.load()) {
        const int n = m_trigger.ReceiveFrom(datagram, sizeof datagram, nullptr, kPollMs);
        if (n == CSocket::kStopped)
            return;
        // A trigger is exactly 4 bytes: 'T', then 'I' or 'E'. The last two bytes are not checked.
        if (n != 4 || datagram[0] != 'T' || (datagram[1] != 'I' && datagram[1] != 'E'))
            continue;
        // Triggers are counted even while Silent holds. SendPing runs on this thread, so the next
        // trigger is read only once this ping has been sent.
        ++m_triggers;
        SendPing();
    }
}

std::vector<std::uint8_t> CGeoSimulator::EncodeHeader(int channel, std::int32_t sequence, int samples)
{
    std::vector<std::uint8_t> h(kHeaderSize, 0);
    Put16(h, 4, 0xBABE);
    // Word 10 is 111 for channels 0 and 1 and 112 for channels 2 and 3. Word 44 is channel % 2.
    // For channel 3 with 2000 samples: 112 at 10, 8000 at 24, 2000 at 40 and 1 at 44.
    Put16(h, 10, channel < 2 ? 111 : 112);
    Put16(h, 12, 2);
    Put32(h, 24, static_cast<std::uint32_t>(samples) * 4u);
    Put32(h, 32, static_cast<std::uint32_t>(sequence));
    Put16(h, 40, static_cast<std::uint32_t>(samples));
    Put16(h, 44, static_cast<std::uint32_t>(channel % 2));
    return h;
}

std::vector<std::uint8_t> CGeoSimulator::EncodeTextHeader(const std::string& text)
{
    std::vector<std::uint8_t> h(kHeaderSize, 0);
    Put16(h, 4, 0xBABE);
    Put16(h, 10, 111);
    // A text header differs from a channel header by 1 instead of 2 at offset 12 and by carrying
    // no sizes.
    Put16(h, 12, 1);
    const std::size_t n = std::min<std::size_t>(text.size(), kHeaderSize - 34 - 1);
    std::memcpy(h.data() + 34, text.data(), n);
    return h;
}

std::vector<std::vector<std::uint8_t>> CGeoSimulator::EncodePing(std::int32_t sequence)
{
    std::vector<std::vector<std::uint8_t>> out;
    // The bottom is taken once per ping, so all its channels share it.
    const int bottom = BottomSample();
    for (int c = 0; c < m_settings.channels; ++c) {
        // The count is read per channel, so a set-up that arrives mid-ping changes only the
        // channels not yet encoded.
        const int samples = GetChannelSamples(c);
        out.push_back(EncodeHeader(c, sequence, samples));
        std::vector<std::uint8_t> data(static_cast<std::size_t>(samples) * 4);
        for (int k = 0; k < samples; ++k) {
            m_random = m_random * 1664525u + 1013904223u;
            // The state advances mod 2^32. Its top 24 bits divided by 2^24 fall in [0,1), so the
            // noise lies between 0.5 and 1.5 × noisePower, which is 10 to 30 by default.
            const float noise = m_settings.noisePower * (0.5f + static_cast<float>(m_random >> 8) / 16777216.0f);
            // A bottom of a few samples that fades below it.
            float v = noise;
            if (bottom >= 0 && k >= bottom)
                v += m_settings.bottomPower * std::pow(0.8f, static_cast<float>(k - bottom));
            std::memcpy(data.data() + static_cast<std::size_t>(k) * 4, &v, 4);
        }
        // Each channel's data is split into datagramBytes chunks that follow its header. For
        // example, 8000 bytes with chunks of 3000 go as 3000, 3000 and 2000.
        for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(m_settings.datagramBytes)) {
            const std::size_t n =
                std::min<std::size_t>(data.size() - at, static_cast<std::size_t>(m_settings.datagramBytes));
            out.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                             data.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
    }
    return out;
}

bool CGeoSimulator::SendToProgram(const std::vector<std::uint8_t>& datagram)
{
    SocketAddress to;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_programKnown)
            return false;
        to = m_program;
    }
    // The address is copied under the lock and sent outside it. The send counts as done only when
    // every byte went.
    return m_unit.SendTo(datagram.data(), datagram.size(), to, 1000) == static_cast<int>(datagram.size());
}

CGeoSimulator::Fault CGeoSimulator::TakeFault()
{
    Fault fault = m_fault.load();
    // None and Silent are returned unchanged. A one-shot fault is swapped for None; if that fails,
    // the loop reloads and retries, so a fault set meanwhile is returned instead. OverlongData is
    // returned once, then None.
    while (fault != Fault::None && fault != Fault::Silent && !m_fault.compare_exchange_weak(fault, Fault::None)) {
    }
    return fault;
}

void CGeoSimulator::SendPing()
{
    // Under Silent, the sequence does not advance.
    if (m_fault.load() == Fault::Silent)
        return;
    // Silent set in the hook still uses up this sequence number, though nothing is sent and
    // m_pings stays.
    const std::int32_t sequence = m_sequence.fetch_add(1);
    std::vector<std::vector<std::uint8_t>> ping = EncodePing(sequence);
    if (m_settings.whileMakingAPing)
        m_settings.whileMakingAPing();
    // Taken once the ping is made: a fault set meanwhile is this ping's.
    const Fault fault = TakeFault();
    if (fault == Fault::Silent)
        return;
    // The first channel's header then announces sequence + 1000, while its data follows as usual.
    if (fault == Fault::ForeignSequence && ping.size() > 1)
        Put32(ping[0], 32, static_cast<std::uint32_t>(sequence + 1000));
    // The first data datagram grows by 400 zero bytes beyond the size its header announced.
    if (fault == Fault::OverlongData && ping.size() > 1)
        ping[1].resize(ping[1].size() + 400, 0);
    if (fault == Fault::WrongChannel && !ping.empty())
        Put16(ping[0], 10, 113);
    // Send results are ignored, so m_pings counts pings even when no program is known.
    for (const auto& d : ping)
        SendToProgram(d);
    ++m_pings;
    // The text header follows the ping's datagrams: with textEvery 5, it goes after pings 5, 10
    // and so on.
    if (m_settings.textEvery > 0 && m_pings.load() % static_cast<std::uint64_t>(m_settings.textEvery) == 0)
        SendToProgram(EncodeTextHeader(m_settings.text));
}
