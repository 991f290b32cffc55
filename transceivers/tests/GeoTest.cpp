// The GEO unit's datagram road: the raw data buffer's ring and refusals,
// the port's headers, text telegrams and bad datagrams, against datagrams
// of the simulated unit's own encoding; the motion each channel's ping
// takes; and multipulse on the simulated unit through the engine.
#include "transceivers/GEO.h"
#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "engine/MultiPulse.h"
#include "platform/FileTime.h"
#include "platform/TempHives.h"
#include "sim/geo/GeoSimulator.h"
#include "sounder/EchoSounder.h"
#include "sounder/tests/TestEchoSounderHost.h"
#include "testsupport/MultiPulseTrace.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"
#include "transceivers/QYNetPortGeo.h"
#include "transceivers/RawDataBuffer.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/tests/TestInstallation.h"
#include "transceivers/tests/TestTransceiver.h"
#include "transceivers/tests/TestTransceiverOwner.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first)
{
    std::vector<std::uint8_t> b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

TEST(GeoRawDataBuffer, StoresWholeDatagramsAndReadsThemInOrder)
{
    CRawDataBuffer buffer;
    const auto a = Bytes(600, 1);
    ASSERT_EQ(buffer.Write(a.data(), 400, 7, 0, false, 11, 600), CRawDataBuffer::kStored);
    EXPECT_EQ(buffer.GetEntryCount(), 0) << "an open datagram is not readable";
    ASSERT_EQ(buffer.Write(a.data() + 400, 200, 7, 1, true, 11, 600), CRawDataBuffer::kStored);
    const auto b = Bytes(50, 9);
    ASSERT_EQ(buffer.Write(b.data(), 50, 8, 0, true, 12, 50), CRawDataBuffer::kStored);
    EXPECT_EQ(buffer.GetNewestSequence(), 8);

    std::vector<std::uint8_t> out;
    std::int32_t sequence = 0;
    std::uint64_t time = 0;
    ASSERT_EQ(buffer.Read(out, sequence, time), 600u);
    EXPECT_EQ(out, a);
    EXPECT_EQ(sequence, 7);
    EXPECT_EQ(time, 11u);
    ASSERT_EQ(buffer.Read(out, sequence, time), 50u);
    EXPECT_EQ(out, b);
    EXPECT_EQ(buffer.Read(out, sequence, time), 0u);
}

TEST(GeoRawDataBuffer, RefusesForeignFragmentsOverlongDatagramsAndOverrunningTheReader)
{
    struct Case
    {
        const char* legend;
        std::int32_t secondSequence;
        std::uint32_t secondLength;
        int expected;
    };
    const Case cases[] = {
        {"a second fragment of a foreign sequence", 6, 100, CRawDataBuffer::kForeign},
        {"fragments that pass the announced total", 5, 101, CRawDataBuffer::kTooLong},
    };
    for (const Case& c : cases) {
        CRawDataBuffer buffer;
        const auto data = Bytes(300, 0);
        ASSERT_EQ(buffer.Write(data.data(), 100, 5, 0, false, 1, 200), CRawDataBuffer::kStored) << c.legend;
        EXPECT_EQ(buffer.Write(data.data(), c.secondLength, c.secondSequence, 1, true, 1, 200), c.expected) << c.legend;
        EXPECT_EQ(buffer.GetEntryCount(), 0) << c.legend << ": nothing stored";
    }

    // The ring: a datagram that would pass the wrap position starts over
    // at 0, unless the reader has not taken what lies there.
    CRawDataBuffer buffer;
    const std::uint32_t big = 400000;
    const auto data = Bytes(big, 0);
    ASSERT_EQ(buffer.Write(data.data(), big, 1, 0, true, 1, big), CRawDataBuffer::kStored);
    ASSERT_EQ(buffer.Write(data.data(), big, 2, 0, true, 1, big), CRawDataBuffer::kStored);
    EXPECT_EQ(buffer.Write(data.data(), big, 3, 0, true, 1, big), CRawDataBuffer::kOverrun)
        << "the third would overwrite the unread first";
    std::vector<std::uint8_t> out;
    std::int32_t sequence = 0;
    std::uint64_t time = 0;
    ASSERT_EQ(buffer.Read(out, sequence, time), big);
    ASSERT_EQ(buffer.Write(data.data(), big, 3, 0, true, 1, big), CRawDataBuffer::kStored) << "stored from 0";
    ASSERT_EQ(buffer.Read(out, sequence, time), big);
    EXPECT_EQ(sequence, 2) << "the second survived the wrap";
    EXPECT_EQ(out, data);
    ASSERT_EQ(buffer.Read(out, sequence, time), big);
    EXPECT_EQ(sequence, 3);
}

TEST(GeoSampleInterval, TiesKeepTheEarlierEntry)
{
    CTransceiver::StructChannelParameters r;
    // Binary fractions, so that the two distances are exactly equal.
    const double pulses[5] = {0.00048828125, 0.0009765625, 0.001953125, 0.00390625, 0.0078125};
    std::copy(std::begin(pulses), std::end(pulses), r.pulseLengthTable);
    for (int i = 0; i < 5; ++i)
        r.capability.sampleInterval[i] = (i + 1) * 1e-5;
    r.pulseLength = 0.00146484375;  // as far from the second entry as from the third
    EXPECT_DOUBLE_EQ(CTransceiver::SelectSampleInterval(r), 2e-5);
    r.pulseLength = 0.007;
    EXPECT_DOUBLE_EQ(CTransceiver::SelectSampleInterval(r), 5e-5);
}

class CPortOwner : public IGeoPortOwner
{
public:
    std::vector<geo::Bytes> sent;
    std::vector<std::string> texts;
    std::array<std::unique_ptr<CRawDataBuffer>, 4> buffers;
    bool resend = false;

    void SendToUnit(const geo::Bytes& d) override { sent.push_back(d); }
    void OnHeaderText(const std::string& text, std::uint64_t) override { texts.push_back(text); }
    CRawDataBuffer* ChannelBuffer(int channel) override
    {
        return channel >= 0 && channel < 4 ? buffers[static_cast<std::size_t>(channel)].get() : nullptr;
    }
    int GetChannelSetting(int channel) override { return 1000 + channel; }
    bool TakeResendFlag() override { return std::exchange(resend, false); }
};

TEST(GeoPort, StoresEachChannelsPingAndAcknowledgesEveryHeaderAndDatagram)
{
    CPortOwner owner;
    for (auto& b : owner.buffers)
        b = std::make_unique<CRawDataBuffer>();
    CQYNetPortGeo port(owner);
    CGeoSimulator::Settings settings;
    settings.samples = 1500;
    settings.datagramBytes = 4000;  // two datagrams of each channel
    CGeoSimulator sim(settings);
    owner.resend = true;
    for (const auto& d : sim.EncodePing(42))
        port.OnReceive(d.data(), d.size(), 5);
    for (int c = 0; c < 4; ++c) {
        std::vector<std::uint8_t> out;
        std::int32_t sequence = 0;
        std::uint64_t time = 0;
        ASSERT_EQ(owner.buffers[static_cast<std::size_t>(c)]->Read(out, sequence, time), 6000u) << c;
        EXPECT_EQ(sequence, 42);
    }
    EXPECT_EQ(port.GetDropped(), 0u);
    // Per channel: the header's, the last datagram's; the first of those
    // carried the resend flag and brought the two set-ups again.
    ASSERT_EQ(owner.sent.size(), 4u * 2u + 2u);
    EXPECT_EQ(owner.sent[1], geo::Acknowledge(true));
    EXPECT_EQ(owner.sent[2], geo::ChannelSetup(0, 1000));
    EXPECT_EQ(owner.sent[3], geo::ChannelSetup(1, 1001));
    EXPECT_EQ(owner.sent.back(), geo::Acknowledge(false));
}

TEST(GeoPort, TextHeadersGoToTheDecoderAndBadDatagramsAreDroppedAndCounted)
{
    CPortOwner owner;
    owner.buffers[0] = std::make_unique<CRawDataBuffer>();
    CQYNetPortGeo port(owner);

    // A text that fills the header to its end has no zero: it ends there.
    const std::string full(128 - 34, 'N');
    auto text = CGeoSimulator::EncodeTextHeader("$SDDBT,1.0,f,0.3,M,0.2,F*00");
    port.OnReceive(text.data(), text.size(), 1);
    text = CGeoSimulator::EncodeTextHeader("");
    std::memcpy(text.data() + 34, full.data(), full.size());
    text.resize(200, 'X');  // a datagram longer than a header is cut to one
    port.OnReceive(text.data(), text.size(), 1);
    ASSERT_EQ(owner.texts.size(), 2u);
    EXPECT_EQ(owner.texts[0], "$SDDBT,1.0,f,0.3,M,0.2,F*00");
    EXPECT_EQ(owner.texts[1], full);

    // No header where one is due, and more data than the header announced.
    const std::uint8_t junk[20] = {};
    port.OnReceive(junk, sizeof junk, 1);
    const auto header = CGeoSimulator::EncodeHeader(0, 3, 10);
    port.OnReceive(header.data(), header.size(), 1);
    const auto data = Bytes(44, 0);
    port.OnReceive(data.data(), data.size(), 1);
    EXPECT_EQ(port.GetDropped(), 2u);
    // The port is back to headers: the next ping of the channel is stored.
    port.OnReceive(header.data(), header.size(), 1);
    port.OnReceive(data.data(), 40, 1);
    EXPECT_EQ(owner.buffers[0]->GetEntryCount(), 1);
    // A header of a channel the unit does not have is read past.
    const auto other = CGeoSimulator::EncodeHeader(3, 4, 10);
    port.OnReceive(other.data(), other.size(), 1);
    port.OnReceive(data.data(), 40, 1);
    EXPECT_EQ(port.GetDropped(), 2u);
    EXPECT_EQ(owner.buffers[0]->GetEntryCount(), 1);
}

// A road on which the unit never answers.
class CQuietRoad final : public IDatagramLink
{
public:
    bool Send(Path, const BYTE*, std::size_t) override { return true; }
    int Receive(BYTE*, std::size_t, int) override
    {
        std::unique_lock lock(m_lock);
        m_stopCv.wait(lock, [this] { return m_stopped; });
        return kStopped;
    }
    void Stop() override
    {
        {
            std::lock_guard lock(m_lock);
            m_stopped = true;
        }
        m_stopCv.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_stopCv;
    bool m_stopped = false;
};

// Every present channel's ping takes the motion sensor's answer at the ping
// time: the channel's heave, roll and pitch, as a QY42 unit's do.
TEST(GeoPing, EveryChannelTakesTheMotionAtItsPing)
{
    class CByTime final : public IMotionSensor
    {
    public:
        bool GetMotionAtTime(std::uint64_t t, const TransducerOffsets&, double out[4]) override
        {
            const double seconds = static_cast<double>(t) / 1e7;
            out[0] = -0.01 * seconds;
            out[1] = 1.5;
            out[2] = -2.25;
            out[3] = -0.02 * seconds;
            ++asked;
            return true;
        }
        bool GetSensorOffsets(double&, double&, double&) const override { return false; }
        void ResetHistory() override {}
        std::atomic<int> asked{0};
    } motion;
    CTestTransceiverServices services;
    services.motion = &motion;
    InstalledTransceiverInfo info;
    info.type = TransceiverType::GEO;
    info.transceiverId = "TEST-G";
    std::vector<TransceiverChannelRecord> channels(3);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].channelNo = static_cast<int>(i) + 1;
        channels[i].frequency = 38000.0 * static_cast<double>(i + 1);
        for (int k = 0; k < 5; ++k) {
            channels[i].pulseLength[k] = 0.000256 * (k + 1);
            channels[i].sampleInterval[k] = 0.0001;
        }
    }
    UnitTimings timings;
    CGEO unit(info, channels, nullptr, services, services, timings, std::make_unique<CQuietRoad>());
    ASSERT_TRUE(unit.IsRunning());
    // A ping of every channel, as the receive thread hands it over.
    const std::vector<std::uint8_t> samples(40, 0);
    for (int c = 0; c < 3; ++c)
        unit.StoreChannelData(samples.data(), static_cast<std::uint32_t>(samples.size()), c, 1, 1);
    ASSERT_TRUE(unit.HasPingData());

    unit.ProcessPing(100'000'000);  // 10 s
    // No bottom yet: both look-ups at the ping time, for each channel.
    EXPECT_EQ(motion.asked.load(), 6);
    for (int c = 0; c < 3; ++c) {
        CChannel* channel = unit.GetSlotChannel(c);
        ASSERT_NE(channel, nullptr);
        double m[6] = {};
        channel->GetPingMotion(m);
        EXPECT_DOUBLE_EQ(m[0], -0.1) << c;
        EXPECT_DOUBLE_EQ(m[1], 1.5) << c;
        EXPECT_DOUBLE_EQ(m[2], -2.25) << c;
        EXPECT_DOUBLE_EQ(m[3], 1.5) << c;
        EXPECT_DOUBLE_EQ(m[4], -2.25) << c;
        EXPECT_DOUBLE_EQ(channel->GetLastPingValue(), -0.2) << c;
    }
    // A ping without a time asks nothing and carries no motion.
    unit.ProcessPing(0);
    EXPECT_EQ(motion.asked.load(), 6);
    EXPECT_DOUBLE_EQ(unit.GetSlotChannel(0)->GetLastPingValue(), 0.0);
}

// A road on which the test hands the unit its datagrams when it likes.
class CFeedRoad final : public IDatagramLink
{
public:
    bool Send(Path, const BYTE*, std::size_t) override { return true; }
    int Receive(BYTE* buffer, std::size_t capacity, int timeoutMs) override
    {
        std::unique_lock lock(m_lock);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_stopped || !m_queue.empty(); }))
            return kTimeout;
        if (m_stopped)
            return kStopped;
        const std::vector<std::uint8_t> d = std::move(m_queue.front());
        m_queue.pop_front();
        const std::size_t n = std::min(d.size(), capacity);
        std::copy_n(d.begin(), n, buffer);
        return static_cast<int>(n);
    }
    void Stop() override
    {
        {
            std::lock_guard lock(m_lock);
            m_stopped = true;
        }
        m_cv.notify_all();
    }
    void Feed(const std::vector<std::vector<std::uint8_t>>& datagrams)
    {
        {
            std::lock_guard lock(m_lock);
            m_queue.insert(m_queue.end(), datagrams.begin(), datagrams.end());
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::vector<std::uint8_t>> m_queue;
    bool m_stopped = false;
};

InstalledTransceiverInfo GeoInfo()
{
    InstalledTransceiverInfo info;
    info.type = TransceiverType::GEO;
    info.transceiverId = "TEST-G";
    return info;
}

std::vector<TransceiverChannelRecord> GeoChannels(int count)
{
    std::vector<TransceiverChannelRecord> channels(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].channelNo = static_cast<int>(i) + 1;
        channels[i].frequency = 38000.0 * static_cast<double>(i + 1);
        for (int k = 0; k < 5; ++k) {
            channels[i].pulseLength[k] = 0.000256 * (k + 1);
            channels[i].sampleInterval[k] = 0.0001;
        }
    }
    return channels;
}

// A unit with no road to it answers ready and gives each ping the engine
// asks for up in Start, once per request, so that the sounder's other units
// go on.
TEST(GeoPing, UnitWithNoRoadGivesEachPingUpInStart)
{
    CTestTransceiverServices services;
    CGEO unit(GeoInfo(), GeoChannels(2), nullptr, services, services, UnitTimings{}, nullptr);
    CTestTransceiverOwner owner;
    unit.SetEchoSounder(&owner);
    ASSERT_FALSE(unit.IsRunning());
    ExpectEachPingGivenUpOncePerRequest(unit, owner);
}

// A unit that is not triggered has nothing to hand over: the receive thread
// sleeps through the socket thread's silent waits instead of looking at the
// buffers on a clock of its own.
TEST(GeoPing, IdleUnitsReceiveThreadSleepsUntilThereIsWork)
{
    CTestTransceiverServices services;
    UnitTimings timings;
    timings.receiveWaitMs = 20;
    timings.geoStartPauseMs = 0;
    CGEO unit(GeoInfo(), GeoChannels(2), nullptr, services, services, timings, std::make_unique<CFeedRoad>());
    ASSERT_TRUE(unit.IsRunning());
    const std::uint64_t settled = unit.GetSilentWaits();
    ASSERT_TRUE(zv::test::WaitUntil([&] { return unit.GetSilentWaits() >= settled + 1; }));
    const std::uint64_t waits = unit.GetDataThreadWaits();
    const std::uint64_t silent = unit.GetSilentWaits();
    ASSERT_TRUE(zv::test::WaitUntil([&] { return unit.GetSilentWaits() >= silent + 4; }));
    EXPECT_LE(unit.GetDataThreadWaits() - waits, 1u);
}

// A unit that sends no whole ping after its trigger (text, and a ping whose
// channels carry different sequences, are no answer): at the silence
// deadline the ping is given up with the lost contact posted, and the
// channels are left alone; out of contact each ping is given up at once,
// whatever it sends but a whole ping, until a whole ping brings it back and
// its pings are handed over as before. The unit's clock is the test's: its
// deadline comes when the test moves the clock there, never by a busy
// machine's delay.
TEST(GeoPing, SilentUnitGivesItsPingUpAtTheDeadlineAndLosesContactUntilAWholePing)
{
    using namespace std::chrono_literals;
    struct ManualClock
    {
        ManualClock() { CFileTime::SetClock(&clock); }
        ~ManualClock() { CFileTime::SetClock(nullptr); }
        // The monotonic clock well past 0, which no trigger is counted from.
        CManualClock clock{CFileTime::kUnixEpoch, 100 * CFileTime::kTicksPerSecond};
    } manual;
    CTestTransceiverServices services;
    UnitTimings timings;
    timings.receiveWaitMs = 20;
    timings.geoStartPauseMs = 0;
    timings.geoSilenceMs = 500;
    auto road = std::make_unique<CFeedRoad>();
    CFeedRoad* feed = road.get();
    CGEO unit(GeoInfo(), GeoChannels(2), nullptr, services, services, timings, std::move(road));
    ASSERT_TRUE(unit.IsRunning());
    CTestTransceiverOwner owner;
    unit.SetEchoSounder(&owner);
    const auto lostPosted = [&] {
        const auto status = services.GetFed().status;
        return std::count(status.begin(), status.end(), app::ids::GEO_LOST_CONTACT);
    };
    // The receive thread has looked at the unit's silence with the clock
    // where it is now, after a time the test moved it by.
    const auto silenceLookedAt = [&] {
        const std::uint64_t waits = unit.GetDataThreadWaits();
        return zv::test::WaitUntil([&] { return unit.GetDataThreadWaits() >= waits + 2; });
    };
    CGeoSimulator::Settings settings;
    settings.channels = 2;
    settings.samples = 200;
    CGeoSimulator sim(settings);

    std::int64_t duration = 0;
    unit.StartPing(duration);
    const std::vector<std::vector<std::uint8_t>> first = sim.EncodePing(1), second = sim.EncodePing(2);
    std::vector<std::vector<std::uint8_t>> mixed(first.begin(), first.begin() + static_cast<long>(first.size() / 2));
    mixed.insert(mixed.end(), second.begin() + static_cast<long>(second.size() / 2), second.end());
    feed->Feed({CGeoSimulator::EncodeTextHeader("$SDDBT,98.4,f,30.0,M,16.4,F*00")});
    feed->Feed(mixed);
    ASSERT_TRUE(zv::test::WaitUntil([&] { return unit.GetPingsDropped() == 1; })) << "the ping of two sequences";
    ASSERT_TRUE(zv::test::WaitUntil([&] { return services.GetFed().telegrams.size() == 1; }));
    // Not before the deadline (which the unit counts in whole milliseconds).
    manual.clock.Advance(499 * CFileTime::kTicksPerMillisecond);
    ASSERT_TRUE(silenceLookedAt());
    EXPECT_EQ(owner.unlocks.load(), 0) << "given up before the deadline";
    EXPECT_FALSE(unit.IsContactLost());
    manual.clock.Advance(CFileTime::kTicksPerMillisecond);
    ASSERT_TRUE(zv::test::WaitUntil([&] { return owner.unlocks.load() == 1; })) << "given up at the deadline";
    EXPECT_EQ(lostPosted(), 1);
    EXPECT_TRUE(unit.IsContactLost());
    EXPECT_EQ(unit.GetContactLosses(), 1u);
    unit.ProcessPing(CFileTime::Now());
    EXPECT_EQ(unit.GetSlotChannel(0)->GetPingCount(), 0);

    RequestNextPingOnceAnswered(unit);
    EXPECT_EQ(owner.unlocks.load(), 2) << "out of contact, given up as it is asked for";
    unit.StartPing(duration);
    EXPECT_EQ(owner.unlocks.load(), 2) << "and once";

    feed->Feed({CGeoSimulator::EncodeTextHeader("$SDDBT,98.4,f,30.0,M,16.4,F*00")});
    ASSERT_TRUE(zv::test::WaitUntil([&] { return services.GetFed().telegrams.size() == 2; }));
    EXPECT_TRUE(unit.IsContactLost()) << "a text telegram is no answer";
    feed->Feed(sim.EncodePing(3));
    ASSERT_TRUE(zv::test::WaitUntil([&] { return !unit.IsContactLost(); })) << "a whole ping brings it back";
    EXPECT_EQ(owner.pingTimes.load(), 0) << "the ping that brought it back was given up with its round";
    RequestNextPingOnceAnswered(unit);
    unit.StartPing(duration);
    EXPECT_EQ(owner.unlocks.load(), 2) << "back, the ping waits for the unit";
    feed->Feed(sim.EncodePing(4));
    ASSERT_TRUE(zv::test::WaitUntil([&] { return owner.pingTimes.load() == 1; }));
    EXPECT_EQ(owner.unlocks.load(), 2);
    unit.ProcessPing(CFileTime::Now());
    EXPECT_EQ(unit.GetSlotChannel(0)->GetPingCount(), 1);
}

// ---------------------------------------------------------------------------
// The GEO unit on a road the test feeds, beside a unit that hands each ping
// straight to its channels (the HXU's way), in a sounder of the test's own.
// After its trigger the GEO unit sends a text telegram and a ping whose
// channels carry different sequences: neither answers the ping, so its
// deadline runs on, and at it the unit is told lost and its ping given up;
// the other unit's rounds go on, and a whole ping takes the GEO unit back.

TEST(GeoEngine, NeverStopsOnTextOrAPingThatIsNotWhole)
{
    using namespace std::chrono_literals;
    CTempHives hives;
    CRegistrySupport reg;
    ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
    CTransceiverInstallation installation;
    installation.Initialize();
    InstallTestChannels(installation, "G", 2, TransceiverType::GEO);
    InstallTestChannels(installation, "H", 1, TransceiverType::HXU);
    CTestTransceiverServices services;
    UnitTimings timings;
    timings.receiveWaitMs = 20;
    timings.geoStartPauseMs = 0;
    timings.geoSilenceMs = 300;
    CFeedRoad* feed = nullptr;
    CGEO* geo = nullptr;
    std::atomic<int> hxuPings{0};
    CTestEchoSounderHost host;
    host.createTransceiver = [&](TransceiverType, int index, const InstalledTransceiverInfo&,
                                 HKEY) -> std::unique_ptr<CTransceiver> {
        if (index == 0) {
            auto road = std::make_unique<CFeedRoad>();
            feed = road.get();
            auto unit = std::make_unique<CGEO>(GeoInfo(), GeoChannels(2), nullptr, services, services, timings,
                                               std::move(road));
            geo = unit.get();
            return unit;
        }
        CTestTransceiver::Options h;
        h.name = "H";
        h.traits = &StandardTransceiverTraits(TransceiverType::HXU);
        h.onPingComplete = [&] { ++hxuPings; };
        return std::make_unique<CTestTransceiver>(h);
    };
    CEchoSounder::Request request{.mode = CEchoSounder::kNormal, .rateMode = CEchoSounder::kMaximumRate};
    request.context.host = &host;
    request.context.installation = &installation;
    request.context.workerStartDelayMs = 0;
    // The unit pings on the trigger broadcast: it goes to loopback here.
    request.context.triggerDestination = "127.0.0.1";
    // The GEO unit's deadline is its own silence, not the trigger's wait.
    request.context.triggerTimeouts.internal = 3000000;
    auto sounder = std::make_unique<CEchoSounder>();
    ASSERT_TRUE(sounder->Create(request));
    ASSERT_NE(geo, nullptr);
    ASSERT_TRUE(geo->IsRunning());

    // The first trigger is out: the unit answers it with text, and a ping of
    // two sequences.
    ASSERT_TRUE(zv::test::WaitUntil([&] { return sounder->GetTriggerCount() >= 1; }));
    CGeoSimulator::Settings settings;
    settings.channels = 2;
    settings.samples = 100;
    CGeoSimulator sim(settings);
    const std::vector<std::vector<std::uint8_t>> first = sim.EncodePing(1), second = sim.EncodePing(2);
    ASSERT_EQ(first.size() % 2, 0u);
    std::vector<std::vector<std::uint8_t>> mixed(first.begin(), first.begin() + static_cast<long>(first.size() / 2));
    mixed.insert(mixed.end(), second.begin() + static_cast<long>(second.size() / 2), second.end());
    feed->Feed({CGeoSimulator::EncodeTextHeader("$SDDBT,98.4,f,30.0,M,16.4,F*00")});
    feed->Feed(mixed);
    ASSERT_TRUE(zv::test::WaitUntil([&] { return services.GetFed().telegrams.size() == 1; }));

    constexpr std::uint64_t kRounds = 12;
    const bool rounds = zv::test::WaitUntil([&] { return sounder->GetPingCount() >= kRounds; }, 30s);
    EXPECT_TRUE(rounds) << sounder->GetPingCount() << " rounds of " << kRounds;
    EXPECT_GE(geo->GetContactLosses(), 1u) << "told lost at its deadline";
    EXPECT_GE(geo->GetPingsDropped(), 1u) << "the ping of two sequences was passed over";
    EXPECT_EQ(geo->GetPingsCompleted(), 0u);
    EXPECT_GE(hxuPings.load(), static_cast<int>(kRounds) - 1) << "the other unit pinged on";
    // Lost, it is called back at every deadline, however often the other
    // unit's rounds ask for its ping meanwhile.
    EXPECT_TRUE(zv::test::WaitUntil([&] { return geo->GetContactLosses() >= 3; }, 30s))
        << geo->GetContactLosses() << " call-backs";

    // A whole ping takes it back, and its next ones are its rounds' again.
    // A ping a round at most: a busy machine may hold one past its
    // deadline, and lose the unit again for a moment.
    for (std::int32_t sequence = 3; sequence < 40 && geo->GetPingsCompleted() == 0; ++sequence) {
        const std::uint64_t triggers = sounder->GetTriggerCount();
        feed->Feed(sim.EncodePing(sequence));
        zv::test::WaitUntil([&] { return geo->GetPingsCompleted() > 0 || sounder->GetTriggerCount() > triggers + 1; },
                            30s);
    }
    EXPECT_GE(geo->GetPingsCompleted(), 1u) << "handed over once back";
    sounder.reset();
    reg.CloseRootKeys();
}

// ---------------------------------------------------------------------------
// The simulated unit of one channel on 127.0.0.2, inside a network
// namespace of the test's own (the unit's port is privileged), installed as
// its list entry leaves it, and made by a sounder of the test's own.

struct GeoThroughTheEngine
{
    GeoThroughTheEngine()
    {
        timings.geoStartPauseMs = 50;
        timings.timeoutLogPath.clear();
    }
    // The sounder goes before what its unit and workers call.
    ~GeoThroughTheEngine()
    {
        sounder.reset();
        reg.CloseRootKeys();
    }

    // False, with the failure counted, where the simulator or the root keys
    // cannot be had.
    bool Install(nettest::Checks& check)
    {
        if (!check(sim.Start(), "GEO simulator on 127.0.0.2") ||
            !check(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"), "root keys"))
            return false;
        installation.Initialize();
        Install38kHzChannel(installation, "GEO", TransceiverType::GEO, settings.address, "T38 38 kHz 1");
        host.createTransceiver = [this](TransceiverType, int index, const InstalledTransceiverInfo& info, HKEY key) {
            auto t = CGEO::Maker(services)({installation, index, info, key, services, timings});
            unit = dynamic_cast<CGEO*>(t.get());
            return t;
        };
        return true;
    }

    // The sounder started as `request` asks, in the unit's context; false,
    // with the failure counted, where it did not start or its unit does not
    // run.
    bool Start(nettest::Checks& check, CEchoSounder::Request request)
    {
        request.context.host = &host;
        request.context.installation = &installation;
        request.context.workerStartDelayMs = 0;
        // The trigger goes straight to the unit rather than to the broadcast.
        request.context.triggerDestination = "127.0.0.2";
        sounder = std::make_unique<CEchoSounder>();
        return check(sounder->Create(request), "sounder created") &&
               check(unit != nullptr && unit->IsRunning(), "GEO unit running");
    }

    static CGeoSimulator::Settings OneChannel()
    {
        CGeoSimulator::Settings s;
        s.channels = 1;
        return s;
    }

    const CGeoSimulator::Settings settings = OneChannel();
    CGeoSimulator sim{settings};
    CTempHives hives;
    CRegistrySupport reg;
    CTransceiverInstallation installation;
    CTestTransceiverServices services;
    UnitTimings timings;
    CTestEchoSounderHost host;
    CGEO* unit = nullptr;
    std::unique_ptr<CEchoSounder> sounder;
};

// ---------------------------------------------------------------------------
// Multipulse on the simulated unit: over a flat bottom the tracker locks on
// after five pings and paces the pings at the bottom's two-way travel time;
// a jump of the bottom beyond its window lets go after five misses, and the
// new bottom is locked on five pings later.

int MultipulseOnTheGeoUnit()
{
    using namespace std::chrono_literals;
    nettest::Checks check;
    zv::test::CMultiPulseTrace trace;
    GeoThroughTheEngine geo;
    if (!geo.Install(check))
        return check.failures;
    geo.timings.receiveWaitMs = 300;
    geo.host.documentsNotify = [&] {
        CChannel* channel = geo.unit ? geo.unit->GetSlotChannel(0) : nullptr;
        if (!channel)
            return;
        const CMultiPulse* tracker = geo.sounder->GetMultiPulse();
        trace.Add({channel->GetBottomDepth(), tracker ? tracker->GetState() : -1,
                   geo.sounder->GetRateMode() == CEchoSounder::kInterval, geo.sounder->GetInterval()});
        // Range enough for the bottom after its jump.
        channel->RequestRange(150.0);
    };
    if (geo.Start(check, {.mode = CEchoSounder::kNormal, .rateMode = CEchoSounder::kMultiPulse})) {
        check(zv::test::WaitUntil([&] { return trace.Size() >= 15; }, 60s), "15 pings over the flat bottom");
        const std::size_t jump = trace.Size();
        geo.sim.SetBottomDepth(80.0);
        check(zv::test::WaitUntil([&] { return trace.Size() >= jump + 25; }, 60s), "25 pings after the jump");
        // Two samples of 0.075 m.
        zv::test::CheckLockAndJump(trace.Steps(), 30.0, 80.0, jump, 1500.0, 0.15, check);
    }
    return check.failures;
}

TEST(GeoEngine, MultipulseLocksOnAFlatBottomAndLetsGoOfAJump)
{
    nettest::RunNamespaceTest(MultipulseOnTheGeoUnit);
}

// ---------------------------------------------------------------------------
// The sounder's ping mode and the unit's window, the multipulse tracker's
// state, and how long a trigger is waited for.

// The ping mode goes to every slot and leaves each channel's own mode
// (active, passive) as the operator set it.
TEST(GeoLastParts, PingModeGoesToEverySlotAndLeavesTheChannelsModes)
{
    CTestTransceiverServices services;
    CGEO unit(GeoInfo(), GeoChannels(3), nullptr, services, services, UnitTimings{}, std::make_unique<CFeedRoad>());
    ASSERT_TRUE(unit.IsRunning());
    unit.SetChannelPassive(1);
    EXPECT_EQ(unit.SetPingMode(5), 5);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(unit.GetSlotPingMode(slot), 5) << "slot " << slot;
    const int modes[] = {CTransceiver::kActive, CTransceiver::kPassive, CTransceiver::kActive};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(unit.FindRecord(unit.GetChannelId(c))->transceiverMode, modes[c]) << "channel " << c;
}

// The unit's window beside the program comes to the front when asked, and
// nothing happens without one.
TEST(GeoLastParts, ModelessWindowIsBroughtToTheFront)
{
    struct Window final : IModelessDialog
    {
        explicit Window(int& raised) : m_raised(raised) {}
        void EndDialog(int) override {}
        void BringToForeground() override { ++m_raised; }
        int& m_raised;
    };
    CTestTransceiverServices services;
    CGEO unit(GeoInfo(), GeoChannels(1), nullptr, services, services, UnitTimings{}, std::make_unique<CFeedRoad>());
    unit.ActivateModelessDialog();
    int raised = 0;
    unit.SetModelessDialog(std::make_unique<Window>(raised));
    unit.ActivateModelessDialog();
    EXPECT_EQ(raised, 1);
}

// The multipulse tracker's depths: one place for each channel the unit has,
// each the channel's depth of the ping in hand, and every channel handed
// the tracker's state.
TEST(GeoLastParts, ChannelDepthsHandEachChannelTheTrackersState)
{
    CTestTransceiverServices services;
    UnitTimings timings;
    timings.receiveWaitMs = 20;
    timings.geoStartPauseMs = 0;
    auto road = std::make_unique<CFeedRoad>();
    CFeedRoad* feed = road.get();
    CGEO unit(GeoInfo(), GeoChannels(2), nullptr, services, services, timings, std::move(road));
    ASSERT_TRUE(unit.IsRunning());
    CTestTransceiverOwner owner;
    unit.SetEchoSounder(&owner);
    CGeoSimulator::Settings settings;
    settings.channels = 2;
    settings.samples = 400;
    settings.bottomDepth = 15.0;
    CGeoSimulator sim(settings);
    // The tracker's state of each ping, as the ping-data thread has it
    // after the ping is taken.
    const int states[] = {1, 0, 1, 1, 0};
    double depths[3] = {};
    for (int ping = 1; ping <= 5; ++ping) {
        SCOPED_TRACE("ping " + std::to_string(ping));
        const int state = states[ping - 1];
        std::int64_t duration = 0;
        unit.Start(duration);
        feed->Feed(sim.EncodePing(ping));
        ASSERT_TRUE(zv::test::WaitUntil([&] { return owner.pingTimes.load() == ping; }));
        unit.ProcessPing(owner.lastPingTime.load());
        depths[2] = -1.0;
        EXPECT_EQ(unit.GetChannelDepths(depths, state), 1);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(unit.GetSlotChannel(c)->GetTrackerState(), state) << "channel " << c;
            EXPECT_DOUBLE_EQ(depths[c], unit.GetSlotChannel(c)->GetBottomDepth()) << "channel " << c;
        }
        EXPECT_EQ(depths[2], -1.0) << "no place for the absent slots";
        unit.RequestNextPing();
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(depths[c], 15.0, 0.15) << "channel " << c << ": the bottom the unit put in its samples";
    unit.SetEchoSounder(nullptr);
}

// A unit on a slow trigger: the sounder waits for each trigger as long as
// its time-out for the trigger in force, and the unit that stays silent
// meanwhile is not given up before; silent beyond an internal trigger's
// wait, it is. In a network namespace of the test's own (the unit's port is
// privileged), against the simulated unit in its silent fault.
struct SlowTriggerRow
{
    const char* legend;
    DWORD trigger;
    CEchoSounder::TriggerTimeouts timeouts;  // 100-ns units
    bool givenUp;
};

int SlowTriggerOnTheGeoUnit(const SlowTriggerRow& row)
{
    using namespace std::chrono_literals;
    nettest::Checks check;
    std::atomic<int> pings{0};
    GeoThroughTheEngine geo;
    if (!geo.Install(check))
        return check.failures;
    geo.timings.receiveWaitMs = 50;
    geo.timings.geoSilenceMs = 100;
    geo.host.documentsNotify = [&] { ++pings; };
    const auto lostPosted = [&] {
        const auto status = geo.services.GetFed().status;
        return std::count(status.begin(), status.end(), app::ids::GEO_LOST_CONTACT);
    };
    CEchoSounder::Request request{.mode = CEchoSounder::kNormal, .trigger = row.trigger};
    request.context.triggerTimeouts = row.timeouts;
    if (geo.Start(check, request) &&
        check(zv::test::WaitUntil([&] { return pings.load() >= 3; }, 60s), "pings before the silence")) {
        check.Equal(geo.unit->SilenceDeadlineMs(),
                    static_cast<std::uint64_t>((row.trigger == CEchoSounder::kTriggerExternal ? row.timeouts.external
                                                                                              : row.timeouts.internal) /
                                               10000),
                    "the unit's deadline is the sounder's wait for the trigger in force");
        // A busy machine may have held a ping of the living unit past a
        // short wait, and lost it for a moment: the losses are counted
        // from its silence on. Lost, it is told again at each deadline.
        const std::uint64_t losses = geo.unit->GetContactLosses();
        const auto posted = lostPosted();
        geo.sim.SetFault(CGeoSimulator::Fault::Silent);
        const std::uint64_t triggers = geo.sim.GetTriggers();
        check(zv::test::WaitUntil([&] { return geo.sim.GetTriggers() > triggers + 1; }, 60s),
              "the silent unit is triggered");
        const std::uint64_t completed = geo.unit->GetPingsCompleted();
        if (row.givenUp) {
            check(zv::test::WaitUntil([&] { return geo.unit->GetContactLosses() > losses; }, 60s),
                  "given up once the sounder's wait has passed");
            check(zv::test::WaitUntil([&] { return lostPosted() > posted; }), "the lost contact posted");
        } else {
            // Silent for ten of its waits, several times its own deadline.
            const std::uint64_t waits = geo.unit->GetSilentWaits();
            check(zv::test::WaitUntil([&] { return geo.unit->GetSilentWaits() >= waits + 10; }, 60s),
                  "ten silent waits after the trigger");
            check.Equal(geo.unit->GetContactLosses(), 0u, "not given up while the sounder waits for the trigger");
            check(!geo.unit->IsContactLost(), "not given up while the sounder waits for the trigger");
        }
        geo.sim.SetFault(CGeoSimulator::Fault::None);
        check(zv::test::WaitUntil(
                  [&] { return geo.unit->GetPingsCompleted() > completed && !geo.unit->IsContactLost(); }, 60s),
              "the unit's ping handed over once it answers");
        if (!row.givenUp) {
            check.Equal(geo.unit->GetContactLosses(), 0u, "the slow trigger cost no contact");
            check.Equal(lostPosted(), 0, "no lost contact posted");
        }
    }
    return check.failures;
}

class GeoLastPartsTrigger : public testing::TestWithParam<SlowTriggerRow>
{};

TEST_P(GeoLastPartsTrigger, SilentUnitIsGivenUpOnlyAfterTheSoundersWaitForItsTrigger)
{
    const SlowTriggerRow row = GetParam();
    nettest::RunNamespaceTest([row] { return SlowTriggerOnTheGeoUnit(row); });
}

INSTANTIATE_TEST_SUITE_P(
    TriggerInForce, GeoLastPartsTrigger,
    testing::Values(
        // An external trigger may come 45 s late; the test's sounder waits
        // a minute for it.
        SlowTriggerRow{"external", CEchoSounder::kTriggerExternal, {.internal = 3000000, .external = 600000000}, false},
        // An internal one the sounder waits 0.3 s for (the unit's own
        // deadline is 0.1 s).
        SlowTriggerRow{"internal", CEchoSounder::kTriggerInternal, {.internal = 3000000, .external = 600000000}, true}),
    [](const testing::TestParamInfo<SlowTriggerRow>& info) { return std::string(info.param.legend); });

}  // namespace
