// A new unit type on the network-unit skeleton: a type row of its own in
// the program's type table, and a unit that brings only its telegrams and
// its conversion of samples into power. The sounder makes it by its row and
// pings it through the skeleton's link, threads, ring and hand-over.
#include "transceivers/NetworkUnit.h"

#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "engine/RawPower.h"
#include "platform/TempHives.h"
#include "sim/qy42/QY42Simulator.h"
#include "sounder/EchoSounder.h"
#include "testsupport/Wait.h"
#include "testsupport/qy42/QY42LinkFixture.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverTypeTable.h"

#include "sounder/tests/TestEchoSounderHost.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Type code under which the test both registers its type row and writes its channel entry; Create
// and GetTypeCode use it too, so the sounder's lookup of the installed entry lands on this row.
constexpr auto kFakeType = static_cast<TransceiverType>(7);
// First of five samples that the road makes strong; the test expects the converted power's peak to
// lie within 5 samples of it.
constexpr int kBottomSample = 200;

// The unit at the other end: it answers the version request, and a trigger
// with the trigger status and the samples asked for, a strong echo at the
// bottom sample among weak noise.
class CFakeRoad final : public IDatagramLink
{
public:
    // Answers by code: "VR" queues one version answer, and a "TI" or "TE" of exactly 16 bytes
    // queues a trigger status followed by the requested samples. Any other datagram is ignored,
    // and every call reports success.
    bool Send(Path, const BYTE* data, std::size_t size) override
    {
        const std::string code = netunit::CodeOf(data, size);
        if (code == "VR") {
            Put(CQY42Simulator::MakeVersionAnswer(false, "FAKE 1.0"));
        } else if ((code == "TI" || code == "TE") && size == 16) {
            // The requested sample count sits in bytes 8 to 11 of the trigger; memcpy reads it
            // without needing alignment, in host byte order.
            DWORD samples = 0;
            std::memcpy(&samples, data + 8, 4);
            // Counts triggers across every road in the process, so the test can compare them with
            // the pings the unit completed.
            ++triggers;
            Put(CQY42Simulator::MakeTriggerStatus());
            // Every block of one ping carries the ping's first number, and its own number is that
            // plus first; for example 450 samples give blocks at first 0, 200 and 400 holding 200,
            // 200 and 50 samples.
            const std::uint32_t start = m_sampleNumber;
            for (std::uint32_t first = 0; first < samples; first += 200) {
                const std::uint32_t n = std::min<std::uint32_t>(200, samples - first);
                std::vector<float> iq(2 * n, 0.001f);
                for (std::uint32_t k = 0; k < n; ++k)
                    if (first + k >= kBottomSample && first + k < kBottomSample + 5)
                        iq[2 * k] = 1.0f;
                Put(CQY42Simulator::MakeSamples(10000.0f, start, start + first, iq));
            }
            // Leaves a gap of 1000 numbers before the next ping, so consecutive pings never
            // continue each other's numbering.
            m_sampleNumber += samples + 1000;
        }
        return true;
    }
    // Waits up to timeoutMs for a queued datagram or Stop. Once stopped it returns kStopped even
    // if datagrams remain; otherwise it pops the oldest one and copies at most capacity bytes,
    // dropping the rest of a longer datagram.
    int Receive(BYTE* buffer, std::size_t capacity, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_stop || !m_queue.empty(); }))
            return kTimeout;
        if (m_stop)
            return kStopped;
        const std::vector<BYTE> d = std::move(m_queue.front());
        m_queue.pop_front();
        const std::size_t n = std::min(d.size(), capacity);
        std::memcpy(buffer, d.data(), n);
        return static_cast<int>(n);
    }
    // Sets the flag under the lock and notifies after releasing it, so a Receive waiting in
    // wait_for wakes, sees m_stop and returns kStopped.
    void Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_cv.notify_all();
    }

    // Shared and never reset, so it holds the triggers of every unit this process builds.
    static inline std::atomic<int> triggers{0};

private:
    // Queues under the same lock that Receive waits on, then wakes it; the receive thread and
    // Send's caller may run at once.
    void Put(std::vector<BYTE> d)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(std::move(d));
        }
        m_cv.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::vector<BYTE>> m_queue;
    bool m_stop = false;
    // Sample numbers begin at 1 and only grow, through the gap added after each ping.
    std::uint32_t m_sampleNumber = 1;
};

// The new type's unit: its version answer, its one channel, its pings'
// sample counts and its conversion; the rest is the skeleton's.
class CFakeUnit final : public CNetworkUnit
{
public:
    // The receive thread starts before the version request so the "VA" answer is caught by
    // OnDatagram. If the send fails, or no answer comes in time, construction stops early with no
    // channel and no data thread.
    CFakeUnit(const InstalledTransceiverInfo& info, const TransceiverChannelRecord& capability, HKEY key,
              ITransceiverServices& services, const UnitTimings& timings)
        : CNetworkUnit(info, services, timings, std::make_unique<CFakeRoad>(), Traits{})
    {
        StartReceiving("fake-rx");
        if (!SendCommand(netunit::VersionRequest(RandomToken())) || (!HasAnswered() && !WaitForUnit()))
            return;
        TakeSoundVelocity();
        // The record owns the parameters and the channel points back into it; m_channels keeps
        // only a raw pointer, which the destructor clears.
        m_record = MakeChannelRecord(capability, 1, KiloHertzName(capability), 0.0, key);
        m_channel = MakeChannel(*m_record, 0);
        m_record->channel = m_channel.get();
        m_channels.push_back(m_record.get());
        // The ping copy starts equal to the record; Start refreshes it before each ping.
        m_pingRecord = *m_record;
        // The data thread starts last, after the record, channel and ping copy all exist.
        StartDataThread("fake-data");
    }
    // Threads are stopped before the channel list is cleared, so no thread reads the list or the
    // channel while they go away.
    ~CFakeUnit() override
    {
        StopThreads();
        m_channels.clear();
    }

    // Returns null when the installation holds no unit of kFakeType or no channel for it, so no
    // unit is built for this row.
    static std::unique_ptr<CTransceiver> Create(const TransceiverConstruction& c)
    {
        const auto info = c.UnitOfType(kFakeType);
        const auto channels = c.Channels(1);
        if (!info || channels.empty())
            return nullptr;
        return std::make_unique<CFakeUnit>(*info, channels[0], c.key, c.services, c.timings);
    }

    TransceiverType GetTypeCode() override { return kFakeType; }
    // Duration is reported in the scale of count times the sample interval times 1e7, so 1000
    // samples at an interval of 1e-5 give 100000.
    void Start(std::int64_t& duration) override
    {
        // A unit that cannot ping reports zero length and gives the ping up instead of arming the
        // road.
        if (CannotPing()) {
            duration = 0;
            GiveUpPing();
            return;
        }
        // Set before the link check, so a unit whose version answer has not come reports this
        // length yet arms nothing.
        duration = 10000000;
        if (!IsLinkReady())
            return;
        CopyRecordForPing(*m_record, m_pingRecord, true);
        // Each sample covers half the sound's travel during one interval, because the echo goes
        // out and back; at 1500 and 1e-5 that is 0.0075.
        m_pingRecord.sampleDistance = m_soundVelocity * m_pingRecord.sampleInterval * 0.5;
        HandPingValues(*m_record, m_pingRecord, *m_channel);
        // At least 100 samples are asked for, whatever range the channel computes.
        const int count = std::max(m_channel->ComputeSampleCount(m_pingRecord.sampleDistance), 100);
        ArmPing(static_cast<DWORD>(count));
        duration = static_cast<std::int64_t>(count * m_pingRecord.sampleInterval * 1e7);
    }
    void ProcessPing(std::uint64_t pingTime) override
    {
        if (CannotPing())
            return;
        std::uint32_t header[8];
        GetTrawlHeader(header);
        ClosePing(*m_channel, m_record.get(), header, pingTime);
    }
    CChannel* GetChannel() const { return m_channel.get(); }

private:
    // The link counts as ready as soon as the version answer has been taken.
    bool IsLinkReady() const override { return HasAnswered(); }
    std::optional<Clock::time_point> TendLink() override { return std::nullopt; }
    // Only "VA" is handled here; returning false for every other code leaves it to the skeleton.
    bool OnDatagram(const std::string& code, const BYTE*, std::size_t) override
    {
        if (code != "VA")
            return false;
        TakeVersionAnswer(false);
        return true;
    }
    void OnLinkLost(const CSampleRingBuffer::PingRecord&, bool) override {}
    // Restarts block numbering so each ping's first block reaches AddPowerSamples as block 0.
    void BeginPing(const CSampleRingBuffer::PingRecord&) override { m_block = 0; }
    void ConvertBlock(int readIndex, int count, DWORD) override
    {
        m_words.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            float i = 0.0f, q = 0.0f;
            Ring().ReadSample(&q, &i, nullptr, Ring().WrapIndex(static_cast<long long>(readIndex) + k), 0);
            m_words[static_cast<std::size_t>(k)] =
                rawpower::PowerToRaw(static_cast<double>(i) * i + static_cast<double>(q) * q);
        }
        m_channel->AddPowerSamples(m_words.data(), count, m_block++);
    }

    std::unique_ptr<StructChannelParameters> m_record;
    StructChannelParameters m_pingRecord;  // the trigger thread's copy for the ping
    std::unique_ptr<CChannel> m_channel;
    std::vector<std::int16_t> m_words;
    int m_block = 0;
};

// Writes a channel entry of the new type into temporary hives, registers the row, lets the sounder
// build the unit through the host callback, and waits for ten pings.
TEST(NetworkUnitSkeleton, NewTypeRowWithOnlyTelegramsAndConversionIsPingedByTheSounder)
{
    CTempHives hives;
    CRegistrySupport reg;
    ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
    CTransceiverInstallation installation;
    installation.Initialize();
    HKEY channels = installation.OpenChannelsKey();
    // A channel entry built by the QY42 helper, then given the new type's id and code so the new
    // row is chosen.
    CTrList entry = zv::test::QY42ChannelEntry(0x7F000001);
    entry.transceiverId = "FAKE";
    entry.type = kFakeType;
    installation.WriteChannelEntry(entry, channels);
    reg.CloseKey(channels);

    CTransceiverTypeTable types;
    types.Register({kFakeType, CModelSet::All(), &CFakeUnit::Create});
    CTestTransceiverServices services;
    const UnitTimings timings = zv::test::QY42FastTimings();
    CTestEchoSounderHost host;
    CFakeUnit* unit = nullptr;
    std::atomic<int> pings{0};
    // Keeps a raw pointer to the built unit while the sounder takes ownership of it; the pointer
    // is used only inside the sounder's scope.
    host.createTransceiver = [&](TransceiverType, int index, const InstalledTransceiverInfo& info, HKEY key) {
        auto t = types.Create(TransceiverConstruction{installation, index, info, key, services, timings});
        unit = dynamic_cast<CFakeUnit*>(t.get());
        return t;
    };
    // Every document notification asks the channel for a range of 60 and counts one ping.
    host.documentsNotify = [&] {
        if (unit)
            unit->GetChannel()->RequestRange(60.0);
        ++pings;
    };
    {
        CEchoSounder::Context c;
        c.host = &host;
        c.installation = &installation;
        c.transceiverTypes = &types;
        c.workerStartDelayMs = 0;
        CEchoSounder sounder;
        ASSERT_TRUE(
            sounder.Create({.context = c, .mode = CEchoSounder::kNormal, .rateMode = CEchoSounder::kMaximumRate}));
        ASSERT_NE(unit, nullptr);
        ASSERT_TRUE(unit->IsRunning());
        // Up to 30 seconds for ten notifications; on failure the count is printed.
        ASSERT_TRUE(zv::test::WaitUntil([&] { return pings.load() >= 10; }, 30s)) << pings.load();
        EXPECT_GE(unit->GetPingsCompleted(), 10u);
        // Each trigger except at most one still in flight must have ended in a completed ping.
        EXPECT_LE(static_cast<std::uint64_t>(CFakeRoad::triggers.load()), unit->GetPingsCompleted() + 1);
        EXPECT_EQ(unit->GetPlaceholders(), 0u);
        // The converted echo stands where the unit put it.
        CChannel::ParameterCopy copy;
        unit->GetChannel()->GetChannelParameters(copy);
        const auto peak = std::max_element(copy.Power.begin(), copy.Power.end());
        ASSERT_NE(peak, copy.Power.end());
        // The peak's index in the channel's power should lie within 5 of sample 200, where the
        // road put the echo.
        EXPECT_NEAR(static_cast<double>(peak - copy.Power.begin()), kBottomSample, 5.0);
    }
    // The root keys close only after the block above has destroyed the sounder and its unit.
    reg.CloseRootKeys();
}

}  // namespace
