/*
 * Simulates a QY42 unit that answers the program's telegrams and sends it synthetic pings. A
 * receive thread takes datagrams either from a UDP socket (Start, Run) or from an in-process inbox
 * filled by Deliver (StartInProcess, RunInProcess), and passes each one of at least 8 bytes to
 * Handle. Handle checks the length word, logs the code, remembers the sender of command telegrams
 * as the program's address, and then answers, records a setting or runs Ping. Every outgoing
 * datagram goes through Send or Transmit, which use the in-process function when one is set and
 * the socket otherwise. m_lock guards the recorded codes, times, settings and program address, and
 * m_inboxLock guards the inbox and the stop flag.
 */
#include "sim/qy42/QY42Simulator.h"

#include "platform/FileTime.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <span>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Length, then the four code bytes.
Bytes Head(std::size_t length, const char (&code)[5])
{
    // The buffer starts zero-filled, so unwritten fields read 0 and a text copied without its
    // terminator still ends in NUL. The first word is the whole size, which is what Handle
    // requires of incoming telegrams; Head(16, "TSS#") gives 16 bytes whose first word is 16.
    Bytes b(length, 0);
    CByteWriter w(b);
    w.U32(0, static_cast<std::uint32_t>(length));
    // Only four characters are copied. A two-letter code is written as {'V','A',0,0,0}, which pads
    // it with NULs.
    w.Bytes(4, code, 4);
    return b;
}

}  // namespace

// The bottom depth is copied into an atomic so that SetBottomDepth can move it while the receive
// thread is making a ping.
CQY42Simulator::CQY42Simulator(const Settings& settings) : m_settings(settings), m_bottomDepth(settings.bottomDepth)
{
    if (m_settings.samplesPerDatagram < 1)
        m_settings.samplesPerDatagram = 1;
    // 32 header bytes + 247 pairs × 8 bytes = 2008 bytes, the largest sample datagram this allows.
    if (m_settings.samplesPerDatagram > 247)  // the program reads at most 2008 bytes
        m_settings.samplesPerDatagram = 247;
}

CQY42Simulator::~CQY42Simulator()
{
    Stop();
}

bool CQY42Simulator::Start()
{
    // When either step fails, no thread is started and the caller gets false.
    if (!m_socket.Create(CSocket::Udp) || !m_socket.Bind(SocketAddress(m_settings.address, m_settings.port)))
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CQY42Simulator::Stop()
{
    // Run returns only when ReceiveFrom reports kStopped or kError, so the socket is stopped
    // before the join.
    m_socket.Stop();
    {
        // m_stopped is set under the inbox lock so that RunInProcess's wait predicate cannot miss
        // it between its check and its sleep.
        std::lock_guard<std::mutex> lock(m_inboxLock);
        m_stopped = true;
    }
    m_inboxReady.notify_all();
    // A second Stop, or a Stop without a Start, finds no joinable thread and skips the join.
    if (m_thread.joinable())
        m_thread.join();
    // The socket is closed only after the thread has ended, so Run never receives on a closed
    // socket.
    m_socket.Close();
}

void CQY42Simulator::StartInProcess(ToProgram toProgram)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The function is replaced under m_lock because Transmit copies it under that lock from
        // the unit's thread.
        m_toProgram = std::move(toProgram);
    }
    // Only the first call starts a thread; later calls only change where datagrams go. If Start
    // already started the socket thread, no in-process thread starts at all.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { RunInProcess(); });
}

void CQY42Simulator::Deliver(const std::uint8_t* data, std::size_t size, const SocketAddress& from)
{
    {
        std::lock_guard<std::mutex> lock(m_inboxLock);
        // The bytes are copied, so the caller may reuse its buffer as soon as Deliver returns.
        // Datagrams are queued first in, first out.
        m_inbox.push_back({Bytes(data, data + size), from});
    }
    m_inboxReady.notify_all();
}

void CQY42Simulator::RunInProcess()
{
    for (;;) {
        Received r;
        {
            std::unique_lock<std::mutex> lock(m_inboxLock);
            // The stop flag is checked before the inbox, so datagrams still queued at Stop are
            // discarded.
            m_inboxReady.wait(lock, [this] { return m_stopped || !m_inbox.empty(); });
            if (m_stopped)
                return;
            r = std::move(m_inbox.front());
            m_inbox.pop_front();
        }
        // Handle runs outside the inbox lock, so Deliver is never blocked while a ping is being
        // made. As in Run, datagrams shorter than 8 bytes, and all datagrams while silent, are
        // taken and ignored.
        if (r.datagram.size() >= 8 && !m_silent.load())
            Handle(r.datagram.data(), r.datagram.size(), r.from);
    }
}

bool CQY42Simulator::Transmit(const Bytes& d, const SocketAddress& to)
{
    ToProgram toProgram;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The function is copied and then called outside m_lock, so the callee may call the
        // getters, which take that lock.
        toProgram = m_toProgram;
    }
    if (toProgram) {
        toProgram(d);
        return true;
    }
    // This counts as sent only when the socket accepts the whole datagram.
    return m_socket.SendTo(d.data(), d.size(), to, 1000) == static_cast<int>(d.size());
}

// Unlike Send, this ignores silence. It fails while the program's port is 0.
bool CQY42Simulator::SendToProgram(const Bytes& datagram)
{
    const SocketAddress program = GetProgramAddress();
    if (program.port == 0 || !Transmit(datagram, program))
        return false;
    ++m_sent;
    return true;
}

Bytes CQY42Simulator::MakeInfo(std::uint32_t type, std::uint32_t number, const std::string& text)
{
    // 0 length  4 "INFO"  8 type  12 number  16 text, NUL
    Bytes b = Head(16 + text.size() + 1, "INFO");
    CByteWriter w(b);
    w.U32(8, type);
    w.U32(12, number);
    w.Bytes(16, text.data(), text.size());
    return b;
}

Bytes CQY42Simulator::MakeVersionAnswer(bool refuse, const std::string& version)
{
    return MakeVersionAnswer(refuse, version, Addresses{});
}

Bytes CQY42Simulator::MakeVersionAnswer(bool refuse, const std::string& version, const Addresses& a)
{
    // 0 length  4 "VA\0\0"  16 status (bit 1: refused)  20 the unit's IPv4
    // address (network order)  24 its Ethernet address  30 its UDP port
    // 32 the program's IPv4 address  36 its Ethernet address  42 its UDP
    // port  44 version text, NUL
    Bytes b = Head(44 + version.size() + 1, {'V', 'A', 0, 0, 0});
    CByteWriter w(b);
    w.U32(16, refuse ? 0x02 : 0x00);
    // The address is written most significant byte first, whatever the writer's own byte order, so
    // 0x7F000002 becomes bytes 127, 0, 0, 2.
    const auto ip = [&w](std::size_t at, std::uint32_t address) {
        for (std::size_t k = 0; k < 4; ++k)
            w.U8(at + k, static_cast<std::uint8_t>(address >> (24 - 8 * k)));
    };
    ip(20, a.localAddress);
    w.Bytes(24, a.localEthernet.data(), 6);
    w.U16(30, a.localPort);
    ip(32, a.remoteAddress);
    w.Bytes(36, a.remoteEthernet.data(), 6);
    w.U16(42, a.remotePort);
    w.Bytes(44, version.data(), version.size());
    return b;
}

Bytes CQY42Simulator::MakeStatusAnswer(const std::string& boardType, std::int32_t boardId,
                                       const std::array<float, 11>& values)
{
    // 0 length  4 "DCSA"  8 board type, NUL-terminated in 8 bytes  16 board
    // position, slot and rack id  20 eleven floats: high voltage, input 12 V,
    // digital 10, 5, 3.3, 2.5 and 1.5 V, analogue 6 V, transmitter, receiver
    // and high-voltage temperature
    Bytes b = Head(64, "DCSA");
    CByteWriter w(b);
    // At most seven characters are copied, so byte 15 stays NUL. The eleven floats fill bytes 20
    // to 63, exactly the 64-byte telegram.
    w.Bytes(8, boardType.data(), std::min<std::size_t>(boardType.size(), 7));
    w.I32(16, boardId);
    for (std::size_t i = 0; i < values.size(); ++i)
        w.F32(20 + 4 * i, values[i]);
    return b;
}

Bytes CQY42Simulator::MakeTriggerStatus()
{
    // This is only the header; every field after the code is zero.
    return Head(16, "TSS#");
}

Bytes CQY42Simulator::MakeAuxiliaryInput(std::uint32_t sampleNumber, std::uint8_t flags, const float (&motionVolts)[3],
                                         float thermistorOhms)
{
    // 0 length  4 "ACI\0"  8 sample number  12 flags (bit 1: event input)
    // 16/20/24 motion sensor volts  28 thermistor ohms
    Bytes b = Head(32, {'A', 'C', 'I', 0, 0});
    CByteWriter w(b);
    w.U32(8, sampleNumber);
    w.U8(12, flags);
    for (int i = 0; i < 3; ++i)
        w.F32(16 + 4 * static_cast<std::size_t>(i), motionVolts[i]);
    w.F32(28, thermistorOhms);
    return b;
}

Bytes CQY42Simulator::MakeSamples(float rate, std::uint32_t pingStart, std::uint32_t first,
                                  const std::vector<float>& iq)
{
    // 0 length  4 "RSD#"  8 word  12 rate  16 count (16-bit)  18 channels 1
    // 19 format 1 (float pairs)  20 word  24 ping start  28 first sample
    const std::size_t n = iq.size() / 2;
    // n counts whole I/Q pairs, so an odd trailing float is left out by first(2 * n). 240 pairs
    // give 32 + 1920 = 1952 bytes. The words at 8 and 20 stay zero.
    Bytes b = Head(32 + n * 8, "RSD#");
    CByteWriter w(b);
    w.F32(12, rate);
    w.U16(16, static_cast<std::uint16_t>(n));
    w.U8(18, 1);
    w.U8(19, 1);
    w.U32(24, pingStart);
    w.U32(28, first);
    w.Array(32, std::span(iq).first(2 * n));
    return b;
}

int CQY42Simulator::BottomSample() const
{
    // This is the range covered by one sample, halved for the two-way path: 0.0001 s × 1500 m/s ×
    // 0.5 = 0.075 m, so a 30 m bottom lands at sample 400.
    const double distance = m_settings.sampleInterval * m_settings.soundVelocity * 0.5;
    const double depth = m_bottomDepth.load();
    // The result is 0, meaning no bottom, when the depth or the per-sample distance is not
    // positive.
    return depth > 0.0 && distance > 0.0 ? static_cast<int>(std::lround(depth / distance)) : 0;
}

std::vector<std::string> CQY42Simulator::GetReceivedCodes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Each getter returns a copy taken under m_lock, so the caller can read it while the thread
    // keeps appending.
    return m_codes;
}

std::vector<std::uint64_t> CQY42Simulator::GetTransmitTimes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_transmits;
}

float CQY42Simulator::GetTransmitFrequency() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frequency;
}

float CQY42Simulator::GetTransmitAmplitude() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_amplitude;
}

float CQY42Simulator::GetTransmitPulseLength() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pulseLength;
}

float CQY42Simulator::GetConfiguredPulseLength() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_configuredPulseLength;
}

SocketAddress CQY42Simulator::GetProgramAddress() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_program;
}

void CQY42Simulator::Run()
{
    // At 65536 bytes, the buffer is larger than any UDP payload, so no datagram is cut short.
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        SocketAddress from;
        const int n = m_socket.ReceiveFrom(buffer.data(), buffer.size(), &from, -1);
        if (n == CSocket::kStopped || n == CSocket::kError)
            return;
        if (n >= 8 && !m_silent.load())
            Handle(buffer.data(), static_cast<std::size_t>(n), from);
    }
}

void CQY42Simulator::Send(const Bytes& d, const SocketAddress& to)
{
    // A program port of 0 means no program is known yet. While silent, answers are dropped without
    // being counted.
    if (m_silent.load() || to.port == 0)
        return;
    if (Transmit(d, to))
        ++m_sent;
}

void CQY42Simulator::SendSamples(const Bytes& d, const SocketAddress& to)
{
    // Every sample datagram is counted, dropped or not. With dropEvery 3, the 3rd, 6th, 9th and so
    // on are dropped, and they count in m_dropped, not in m_sent.
    ++m_sampleDatagrams;
    if (m_settings.dropEvery > 0 && m_sampleDatagrams % static_cast<std::uint64_t>(m_settings.dropEvery) == 0) {
        ++m_dropped;
        return;
    }
    Send(d, to);
}

void CQY42Simulator::Handle(const std::uint8_t* data, std::size_t size, const SocketAddress& from)
{
    CByteReader r(data, size);
    // Telegrams whose length word does not match the datagram size are not logged and get no
    // answer.
    if (r.U32(0) != size)
        return;  // a telegram always says its own length
    std::string code(reinterpret_cast<const char*>(data + 4), 4);
    // Trailing NULs are stripped, so "VR\0\0" becomes "VR". Four NULs give an empty code, because
    // npos + 1 wraps to 0.
    code.erase(code.find_last_not_of('\0') + 1);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The log is capped at 100000 codes so that a long run cannot grow it without bound.
        if (m_codes.size() < 100000)
            m_codes.push_back(code);
    }
    // Telegrams of the command socket tell where the program listens.
    const bool command = code == "VR" || code == "HD" || code == "HC" || code == "RC#" || code == "TC" ||
                         code == "DCSR" || code.rfind("FPA", 0) == 0;
    // Only these codes move the program's address. Triggers and transmit settings are answered at
    // the last command sender's address, and before any command that port is whatever m_program
    // started with.
    if (command) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_program = from;
    }
    const SocketAddress program = GetProgramAddress();
    // The version request is handled before the refuse check, so a refusing unit still answers it
    // but ignores every other telegram.
    if (code == "VR" && size == 12) {
        Addresses a;
        a.localAddress = m_settings.address;
        a.localEthernet = m_settings.ethernet;
        a.localPort = m_settings.port;
        // A remote address or port of 0 in the settings means that the sender's own address and
        // port are reported back.
        a.remoteAddress = m_settings.remoteAddress != 0 ? m_settings.remoteAddress : program.ip;
        a.remoteEthernet = m_settings.remoteEthernet;
        a.remotePort = m_settings.remotePort != 0 ? m_settings.remotePort : program.port;
        Send(MakeVersionAnswer(m_settings.refuse, m_settings.version, a), program);
    } else if (m_settings.refuse) {
        return;
    } else if (code == "HD" && size == 8) {
        Send(MakeInfo(4, 1, "HD"), program);
    } else if (code == "HC" && size == 16) {
        Send(MakeInfo(4, 2, "HC"), program);
    } else if (code == "RC#" && size == 52 && r.U8(44) == 1) {
        Send(MakeInfo(4, 3, "RC#"), program);
        for (int f = 0; f < 4; ++f)
            Send(MakeInfo(3, 4, "rx" + std::to_string(f) + "filter.txt"), program);
        Send(MakeInfo(4, 5, "SYNC"), program);
    } else if (code == "TC" && size == 28) {
        ++m_setups;
        Send(MakeInfo(4, 6, "TC"), program);
    } else if (code == "DCSR" && size == 8) {
        Send(MakeStatusAnswer(m_settings.boardType, m_settings.boardId, m_settings.boardValues), program);
    } else if (code == "TSP#" && size == 80) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_amplitude = r.F32(56);
        m_pulseLength = r.F32(60);
        m_frequency = r.F32(72);
    } else if (code == "TPC" && size == 28) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_configuredPulseLength = r.F32(16);
    } else if ((code == "TE" || code == "TI") && size == 16) {
        Ping(r.U32(8));
    }
}

void CQY42Simulator::Sample(std::uint32_t ping, std::uint32_t k, float& i, float& q) const
{
    // The generator is seeded from seed, ping and sample index, so the same ping and sample always
    // give the same noise. The unsigned arithmetic wraps.
    std::mt19937 gen(m_settings.seed * 2654435761u + ping * 40503u + k);
    std::uniform_real_distribution<float> noise(-m_settings.noise, m_settings.noise);
    i = noise(gen);
    q = noise(gen);
    const double distance = m_settings.sampleInterval * m_settings.soundVelocity * 0.5;
    const int bottom = BottomSample();
    // The bottom is read on every call through BottomSample, so SetBottomDepth takes effect at the
    // next sample, even within a ping.
    if (bottom > 0 && static_cast<int>(k) >= bottom && static_cast<int>(k) < bottom + 40) {
        // A sharp rise at the bottom and a slow decay into the ground.
        const float a = m_settings.bottomAmplitude * std::exp(-0.1f * static_cast<float>(static_cast<int>(k) - bottom));
        i += a;
        q += a * 0.5f;
    }
    for (const Target& t : m_settings.targets) {
        if (distance > 0.0 && std::lround(t.depth / distance) == static_cast<long>(k))
            i += t.amplitude;
    }
}

void CQY42Simulator::Ping(std::uint32_t samples)
{
    ++m_triggers;
    const SocketAddress program = GetProgramAddress();
    // Pings are numbered by the trigger count after this trigger, so the first ping is 1.
    const std::uint32_t ping = static_cast<std::uint32_t>(m_triggers.load());
    const std::uint32_t start = m_sampleNumber;
    const float rate = static_cast<float>(1.0 / m_settings.sampleInterval);
    // exchange consumes the request, so only one ping is cut short for each call to
    // SilenceDuringNextPing.
    const bool silenceMid = m_silenceMidPing.exchange(false);
    Send(MakeTriggerStatus(), program);
    if (m_settings.whileMakingAPing)
        m_settings.whileMakingAPing();
    // The analog inputs count their samples at the unit's sample period:
    // 128 us, or the sample interval when that is finer than 64 us. Their
    // record at a data sample carries the analog count there, and the
    // motion voltages at the transmit instant plus that count's offset, as
    // the program stamps them.
    const double analogPeriod = m_settings.sampleInterval > 0.000064 ? 0.000128 : m_settings.sampleInterval;
    // With the default 0.0001 s interval, the period is 128 µs, and data sample 480 maps to analog
    // count 0.048 / 0.000128 = 375.
    const auto analogCount = [&](std::uint32_t sample) {
        return static_cast<std::uint32_t>(std::lround(sample * m_settings.sampleInterval / analogPeriod));
    };
    const std::uint64_t transmit = CFileTime::Now();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_transmits.push_back(transmit);
    }
    const auto motionAt = [&](std::uint32_t count) {
        // File time counts 1e7 per second, so count 375 is 0.048 s, an offset of 480000.
        const auto offset = static_cast<std::uint64_t>(count * analogPeriod * 1e7);
        const std::array<float, 3> v = m_settings.motionVolts(transmit + offset);
        return std::array<float, 3>{v[0], v[1], v[2]};
    };
    const std::uint32_t per = static_cast<std::uint32_t>(m_settings.samplesPerDatagram);
    std::vector<float> iq;
    const auto sampling = std::chrono::steady_clock::now();
    for (std::uint32_t first = 0; first < samples; first += per) {
        // The break happens at the first datagram starting at or after half the samples. Setting
        // m_silent also suppresses the closing thermistor record and all later answers, while
        // m_sampleNumber still advances.
        if (silenceMid && first >= samples / 2) {
            m_silent = true;
            break;
        }
        // The last datagram takes whatever remains: 1000 samples at 240 per datagram go as 240,
        // 240, 240, 240 and 40.
        const std::uint32_t n = std::min(per, samples - first);
        // The sleep lasts until the datagram's last sample would have been taken, measured from
        // when sampling began.
        if (m_settings.realTime)
            std::this_thread::sleep_until(sampling +
                                          std::chrono::duration<double>((first + n) * m_settings.sampleInterval));
        if (m_settings.motionVolts) {
            // The motion sensor's voltages at the first sample of each
            // datagram, ahead of it, so that they are in before the ping
            // is whole.
            const std::array<float, 3> v = motionAt(analogCount(first));
            const float volts[3] = {v[0], v[1], v[2]};
            Send(MakeAuxiliaryInput(analogCount(first), 0, volts, static_cast<float>(m_settings.thermistorOhms)),
                 program);
        }
        iq.assign(static_cast<std::size_t>(n) * 2, 0.0f);
        for (std::uint32_t k = 0; k < n; ++k)
            Sample(ping, first + k, iq[2 * k], iq[2 * k + 1]);
        // Every datagram of a ping carries the same ping start, and its first sample number is
        // offset from that start.
        SendSamples(MakeSamples(rate, start, start + first, iq), program);
    }
    if (m_settings.thermistorOhms > 0.0) {
        // Without a motion sensor, the closing record carries zero volts.
        std::array<float, 3> v{};
        if (m_settings.motionVolts)
            v = motionAt(analogCount(samples));
        const float volts[3] = {v[0], v[1], v[2]};
        Send(MakeAuxiliaryInput(analogCount(samples), 0, volts, static_cast<float>(m_settings.thermistorOhms)),
             program);
    }
    // A gap of 100 samples separates consecutive pings: a 1000-sample ping starting at 1000 is
    // followed by one starting at 2100.
    m_sampleNumber += samples + 100;
}

int CQY42Simulator::SendBurst(int count)
{
    const SocketAddress program = GetProgramAddress();
    const std::uint32_t per = static_cast<std::uint32_t>(m_settings.samplesPerDatagram);
    std::vector<float> iq(static_cast<std::size_t>(per) * 2, 0.01f);
    const std::uint32_t start = m_sampleNumber;
    const float rate = static_cast<float>(1.0 / m_settings.sampleInterval);
    int sent = 0;
    // This sends through Transmit directly, so it ignores silence and the drop counter and does
    // not check for a port of 0.
    for (int d = 0; d < count; ++d) {
        const Bytes b = MakeSamples(rate, start, start + static_cast<std::uint32_t>(d) * per, iq);
        if (Transmit(b, program))
            ++sent;
    }
    // The sample number advances by the full burst even when some datagrams fail to send.
    m_sampleNumber += static_cast<std::uint32_t>(count) * per;
    m_sent += static_cast<std::uint64_t>(sent);
    return sent;
}
