/*
 * Simulates a sounder unit end to end. The constructor builds one parameter record and one
 * CChannel per channel, then starts ReceiveThread. Each Trigger call, or each UDP datagram on the
 * shared-trigger port, wakes that thread, which calls DeliverPing. DeliverPing encodes seeded
 * samples as datagrams into the sample ring buffer, reads them back as power words into each
 * channel, and hands the ping to the engine. The thread then waits for SetPingRequest before
 * serving the next ping. Counters, datagrams and the stop flag are shared under m_lock and m_cv,
 * and the destructor stops and joins the thread.
 */
#include "transceivers/tests/TestTransceiver.h"

#include "engine/Channel.h"
#include "engine/RawPower.h"
#include "platform/FileTime.h"
#include "transceivers/TransceiverOwner.h"

#include <cmath>
#include <cstring>
#include <random>

void CCallLog::Add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.push_back(entry);
}

std::vector<std::string> CCallLog::Entries() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries;
}

std::size_t CCallLog::Size() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries.size();
}

void CCallLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.clear();
}

namespace {

// The complex sample of the seeded scene: noise, and a strong echo at the
// bottom sample; with ground, the echo fades into the ground below it, as a
// detector expects of a bottom.
void SceneSample(std::uint32_t seed, int ping, int channel, int sample, int bottomSample, bool ground, float& i,
                 float& q)
{
    // Seeding from all four coordinates makes each value depend only on (seed, ping, channel,
    // sample), so ExpectedPower can recompute exactly what DeliverPing wrote; the order of drawing
    // i before q must stay the same in both.
    std::mt19937 gen(seed * 7919u + static_cast<std::uint32_t>(ping) * 104729u +
                     static_cast<std::uint32_t>(channel) * 1299709u + static_cast<std::uint32_t>(sample));
    std::uniform_real_distribution<float> noise(-1e-4f, 1e-4f);
    i = noise(gen);
    q = noise(gen);
    // The echo covers samples within 2 of bottomSample, e.g. 298 to 302 for 300; a bottomSample of
    // 0 turns off both the echo and the ground.
    if (bottomSample > 0 && std::abs(sample - bottomSample) < 3) {
        i += 0.5f;
        q += 0.25f;
    } else if (bottomSample > 0 && ground && sample > bottomSample) {
        // Half a decibel of power a sample.
        const float fade = std::pow(10.0f, -0.025f * static_cast<float>(sample - bottomSample));
        // The fade begins at bottomSample + 3, since nearer samples took the branch above: there
        // the amplitude factor is 10^-0.075, about 0.84, and ten samples below the bottom it is
        // 10^-0.25, about 0.56.
        i += 0.5f * fade;
        q += 0.25f * fade;
    }
}

void Put32(std::vector<BYTE>& d, std::size_t at, DWORD v)
{
    // Little-endian: for 0x11223344, byte 0x44 goes to d[at] and 0x11 to d[at + 3].
    for (int k = 0; k < 4; ++k)
        d[at + static_cast<std::size_t>(k)] = static_cast<BYTE>(v >> (8 * k));
}

void PutFloat(std::vector<BYTE>& d, std::size_t at, float f)
{
    DWORD bits;
    // memcpy takes the float's bit pattern without an aliasing cast, and Put32 then stores those
    // bits little-endian.
    std::memcpy(&bits, &f, 4);
    Put32(d, at, bits);
}

}  // namespace

std::int16_t CTestTransceiver::ExpectedPower(std::uint32_t seed, int ping, int channel, int sample, int bottomSample)
{
    float i, q;
    // Ground is passed as false, so below the echo this matches the delivered power only for units
    // made without detectsBottom.
    SceneSample(seed, ping, channel, sample, bottomSample, false, i, q);
    return rawpower::PowerToRaw(static_cast<double>(i) * i + static_cast<double>(q) * q);
}

// With services, the channels' roles come from services->ChannelRoles(), and options.links is not
// used.
CTestTransceiver::CTestTransceiver(const Options& options)
    : CTransceiver(options.services, options.services ? options.services->ChannelRoles() : options.links,
                   options.traits),
      m_options(options),
      m_ring(options.channels)
{
    for (int ch = 0; ch < options.channels; ++ch) {
        auto record = std::make_unique<StructChannelParameters>();
        record->channelNumber = ch + 1;
        record->channelName = options.name + " " + std::to_string(ch + 1);
        record->description = record->channelName;
        // Channel n is tuned to 38 kHz times n: channel 2 gets 76000 Hz.
        record->frequency = 38000.0 * (ch + 1);
        record->pulseLength = 0.001;
        record->txPower = 1000.0;
        record->sampleInterval = 0.1 / 750.0;
        record->sampleDistance = 0.1;
        CChannel::Construction c;
        c.Transceiver = this;
        c.ChannelId = ch;
        c.Frequency = record->frequency;
        c.ChannelName = record->channelName;
        c.SourceName = options.name + std::to_string(ch + 1);
        c.Roles = ChannelRoles();
        c.StandardParts = options.detectsBottom;
        m_channelObjects.push_back(std::make_unique<CChannel>(c));
        // The record points at the channel owned by m_channelObjects, and m_channels holds raw
        // pointers into m_records; ownership stays with the two unique_ptr vectors.
        record->channel = m_channelObjects.back().get();
        m_channels.push_back(record.get());
        m_records.push_back(std::move(record));
    }
    if (options.sharedTrigger) {
        if (m_socket.Create(CSocket::Udp)) {
            m_socket.SetReuseAddress(true);
            // When the port cannot be bound, the socket is closed, and ReceiveThread then waits
            // for Trigger calls instead of datagrams.
            if (!m_socket.Bind(SocketAddress(0, options.triggerPort)))
                m_socket.Close();
        }
    }
    // The thread starts last because it reads m_socket and m_channelObjects, which must already be
    // complete.
    m_thread = std::thread([this] { ReceiveThread(); });
}

CTestTransceiver::~CTestTransceiver()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // m_stop is set under the lock so the wait predicates see it. The stop event wakes a
        // blocked ReceiveFrom, notify_all wakes the condition waits, and the join completes before
        // any member is destroyed.
        m_stop = true;
    }
    m_stopEvent->Set();
    m_cv.notify_all();
    m_thread.join();
    // Drops the raw pointers before m_records, which owns the records, is destroyed.
    m_channels.clear();
}

void CTestTransceiver::Log(const std::string& entry)
{
    if (m_options.log)
        m_options.log->Add(m_options.name + "." + entry);
}

void CTestTransceiver::Start(std::int64_t& duration)
{
    Log("start");
    if (m_options.onStart)
        m_options.onStart();
    duration = m_options.minimumPeriod;
}

void CTestTransceiver::PrepareTrigger(int& useSharedTrigger, int* triggerValue)
{
    Log("prepare");
    useSharedTrigger = m_options.sharedTrigger ? 1 : 0;
}

int CTestTransceiver::Trigger(int kind)
{
    Log("trigger");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Each counted trigger releases one ping in ReceiveThread. In shared-trigger mode the
        // thread waits on the socket instead, and this count is never consumed.
        ++m_pendingTriggers;
    }
    m_cv.notify_all();
    return 0;
}

int CTestTransceiver::GetBufferedPings()
{
    // -2 is the marker for deferring to the base class; any other value, including -1, is returned
    // as given.
    return m_options.bufferedPings == -2 ? CTransceiver::GetBufferedPings() : m_options.bufferedPings;
}

void CTestTransceiver::SetPingRequest(int flag)
{
    Log("request");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // After delivering ping n, ReceiveThread waits until m_requests > n, so the first request
        // releases ping 1 and the second releases ping 2.
        ++m_requests;
    }
    m_cv.notify_all();
    if (m_options.onRequest)
        m_options.onRequest();
}

std::optional<std::int64_t> CTestTransceiver::GetAnswerBound(std::int64_t triggerTimeout)
{
    // A negative value defers to the base, 0 means no bound, and a positive value is the bound
    // itself.
    if (m_options.answerBound < 0)
        return CTransceiver::GetAnswerBound(triggerTimeout);
    if (m_options.answerBound == 0)
        return std::nullopt;
    return m_options.answerBound;
}

void CTestTransceiver::ProcessPing(std::uint64_t pingTime)
{
    Log("process");
    if (!m_options.closesPing || m_options.closesPing())
        for (auto& c : m_channelObjects)
            c->AddPing(pingTime);
}

int CTestTransceiver::GetChannelDepths(double* depths, int)
{
    // depths must have room for GetChannelCount entries. Without the hook, every channel reports
    // bottomSample times 0.1 m, e.g. 300 gives 30 m.
    for (int ch = 0; ch < GetChannelCount(); ++ch)
        depths[ch] = m_options.channelDepth ? m_options.channelDepth() : m_options.bottomSample * 0.1;
    return 1;
}

int CTestTransceiver::GetTriggers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_triggers;
}

int CTestTransceiver::GetPingsDelivered() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_delivered;
}

std::vector<std::string> CTestTransceiver::GetTriggerDatagrams() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_datagrams;
}

void CTestTransceiver::ReceiveThread()
{
    if (m_socket.IsOpen())
        m_socket.SetStopEvent(m_stopEvent);
    for (int ping = 0;; ++ping) {
        if (m_socket.IsOpen()) {
            char buf[64];
            SocketAddress from;
            int n;
            do {
                // Timeouts are retried every 1000 ms; any other negative result, including a wake
                // by the stop event, ends the thread. At most 64 bytes of each datagram are kept.
                n = m_socket.ReceiveFrom(buf, sizeof buf, &from, 1000);
            } while (n == CSocket::kTimeout);
            if (n < 0)
                return;
            std::lock_guard<std::mutex> lock(m_lock);
            m_datagrams.emplace_back(buf, static_cast<std::size_t>(n));
            ++m_triggers;
        } else {
            std::unique_lock<std::mutex> lock(m_lock);
            m_cv.wait(lock, [&] { return m_stop || m_pendingTriggers > 0; });
            if (m_stop)
                return;
            // One pending trigger is consumed per ping, so triggers counted before the thread gets
            // here are served one after another.
            --m_pendingTriggers;
            ++m_triggers;
        }
        // DeliverPing runs with m_lock released, since each lock above went out of scope at its
        // branch's end.
        DeliverPing(ping);
        // The channels take the next ping only once the engine is done with
        // this one and asks for the next.
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [&] { return m_stop || m_requests > ping; });
        if (m_stop)
            return;
    }
}

void CTestTransceiver::DeliverPing(int ping)
{
    const int channels = m_options.channels;
    const int total = m_options.samplesPerPing;
    // m_sampleNumber starts at 1000 and grows by total each ping, so sample numbers run on across
    // pings: with the defaults, ping 0 starts at 1000 and ping 1 at 1500.
    const DWORD start = m_sampleNumber;
    const int slot = m_ring.GetWriteSlot();
    // The write slot's record is reset and filled in with the expected sample count before any
    // datagram of the ping is written.
    m_ring.ModifyPingRecord(slot, [&](CSampleRingBuffer::PingRecord& r) {
        r = CSampleRingBuffer::PingRecord{};
        r.requested = 1;
        r.samplesRequested = static_cast<DWORD>(total);
        r.triggerStatusSeen = 1;
    });
    // The unit's datagrams, as they arrive on the wire.
    int result = CSampleRingBuffer::kStored;
    // The loop stops early once WriteSamples reports kPingComplete. With 500 samples at 100 per
    // datagram, five datagrams are written.
    for (int first = 0; first < total && result != CSampleRingBuffer::kPingComplete;) {
        const int n = std::min(m_options.samplesPerDatagram, total - first);
        // Each sample takes 8 bytes per channel, two floats: 100 samples on 2 channels give
        // kHeaderSize + 1600 bytes.
        std::vector<BYTE> d(CSampleRingBuffer::kHeaderSize + static_cast<std::size_t>(n) * channels * 8);
        Put32(d, 0, static_cast<DWORD>(d.size()));
        PutFloat(d, 12, 7500.0f);
        d[16] = static_cast<BYTE>(n & 0xFF);
        d[17] = static_cast<BYTE>(n >> 8);
        d[18] = static_cast<BYTE>(channels);
        d[19] = 1;
        Put32(d, 24, start);
        // Offset 24 holds the ping's first sample number, and offset 28 holds this datagram's
        // first sample number.
        Put32(d, 28, start + static_cast<DWORD>(first));
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                float re, im;
                SceneSample(m_options.seed, ping, ch, first + i, m_options.bottomSample, m_options.detectsBottom, re,
                            im);
                const std::size_t at =
                    CSampleRingBuffer::kHeaderSize + (static_cast<std::size_t>(i) * channels + ch) * 8;
                PutFloat(d, at, re);
                PutFloat(d, at + 4, im);
            }
        result = m_ring.WriteSamples(d.data(), d.size());
        first += n;
    }
    m_sampleNumber += static_cast<DWORD>(total);

    // The unit's data side: take the ping out of the ring into the channels.
    const auto record = m_ring.GetPingRecord(m_ring.GetReadSlot());
    std::vector<std::int16_t> power(static_cast<std::size_t>(total));
    for (int ch = 0; ch < channels; ++ch) {
        for (int i = 0; i < total; ++i) {
            float re = 0, im = 0;
            // The two parts come back into swapped variables, but the power is a sum of squares,
            // so the result is unchanged.
            m_ring.ReadSample(&im, &re, nullptr, static_cast<int>(record.startIndex) + i, ch);
            power[static_cast<std::size_t>(i)] =
                rawpower::PowerToRaw(static_cast<double>(re) * re + static_cast<double>(im) * im);
        }
        // The power buffer is reused for every channel, since each channel's samples overwrite all
        // total entries.
        m_channelObjects[static_cast<std::size_t>(ch)]->AddPowerSamples(power.data(), total, 0);
    }
    // Moves the read index and slot past this ping, so the next ping's record and samples are
    // read.
    m_ring.SetReadIndex(static_cast<int>(record.startIndex) + total);
    m_ring.SetReadSlot(m_ring.GetReadSlot() + 1);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The delivery is counted before the hand-over, so it counts even when answers returns
        // false.
        ++m_delivered;
    }
    if (m_options.onPingComplete)
        m_options.onPingComplete();
    // A unit that does not answer neither hands the ping over nor gives it up.
    if (m_options.answers && !m_options.answers())
        return;
    // With no hook, the ping time is the current time; a hook that returns nullopt makes the ping
    // be given up.
    const std::optional<std::uint64_t> time =
        m_options.pingTime ? m_options.pingTime(ping) : std::optional<std::uint64_t>(CFileTime::Now());
    if (time)
        HandOverPing(*time);
    else
        GiveUpPing(true);
}
