// The four-channel GEO unit of installed type 4. A short TCP exchange wakes
// it; from then on it pings on the sounder's trigger broadcast and sends
// each channel's samples in datagrams, which a socket thread stores per
// channel (CQYNetPortGeo into CRawDataBuffer). The receive thread takes one
// ping of every present channel out of the buffers, turns it into power
// words for the channels and hands the ping to the sounder.
//
// A unit that cannot ping (no road to it, no channel) gives each ping up at
// once, and one that stays silent after a trigger gives its ping up after
// a deadline and loses contact until it is heard again; either way the
// sounder's other units go on.
//
// Threads: the socket thread waits on the link, the receive thread on a
// condition; both waits end when the object stops, so the destructor wakes,
// joins and only then lets the link go.
#pragma once

#include "platform/Socket.h"
#include "transceivers/DatagramLink.h"
#include "transceivers/GeoServices.h"
#include "transceivers/NetworkUnitLink.h"
#include "transceivers/QYNetPortGeo.h"
#include "transceivers/RawDataBuffer.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/UnitTimings.h"
#include "transceivers/UnitWake.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CChannel;

class CGEO : public CNetworkUnitLink, private IGeoPortOwner
{
public:
    static constexpr double kDefaultLoad = 68.0;  // ohms, when the installation gives none
    static constexpr double kReferenceLoad = 1000.0;
    // Sample setting of a channel before its first ping: its interval in
    // ticks of the unit's clock.
    static constexpr double kSettingClock = 3333000.0;
    static constexpr int kMinSamples = 100;
    // A float sample of the unit is this many times the power.
    static constexpr double kSampleScale = 2000000000.0;

    // geoServices: what the program gives the type (the decoder of its
    // header texts). link: the unit's datagram road; null (no road) leaves
    // the object without threads and channels, as does a unit of another
    // type. The capabilities are the installed channels, at most four.
    // traits: its row's; null: its type's standard ones.
    CGEO(const InstalledTransceiverInfo& info, const std::vector<TransceiverChannelRecord>& channels, HKEY key,
         ITransceiverServices& services, IGeoServices& geoServices, const UnitTimings& timings,
         std::unique_ptr<IDatagramLink> link, const TransceiverTraits* traits = nullptr);
    ~CGEO() override;

    // The type table's maker, which hands each unit the program's part of
    // the type: wakes the unit over TCP at its port and opens the datagram
    // road to it.
    static TransceiverTypeRow::Factory Maker(IGeoServices& geoServices);
    // "BEGIN" to the unit's TCP port; its answer (read, not used), empty
    // when none came within the wait.
    static std::string SendBegin(std::uint32_t address, std::uint16_t port, int waitMs);

    void Start(std::int64_t& duration) override;
    void PrepareTrigger(int& useSharedTrigger, int* triggerValue) override;
    int Trigger(int kind) override;
    void ProcessPing(std::uint64_t pingTime) override;
    int GetChannelDepths(double* depths, int trackerState) override;
    int RequestStatus() override;
    void EnterTestMode() override;
    TransceiverType GetTypeCode() override { return TransceiverType::GEO; }
    // Out of contact its ping is given up at once, but the trigger still
    // goes out: the unit's next whole ping brings the contact back.
    bool IsTakenBackByItsPing() const override { return true; }
    int GetBufferedPings() override { return -1; }
    // Always: a unit that cannot ping gives its pings up in Start.
    bool IsReady() override { return true; }
    void SetPingRequest(int flag) override;
    std::optional<std::int64_t> GetAnswerBound(std::int64_t triggerTimeout) override;
    // Keeps the sounder's ping mode in every channel slot.
    int SetPingMode(int mode) override;
    bool HasPingData() override { return m_pingStored.load(); }
    int ConfigureInterface(int) override { return 0; }
    // Brings the window the unit keeps open beside the program to the
    // front, when there is one.
    virtual void ActivateModelessDialog();

    // (2a / (a + b))^2 x b into the channel's slot and record.
    void SetSensitivityFactor(int channel, double a, double b);
    // Turns count bytes of float samples into the channel's power words,
    // hands them over and marks the channel's ping stored; once every
    // present channel holds the same ping, the sounder gets it.
    void StoreChannelData(const std::uint8_t* samples, std::uint32_t count, int channel, std::int32_t sequence,
                          std::uint64_t time);

    bool IsRunning() const { return m_running; }
    // Silent past the deadline after a trigger (at least as long as the
    // sounder waits for the trigger), or only text and parts of pings; a
    // whole ping again ends it.
    bool IsContactLost() const { return IsLost(); }
    std::uint64_t GetContactLosses() const { return m_contactLosses.load(); }
    // The deadline (ms after the first unanswered trigger): the unit's own
    // silence, and at least the sounder's wait for the trigger in force.
    std::uint64_t SilenceDeadlineMs() const;
    CChannel* GetSlotChannel(int slot) const;
    double GetSlotSensitivity(int slot) const;
    int GetChannelSetting(int channel) override;
    // The ping mode SetPingMode left in the slot.
    int GetSlotPingMode(int slot) const;
    std::uint64_t GetPingsCompleted() const { return m_pingsCompleted.load(); }
    // Pings passed over because a channel missed its part of them.
    std::uint64_t GetPingsDropped() const { return m_pingsDropped.load(); }
    std::uint64_t GetDroppedDatagrams() const { return m_port.GetDropped(); }
    const std::string& GetWaitText() const { return m_waitText; }
    // The port, for the socket thread and tests that feed it.
    CQYNetPortGeo& Port() { return m_port; }

private:
    struct Slot
    {
        bool present = false;
        std::unique_ptr<StructChannelParameters> record;
        std::unique_ptr<CChannel> channel;
        StructChannelParameters pingRecord;
        std::unique_ptr<CRawDataBuffer> buffer;
        std::vector<std::int16_t> power;
        std::atomic<int> setting{kMinSamples};
        std::atomic<int> pingMode{0};
        std::int32_t sequence = -1;
        std::uint64_t time = 0;
        bool stored = false;
        int block = 0;
        double sensitivity = 0.0;
        // The receive thread's copy of the datagram it read last.
        std::vector<std::uint8_t> bytes;
        std::int32_t readSequence = -1;
        std::uint64_t readTime = 0;
    };

    void SendToUnit(const geo::Bytes& datagram) override;
    void OnHeaderText(const std::string& text, std::uint64_t time) override;
    CRawDataBuffer* ChannelBuffer(int channel) override;
    bool TakeResendFlag() override { return m_resend.exchange(false); }

    bool CreateChannels(HKEY key, const std::vector<TransceiverChannelRecord>& channels);
    // The socket thread (the link's receive thread): each datagram to the
    // port, which fills the channels' buffers.
    bool TakeReceived(int result, const BYTE* data) override;
    std::size_t ReceiveCapacity() const override { return CSocket::kMaxUdpPayload + 1; }
    // The hand-over thread: each ping whole in every channel to the sounder.
    void HandOverThread();
    bool Pause(int ms);
    bool AllPresentHaveData() const;
    // The samples of a channel's ping, the hand-over lock held.
    void StoreChannel(const std::unique_lock<std::mutex>& handOver, const std::uint8_t* samples, std::uint32_t count,
                      int channel, std::int32_t sequence, std::uint64_t time);
    // A trigger left unanswered past the deadline loses the contact, and
    // the unit is told again where to send (off the sounder's threads).
    void CheckSilence();
    // The lost contact told, and the unit called back.
    void TellLoss() override;

    IGeoServices& m_geoServices;
    CQYNetPortGeo m_port{*this};
    std::array<Slot, geo::kMaxChannels> m_slots;
    std::string m_waitText;

    bool m_running = false;
    // When the first trigger the unit has not answered with a whole ping was
    // started, or the request since opened (monotonic ms); 0 when answered.
    std::atomic<std::uint64_t> m_unansweredSince{0};
    std::atomic<std::uint64_t> m_contactLosses{0};
    std::atomic<bool> m_pingStored{false};
    std::atomic<bool> m_resend{false};
    std::atomic<bool> m_statusRequested{false};
    std::atomic<bool> m_testMode{false};
    std::atomic<int> m_triggerValue{0};
    std::atomic<std::uint64_t> m_pingsCompleted{0};
    std::atomic<std::uint64_t> m_pingsDropped{0};
};
