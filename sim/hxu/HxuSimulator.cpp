/*
 * Simulates a UDP unit on one address and port, with an optional socket on the broadcast address.
 * The Loop thread owns the unit socket. It answers version queries and software blocks, records
 * connects, alarms and disconnects, and sends a ping to the program for every mode set. The
 * broadcast thread answers version queries and handles address changes. For a change, it records
 * the request under m_socketLock and stops the unit socket; Loop then sees kStopped while still
 * started and calls Move, which rebinds at the new address on the same port or resumes the old
 * socket. m_lock guards the program address, sample counts, intervals, modes and software text.
 */
#include "sim/hxu/HxuSimulator.h"
#include "sim/support/SimBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

using simbytes::Get32;
using simbytes::GetFloat;
using simbytes::Put16;
using simbytes::Put32;

constexpr int kPollMs = 100;
// The engine's power words: 256 units per doubling of power.
constexpr double kUnitsPerDb = 85.0413592;

// For a one-letter code, the second byte must be 0. So "C" matches 'C',0,0,0 but neither "CB" nor
// "CK".
bool Is(const std::uint8_t* d, std::size_t n, const char* code)
{
    return n >= 4 && d[0] == static_cast<std::uint8_t>(code[0]) &&
           d[1] == static_cast<std::uint8_t>(code[1] ? code[1] : 0) && d[2] == 0 && d[3] == 0;
}

}  // namespace

CHxuSimulator::CHxuSimulator(const Settings& settings) : m_settings(settings), m_random(settings.seed | 1u)
{
    // At most 8000 samples, which is 16,000 power bytes, go in one fragment.
    m_settings.fragmentSamples = std::clamp(m_settings.fragmentSamples, 1, 8000);
}

CHxuSimulator::~CHxuSimulator()
{
    Stop();
}

bool CHxuSimulator::Start()
{
    if (m_started.load())
        return true;
    // A unit that hears broadcasts shares its port with the other units
    // of the machine that do.
    const bool broadcasts = m_settings.broadcastPort != 0;
    // Address reuse is set only when a broadcast port is given. A failure returns false.
    if (!m_socket.Create(CSocket::Udp) || (broadcasts && !m_socket.SetReuseAddress(true)) ||
        !m_socket.Bind(SocketAddress(m_settings.address, m_settings.port)))
        return false;
    // If the broadcast socket fails, both sockets are closed before returning false.
    if (broadcasts && (!m_broadcast.Create(CSocket::Udp) || !m_broadcast.SetReuseAddress(true) ||
                       !m_broadcast.Bind(SocketAddress(SocketAddress::kBroadcast, m_settings.broadcastPort)))) {
        m_socket.Close();
        m_broadcast.Close();
        return false;
    }
    m_socket.SetSendBufferSize(8 << 20);
    // The bound port is read back, so Move rebinds to the same port even when the setting was 0.
    m_port = m_socket.LocalAddress().port;
    m_address = m_settings.address;
    m_started = true;
    m_thread = std::thread([this] { Loop(); });
    // Without a broadcast port, no broadcast thread runs, and Stop checks joinable before joining.
    if (broadcasts)
        m_broadcastThread = std::thread([this] { BroadcastLoop(); });
    return true;
}

void CHxuSimulator::Stop()
{
    // m_started is cleared first, so Loop, woken with kStopped, returns instead of calling Move.
    if (!m_started.exchange(false))
        return;
    {
        // The lock keeps this Stop from overlapping Move's swap of the socket.
        std::lock_guard<std::mutex> lock(m_socketLock);
        m_socket.Stop();
    }
    // The broadcast thread waits with no timeout, so only this Stop or an error ends it.
    m_broadcast.Stop();
    m_thread.join();
    if (m_broadcastThread.joinable())
        m_broadcastThread.join();
    m_socket.Close();
    m_broadcast.Close();
}

std::string CHxuSimulator::Description() const
{
    // The identity, followed by a space and the Ethernet text when one is set.
    return m_settings.ethernet.empty() ? m_settings.identity : m_settings.identity + " " + m_settings.ethernet;
}

int CHxuSimulator::BottomSample(double sampleInterval) const
{
    // A channel whose interval is still 0 has no bottom. With depth 30, interval 0.0002 and
    // velocity 1500, 30 / 0.15 gives sample 200.
    if (m_settings.bottomDepth <= 0.0 || sampleInterval <= 0.0)
        return -1;
    return static_cast<int>(std::lround(m_settings.bottomDepth / (sampleInterval * m_settings.soundVelocity * 0.5)));
}

std::string CHxuSimulator::GetSoftware() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_software;
}

std::uint32_t CHxuSimulator::GetSamples(int channel) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return channel >= 0 && channel < kMaxChannels ? m_samples[static_cast<std::size_t>(channel)] : 0;
}

CHxuSimulator::ModeRecord CHxuSimulator::GetModeRecord(int channel) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return channel >= 0 && channel < kMaxChannels ? m_modes[static_cast<std::size_t>(channel)] : ModeRecord{};
}

double CHxuSimulator::GetSampleInterval(int channel) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return channel >= 0 && channel < kMaxChannels ? m_interval[static_cast<std::size_t>(channel)] : 0.0;
}

void CHxuSimulator::Loop()
{
    std::vector<std::uint8_t> buffer(CSocket::kMaxUdpPayload);
    while (m_started.load()) {
        SocketAddress from;
        const int n = m_socket.ReceiveFrom(buffer.data(), buffer.size(), &from, kPollMs);
        // A stop while still started comes from an address-change request. Move rebinds or
        // resumes, and the loop goes on.
        if (n == CSocket::kStopped) {
            if (!m_started.load())
                return;
            Move();
            continue;
        }
        if (n < 4)
            continue;
        // While Silent holds, every datagram is dropped, but version queries are still counted.
        if (m_fault.load() == Fault::Silent) {
            if (Is(buffer.data(), static_cast<std::size_t>(n), "VR"))
                ++m_versionQueries;
            continue;
        }
        OnDatagram(buffer.data(), static_cast<std::size_t>(n), from);
    }
}

void CHxuSimulator::BroadcastLoop()
{
    std::vector<std::uint8_t> buffer(2048);
    for (;;) {
        SocketAddress from;
        const int n = m_broadcast.ReceiveFrom(buffer.data(), buffer.size(), &from, -1);
        if (n == CSocket::kStopped || n == CSocket::kError)
            return;
        const std::uint8_t* d = buffer.data();
        if (n < 4 || m_fault.load() == Fault::Silent)
            continue;
        // The reply goes out through the unit socket under m_socketLock, so its source is the
        // unit's own address.
        if (Is(d, static_cast<std::size_t>(n), "VR")) {
            ++m_versionQueries;
            const auto reply = EncodeVersion(Description(), m_settings.version, m_settings.fatal, m_settings.fatalText);
            std::lock_guard<std::mutex> lock(m_socketLock);
            m_socket.SendTo(reply.data(), reply.size(), from, 1000);
        } else if (Is(d, static_cast<std::size_t>(n), "IS") && n == 16 && !m_settings.ethernet.empty()) {
            // 4 the Ethernet address, last digit pair first; 12 the new
            // address, most significant byte first.
            char text[13];
            // Bytes 9 down to 4 become 12 hex digits, and snprintf ends each pair with a NUL that
            // text[12] keeps last. For example, bytes 4..9 of 56 34 12 EF CD AB give
            // "ABCDEF123456", compared with ethernet ignoring case.
            for (int pair = 0; pair < 6; ++pair)
                std::snprintf(text + 2 * pair, 3, "%02X", d[9 - pair]);
            if (strcasecmp(text, m_settings.ethernet.c_str()) != 0)
                continue;
            // The new address is read most significant byte first into host order: 127,0,0,5 gives
            // 0x7F000005.
            const std::uint32_t to = static_cast<std::uint32_t>(d[12]) << 24 | static_cast<std::uint32_t>(d[13]) << 16 |
                                     static_cast<std::uint32_t>(d[14]) << 8 | d[15];
            // The loop's thread owns the unit's socket: it is woken to move.
            std::lock_guard<std::mutex> lock(m_socketLock);
            m_movePending = true;
            m_moveTo = to;
            m_moveAsker = from;
            // A second request before Move runs replaces the first.
            m_socket.Stop();
        }
    }
}

void CHxuSimulator::Move()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    if (!m_started.load())
        return;
    if (m_movePending) {
        m_movePending = false;
        CSocket moved;
        // The socket at the new address keeps the old port. On success, the version reply goes
        // from the new address to the asker. On failure, the unit stays put, resumes the old
        // socket and sends no reply.
        if (moved.Create(CSocket::Udp) && moved.SetReuseAddress(true) && moved.Bind(SocketAddress(m_moveTo, m_port))) {
            moved.SetSendBufferSize(8 << 20);
            m_socket = std::move(moved);
            m_address = m_moveTo;
            ++m_addressChanges;
            const auto reply = EncodeVersion(Description(), m_settings.version, m_settings.fatal, m_settings.fatalText);
            m_socket.SendTo(reply.data(), reply.size(), m_moveAsker, 1000);
            return;
        }
    }
    // Clearing the stop lets Loop's next receive wait again.
    m_socket.ResetStop();
}

void CHxuSimulator::OnDatagram(const std::uint8_t* d, std::size_t n, const SocketAddress& from)
{
    if (Is(d, n, "VR")) {
        ++m_versionQueries;
        const auto reply = EncodeVersion(Description(), m_settings.version, m_settings.fatal, m_settings.fatalText);
        m_socket.SendTo(reply.data(), reply.size(), from, 1000);
    } else if (Is(d, n, "CB") && n >= 13) {
        // The block number is at offset 4 and the last flag at 8. Text runs from 12 to its first
        // zero byte or the datagram's end, and n >= 13 means at least one byte of it.
        const std::uint32_t block = Get32(d + 4);
        const bool last = Get32(d + 8) != 0;
        const auto* text = reinterpret_cast<const char*>(d + 12);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_software.append(text, strnlen(text, n - 12));
        }
        if (last)
            m_softwareComplete = true;
        Fault wrong = Fault::WrongBlock;
        // The WrongBlock fault is used up here: one reply names block + 7, and the next ones are
        // correct again.
        const bool fault = m_fault.compare_exchange_strong(wrong, Fault::None);
        const auto reply = EncodeBlockReply(fault ? block + 7 : block);
        m_socket.SendTo(reply.data(), reply.size(), from, 1000);
    } else if (Is(d, n, "C") && n == 24) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_program = from;
        m_programKnown = true;
        ++m_connects;
    } else if (Is(d, n, "CK")) {
        ++m_keepAlives;
    } else if (Is(d, n, "A") && n == 8) {
        // The alarm value is stored and nothing is sent back.
        m_alarm = static_cast<int>(Get32(d + 4));
    } else if (Is(d, n, "D")) {
        ++m_disconnects;
    } else if (Is(d, n, "MS") && n == 148) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // A mode set of 148 bytes is 4 + 4 × 36 bytes, one record per channel. A record whose
            // float at 0 is zero turns its channel off, with 0 samples. Otherwise the 32-bit count
            // at 24 applies, with the interval at 20.
            for (std::size_t c = 0; c < kMaxChannels; ++c) {
                const std::uint8_t* r = d + 4 + c * 36;
                m_samples[c] = GetFloat(r) != 0.0f ? Get32(r + 24) : 0;
                m_interval[c] = GetFloat(r + 20);
                m_modes[c] = {GetFloat(r), GetFloat(r + 4), GetFloat(r + 8), GetFloat(r + 20), Get32(r + 24), r[29]};
            }
        }
        ++m_modeSets;
        // Each mode set sends one ping at once, after m_lock has been released.
        SendPing();
    }
}

std::vector<std::uint8_t> CHxuSimulator::EncodeVersion(const std::string& identity, const std::string& version,
                                                       bool fatal, const std::string& error)
{
    // The reply holds 'V' as a 32-bit word at 0, the identity from 12 (at most 255 bytes), the
    // version from 268 (at most 7), the fatal flag at 276 and the error text from 280 plus a zero.
    // An error "x" gives 282 bytes.
    std::vector<std::uint8_t> b(280 + error.size() + 1, 0);
    Put32(b, 0, 'V');
    std::memcpy(b.data() + 12, identity.data(), std::min<std::size_t>(identity.size(), 255));
    std::memcpy(b.data() + 268, version.data(), std::min<std::size_t>(version.size(), 7));
    Put32(b, 276, fatal ? 1 : 0);
    std::memcpy(b.data() + 280, error.data(), error.size());
    return b;
}

std::vector<std::uint8_t> CHxuSimulator::EncodeBlockReply(std::uint32_t block)
{
    std::vector<std::uint8_t> b(8, 0);
    b[0] = 'C';
    b[1] = 'R';
    Put32(b, 4, block);
    return b;
}

std::vector<std::uint8_t> CHxuSimulator::EncodeFragment(int channel, std::uint32_t first,
                                                        const std::vector<std::int16_t>& power,
                                                        std::uint16_t thermistor,
                                                        const std::array<std::uint16_t, 3>& motion, std::uint8_t status,
                                                        int adCount)
{
    // With an AD count, a diagnostics block of four words per AD follows.
    const std::size_t diagnostics = adCount > 0 ? 4 + static_cast<std::size_t>(adCount) * 16 : 0;
    // With 1000 samples and one AD: 32 + 2000 + 20 = 2052 bytes.
    std::vector<std::uint8_t> b(32 + power.size() * 2 + diagnostics, 0);
    b[0] = 'P';
    b[1] = static_cast<std::uint8_t>('0' + channel);
    Put32(b, 8, first);
    Put16(b, 16, thermistor);
    Put16(b, 18, motion[0]);
    Put16(b, 20, motion[1]);
    Put16(b, 22, motion[2]);
    b[24] = status;
    // Byte 27 tells whether the diagnostics block follows.
    b[27] = adCount > 0 ? 1 : 0;
    Put32(b, 28, static_cast<std::uint32_t>(power.size()));
    for (std::size_t i = 0; i < power.size(); ++i)
        Put16(b, 32 + 2 * i, static_cast<std::uint16_t>(power[i]));
    if (adCount > 0) {
        const std::size_t at = 32 + power.size() * 2;
        Put32(b, at, static_cast<std::uint32_t>(adCount));
        // The diagnostics words count up from 0x100: one AD gives 0x100 to 0x103.
        for (int k = 0; k < adCount * 4; ++k)
            Put32(b, at + 4 + 4 * static_cast<std::size_t>(k), 0x100u + static_cast<std::uint32_t>(k));
    }
    return b;
}

std::vector<std::uint8_t> CHxuSimulator::EncodeRawBlock(int channel, std::uint32_t blockId, int stride,
                                                        const std::vector<std::int16_t>& words)
{
    std::vector<std::uint8_t> b(16 + words.size() * 2, 0);
    b[0] = 'A';
    b[1] = 'D';
    b[2] = static_cast<std::uint8_t>('0' + channel);
    Put32(b, 4, blockId);
    Put32(b, 8, static_cast<std::uint32_t>(stride));
    // The count at 12 is words divided by stride, so 30 words with stride 3 gives 10.
    Put32(b, 12, static_cast<std::uint32_t>(stride > 0 ? words.size() / static_cast<std::size_t>(stride) : 0));
    for (std::size_t i = 0; i < words.size(); ++i)
        Put16(b, 16 + 2 * i, static_cast<std::uint16_t>(words[i]));
    return b;
}

std::vector<std::uint8_t> CHxuSimulator::EncodeText(char code, const std::string& text)
{
    // The text datagram is the code byte, three zeros, the text and a closing zero.
    std::vector<std::uint8_t> b(4 + text.size() + 1, 0);
    b[0] = static_cast<std::uint8_t>(code);
    std::memcpy(b.data() + 4, text.data(), text.size());
    return b;
}

std::vector<std::vector<std::uint8_t>> CHxuSimulator::EncodePing(int channel, std::uint32_t samples,
                                                                 double sampleInterval)
{
    std::vector<std::vector<std::uint8_t>> out;
    const int bottom = BottomSample(sampleInterval);
    // The status is read once, so every fragment of the ping carries the same value.
    const std::uint8_t status = m_status.load();
    // With 2500 samples and 1000 per fragment, the fragments start at 0, 1000 and 2000 and hold
    // 1000, 1000 and 500.
    for (std::uint32_t first = 0; first < samples; first += static_cast<std::uint32_t>(m_settings.fragmentSamples)) {
        const std::uint32_t n =
            std::min<std::uint32_t>(samples - first, static_cast<std::uint32_t>(m_settings.fragmentSamples));
        std::vector<std::int16_t> power(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            m_random = m_random * 1664525u + 1013904223u;
            // The noise is noiseDb plus 0 to 3 dB. The bottom drops 1 dB per sample and never goes
            // below the noise.
            double db = m_settings.noiseDb + 3.0 * static_cast<double>(m_random >> 8) / 16777216.0;
            const int at = static_cast<int>(first + k);
            // A sharp bottom that fades into the ground.
            if (bottom >= 0 && at >= bottom)
                db = std::max(db, m_settings.bottomDb - 1.0 * (at - bottom));
            // kUnitsPerDb is 256 / (10 log10 2), that is 256 / 3.0103, so 60 dB becomes
            // lround(5102.48), or 5102.
            power[k] = static_cast<std::int16_t>(std::lround(db * kUnitsPerDb));
        }
        out.push_back(EncodeFragment(channel, first, power, m_settings.thermistor, m_settings.motion, status,
                                     first == 0 ? 1 : 0));
    }
    return out;
}

bool CHxuSimulator::SendToProgram(const std::vector<std::uint8_t>& datagram)
{
    SocketAddress to;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_programKnown)
            return false;
        to = m_program;
    }
    if (m_socket.SendTo(datagram.data(), datagram.size(), to, 1000) != static_cast<int>(datagram.size()))
        return false;
    // m_sent counts only datagrams that were sent in full to a known program.
    ++m_sent;
    return true;
}

void CHxuSimulator::SendPing()
{
    Fault fault = m_fault.load();
    // SilentPings sends nothing and leaves m_pings alone.
    if (fault == Fault::SilentPings)
        return;
    // One-shot faults are cleared only if still set. Any other value counts as None here, which
    // leaves WrongBlock for the next software block.
    if (fault == Fault::StrayFragment || fault == Fault::OverlongData || fault == Fault::Gap || fault == Fault::Fatal)
        m_fault.compare_exchange_strong(fault, Fault::None);
    else
        fault = Fault::None;
    // Fatal sends one 'E' text in place of the ping, and m_pings is not counted.
    if (fault == Fault::Fatal) {
        SendToProgram(EncodeText('E', m_settings.fatalText));
        return;
    }
    bool any = false;
    for (int c = 0; c < kMaxChannels; ++c) {
        const std::uint32_t samples = GetSamples(c);
        // A channel turned off by its mode record, or never set, has 0 samples and sends nothing.
        if (samples == 0)
            continue;
        auto ping = EncodePing(c, samples, GetSampleInterval(c));
        if (fault == Fault::StrayFragment && !any)
            SendToProgram(
                EncodeFragment(c, samples + 100, std::vector<std::int16_t>(10, -9000), 0, m_settings.motion, 0));
        if (fault == Fault::OverlongData && !any && !ping.empty())
            Put32(ping[0], 28, Get32(ping[0].data() + 28) + 50);
        if (fault == Fault::Gap && ping.size() > 2)
            ping.erase(ping.begin() + 1);
        for (const auto& d : ping)
            SendToProgram(d);
        // The raw block's id is the ping count before this ping: 30 words of c + 1 with stride 3.
        SendToProgram(EncodeRawBlock(c, static_cast<std::uint32_t>(m_pings.load()), 3,
                                     std::vector<std::int16_t>(30, static_cast<std::int16_t>(c + 1))));
        any = true;
    }
    // The count rises even when no channel was active and nothing was sent.
    ++m_pings;
}
