// A transceiver of the test suite: a stand-in unit that answers each trigger
// with one seeded ping, carried through the real sample ring buffer and the
// real channel intake, so that the engine runs end to end in tests and
// benchmarks. Not a product feature.
//
// In shared-trigger mode it waits for the trigger datagram on a UDP port, as
// a networked unit does, and keeps the datagrams it received.
#pragma once

#include "engine/ChannelRoles.h"
#include "platform/Socket.h"
#include "transceivers/SampleRingBuffer.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverServices.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Calls in the order they happened, from every thread.
class CCallLog
{
public:
    void Add(const std::string& entry);
    std::vector<std::string> Entries() const;
    std::size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};

class CTestTransceiver : public CTransceiver
{
public:
    struct Options
    {
        std::string name = "TEST";
        int channels = 1;
        std::uint32_t seed = 1;
        int samplesPerPing = 500;
        int samplesPerDatagram = 100;
        int bottomSample = 300;          // a strong echo here, 0 for none
        int bufferedPings = -2;          // -2: the base class's answer
        std::int64_t minimumPeriod = 0;  // answer of Start, 100-ns units
        bool sharedTrigger = false;      // wait for the UDP trigger datagram
        WORD triggerPort = 12345;
        // The channels detect their bottom with the program's own detector,
        // as a unit's channels do, in an echo that fades into the ground
        // below the bottom sample; otherwise they find none.
        bool detectsBottom = false;
        CCallLog* log = nullptr;
        SChannelRoles* links = nullptr;  // given to every channel
        // A unit of a program: the model, pinger mode and the channels'
        // links (in place of links) come from these.
        ITransceiverServices* services = nullptr;
        // The traits it is made with; null: those of its type code.
        const TransceiverTraits* traits = nullptr;
        std::function<void()> onStart;         // called by Start, on the trigger thread
        std::function<void()> onPingComplete;  // last sample stored, before the hand-off
        // What IsReady answers; empty: ready. A unit made ready by its test
        // tells its owner (NoteReadinessChanged) as a real unit does.
        std::function<bool()> ready;
        // The depth (m) each channel reports to the multipulse tracker;
        // empty: the bottom sample's.
        std::function<double()> channelDepth;
        // Whether ProcessPing closes a ping on the channels (a unit that
        // made none this round closes none); empty: always.
        std::function<bool()> closesPing;
        // Whether a ping delivered is handed to the engine (a unit that
        // never answers); empty: always.
        std::function<bool()> answers;
        // The time each ping (counted from 0) is handed over at; none: the
        // ping is passed over half way. Empty: the time it is handed over.
        std::function<std::optional<std::uint64_t>(int ping)> pingTime;
        // Called as the engine requests the next ping, on its ping-data
        // thread.
        std::function<void()> onRequest;
        // What GetAnswerBound answers (100-ns units); -1: the base's, 0:
        // none.
        std::int64_t answerBound = -1;
    };

    explicit CTestTransceiver(const Options& options);
    ~CTestTransceiver() override;

    void Start(std::int64_t& duration) override;
    void PrepareTrigger(int& useSharedTrigger, int* triggerValue) override;
    int Trigger(int kind) override;
    int GetBufferedPings() override;
    bool IsReady() override { return !m_options.ready || m_options.ready(); }
    void SetPingRequest(int flag) override;
    void ProcessPing(std::uint64_t pingTime) override;
    int GetChannelDepths(double* depths, int trackerState) override;
    std::optional<std::int64_t> GetAnswerBound(std::int64_t triggerTimeout) override;
    // Tells the unit's loss as a type does by its silence, or hears it again.
    void MakeLost(bool lost) { SetLost(lost); }

    // What the unit answers to SupportsTestMode.
    int testMode = 0;
    int SupportsTestMode() override { return testMode; }
    // The record's copy for a ping and its changed mark, as a unit takes them.
    bool TakeForPing(StructChannelParameters& record, StructChannelParameters& copy, bool takeMark = true)
    {
        return CopyRecordForPing(record, copy, takeMark);
    }

    int GetTriggers() const;
    int GetPingsDelivered() const;
    // The trigger datagrams received in shared-trigger mode.
    std::vector<std::string> GetTriggerDatagrams() const;
    // Power word of sample i of ping p on channel ch, as delivered.
    static std::int16_t ExpectedPower(std::uint32_t seed, int ping, int channel, int sample, int bottomSample);
    bool IsListening() const { return m_socket.IsOpen(); }

private:
    void ReceiveThread();
    void Log(const std::string& entry);
    void DeliverPing(int ping);

    Options m_options;
    std::vector<std::unique_ptr<StructChannelParameters>> m_records;
    std::vector<std::unique_ptr<CChannel>> m_channelObjects;
    CSampleRingBuffer m_ring;
    CSocket m_socket;
    std::shared_ptr<CStopEvent> m_stopEvent = std::make_shared<CStopEvent>();

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    int m_pendingTriggers = 0;
    int m_triggers = 0;
    int m_delivered = 0;
    int m_requests = 0;
    bool m_stop = false;
    std::vector<std::string> m_datagrams;
    std::uint32_t m_sampleNumber = 1000;
    std::thread m_thread;
};
