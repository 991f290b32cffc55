// The single-channel network transceiver of installed type 3, driven over a
// datagram link (UDP in the program). A receive thread stores the unit's
// sample datagrams in the sample ring buffer and handles its other datagrams;
// a data thread brings the unit through its set-up sequence and turns each
// completed ping into power words for the channel.
//
// Threads: the receive thread waits on the link, the data thread on a
// condition; both waits end when the object stops (the link is stopped with
// it), so the destructor wakes, joins and only then lets the link go. Flags
// shared between the threads are atomics. The wait for a unit that has not
// answered goes through the program's services (the search dialog); without
// an operator to ask, the object waits on its own for a bounded time, so a
// worker thread never opens a window.
#pragma once

#include "base/AppIds.h"
#include "transceivers/DatagramLink.h"
#include "transceivers/NetworkUnit.h"
#include "transceivers/QY42Telegrams.h"
#include "transceivers/SampleRingBuffer.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/UnitSetupProgress.h"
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
struct TransceiverConstruction;

class CQY42 : public CNetworkUnit
{
public:
    static constexpr int kMaxPingSamples = 1000000;
    static constexpr int kMaxListedSamples = 60000;
    static constexpr int kMaxFilterLength = 10001;
    static constexpr int kSetupComplete = CUnitSetupProgress::kComplete;

    // Coefficients of the receive filter (filter types 2 to 4).
    struct FilterRecord
    {
        int length = 0;
        int divisor = 1;
        std::vector<float> real = std::vector<float>(kMaxFilterLength);
        std::vector<float> imaginary = std::vector<float>(kMaxFilterLength);
    };

    // Posted when the unit's event input closes.
    static constexpr UINT ID_EVENT_ANNOTATION = app::cmd::EVENT_ANNOTATION;
    static constexpr double kDefaultLoad = 68.0;  // ohms, when the installation gives none
    // The longest a ping is said to take (s): a hundred of the longest
    // pulse a channel keeps.
    static constexpr double kLongestPingPeriod = 100.0;
    static constexpr double kReferenceLoad = 1000.0;

    // link: the road to the unit; null (no road could be opened) leaves
    // the object without threads and channels, as does a unit of another
    // type. traits: its row's; null: its type's standard ones.
    CQY42(const InstalledTransceiverInfo& info, const std::optional<TransceiverChannelRecord>& channel, HKEY key,
          ITransceiverServices& services, const UnitTimings& timings, std::unique_ptr<IDatagramLink> link,
          const TransceiverTraits* traits = nullptr);
    ~CQY42() override;

    // The type table's maker: the object for an installed unit, over UDP to
    // the unit's address; null when the installation knows no such unit or
    // it is of another type.
    static std::unique_ptr<CTransceiver> Create(const TransceiverConstruction& construction);

    void Start(std::int64_t& duration) override;
    void PrepareTrigger(int& useSharedTrigger, int* triggerValue) override;
    void ProcessPing(std::uint64_t pingTime) override;
    int RequestStatus() override;
    // The multipulse tracker's depth: the channel's depth of the ping in
    // hand; the channel is handed the tracker's state.
    int GetChannelDepths(double* depths, int trackerState) override;
    TransceiverType GetTypeCode() override { return TransceiverType::QY42; }
    // The unit's interface configuration ("FPA0"): 0 when sent, 1 when
    // nothing was sent (no road, a unit that refused); a send the link
    // fails is the fatal report.
    int ConfigureInterface(int) override;

    // Filter coefficients; false (and nothing changed) when the length is
    // outside the coefficient tables.
    bool SetFilter(const FilterRecord& filter);

    // Decimation of the ping being set up, from the channel's sample clock.
    struct Decimation
    {
        int factor = 1;  // sample-rate factor
        int total = 0, des1 = 1, des2 = 1, des3 = 1, ticks = 0;
    };
    static Decimation ComputeDecimation(double pulseLength, int ticks);
    // What a ping of the record takes at least (s), which Start reports as
    // its duration: a hundred times the pulse it transmits (the FM pulse
    // with FM), else a second.
    static double PingPeriodBase(const StructChannelParameters& record);
    // The write slot's sample period (s) once the channel's sample interval
    // is known: lowered from period when the interval is finer.
    static double SamplePeriod(double period, double sampleInterval);
    static qy42::TransmitSettings ComputeTransmit(double frequency, double pulseLength, double fmPulseLength, bool fm,
                                                  double power, bool passive, float& transmitFrequency);
    // Turns count samples of channel 0 from index on into power values and
    // power words by the filter type; offset is the position of the first of
    // them in the ping, which sets where a decimated output falls. Returns
    // the number of values written (at most count).
    static int ConvertSamples(const CSampleRingBuffer& ring, int index, int count, long long offset, int filterType,
                              int des2, const FilterRecord& filter, double* power, std::int16_t* words);

    int GetSetupMask() const { return m_setup.Mask(); }
    std::string GetVersion() const;
    std::string GetDecimationLog() const;
    std::string GetInformationLog() const;
    std::uint64_t GetMotionTime() const { return m_lastMotionTime.load(); }
    CChannel* GetChannel() const { return m_channel.get(); }
    double GetSensitivityFactor() const { return m_sensitivityFactor; }
    std::uint64_t GetAuxiliaryInputs() const { return m_auxiliaryInputs.load(); }

private:
    bool IsLinkReady() const override { return m_ready.load(); }
    std::optional<Clock::time_point> TendLink() override;
    bool OnDatagram(const std::string& code, const BYTE* data, std::size_t size) override;
    void OnLinkLost(const CSampleRingBuffer::PingRecord& slot, bool timeout) override;
    void BeginPing(const CSampleRingBuffer::PingRecord& slot) override;
    void ConvertBlock(int readIndex, int count, DWORD processed) override;
    void EndPing(int slot, std::uint64_t start) override;

    bool SendData(const qy42::Bytes& telegram);
    // Whether a command that did not go out was refused by the link itself.
    bool LinkFailed() const;
    bool SendVersionRequest(DWORD token) { return SendCommand(qy42::VersionRequest(token)); }
    bool CreateChannels(HKEY key);
    void ConfigureTransmit();
    void LogDecimation();
    void CheckLink();
    void HandleAuxiliaryInput(const BYTE* data, std::size_t size);
    void HandleInformation(const BYTE* data, std::size_t size);
    // What a step of the unit's set-up does here beyond its mask.
    void TakeSetupStep(CUnitSetupProgress::Step step);
    void HandleStatus(const BYTE* data, std::size_t size);
    void HandleVersionAnswer(const BYTE* data, std::size_t size);
    void TakeEnvironment(StructChannelParameters& record);

    std::optional<TransceiverChannelRecord> m_capability;

    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_configuredBefore{false};
    std::atomic<bool> m_hardwareChanged{false};  // "HC" seen: transmit set-up due
    std::atomic<bool> m_reprogramming{false};
    std::atomic<bool> m_syncSeen{false};
    std::atomic<bool> m_receiveConfigured{false};
    std::atomic<bool> m_statusRequested{false};
    CUnitSetupProgress m_setup;
    std::atomic<bool> m_eventInput{false};

    mutable std::mutex m_textLock;
    std::string m_informationLog;
    std::string m_decimationLog;
    std::string m_version;

    // The channel slot.
    std::unique_ptr<StructChannelParameters> m_record;
    std::unique_ptr<CChannel> m_channel;
    std::atomic<int> m_des1{1}, m_des2{1}, m_des3{1};
    int m_sampleRateFactor = 1;
    double m_sensitivityFactor = 0.0;
    FilterRecord m_filter;
    std::mutex m_filterLock;
    StructChannelParameters m_pingRecord;  // copy taken by Start
    std::atomic<int> m_pingTicks{0};

    // Per-ping work (data thread only).
    std::vector<std::int16_t> m_powerWords;
    std::vector<double> m_power;
    // The ping's non-zero samples (first and second value, sample number),
    // which the channel takes as its traces once the ping is whole.
    std::vector<float> m_listedFirst, m_listedSecond;
    std::vector<std::uint32_t> m_listedNumber;
    int m_listed = 0;
    int m_blockNumber = 0;

    std::atomic<double> m_samplePeriod{1.0};
    std::atomic<int> m_filterType{1};
    std::atomic<std::uint64_t> m_lastMotionTime{0};
    std::atomic<std::uint64_t> m_auxiliaryInputs{0};
};
