// The general-purpose HXU unit of installed type 0: up to four channels of
// one unit, each sampled by the unit and sent in "P" fragments. Making it
// is the whole start-up talk on the user-interface thread: the version
// handshake (with the no-contact question), the unit's identity and market
// segment, the offer of newer software from "HXUProg.hex" and its download,
// the channels, and the receive thread. Each Start sends the mode set, on
// which the unit pings by itself; the receive thread fills the channels and
// hands the sounder one ping time per complete ping.
//
// Threads: the trigger thread runs Start, PrepareTrigger and SetUp; the
// receive thread writes the slots and the channels' input; the ping-data
// thread runs ProcessPing. The slots, the trigger time and the ping
// interval are kept under one lock; the receive thread's wait ends when the
// object stops, so the destructor wakes it, joins and only then lets the
// link go.
#pragma once

#include "transceivers/DatagramLink.h"
#include "transceivers/HxuServices.h"
#include "transceivers/HxuTelegrams.h"
#include "transceivers/NetworkUnitLink.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/UnitTimings.h"
#include "transceivers/WholePingIntake.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CChannel;
class CModalSession;

class CHXU : public CNetworkUnitLink
{
public:
    static constexpr const char* kSoftwareFile = "HXUProg.hex";
    static constexpr std::int64_t kDefaultInterval = 10000000;  // 1 s in 100 ns units
    // A channel whose maximum power is above this pings at most every tenth
    // of its power-time product, below it every twentieth.
    static constexpr double kPowerThreshold = 3999.0;

    // How the start-up talk ended.
    enum class StartState { Running, NoLink, NoContact, Refused, WrongType, UnitFatal };

    // hxuServices: what the program gives the type (its questions and debug
    // dialog). link: the road to the unit; null leaves the object without
    // threads and channels. softwareFile: the unit's software file; empty:
    // none offered. index: the unit's place among the installed ones.
    // traits: its row's; null: its type's standard ones.
    CHXU(const InstalledTransceiverInfo& info, const std::vector<TransceiverChannelRecord>& channels, HKEY key,
         ITransceiverServices& services, IHxuServices& hxuServices, const UnitTimings& timings,
         std::unique_ptr<IDatagramLink> link, int index, const std::string& softwareFile,
         const TransceiverTraits* traits = nullptr);
    ~CHXU() override;

    // The type table's maker, which hands each unit the program's part of
    // the type: the road to the unit's port of its installed address, and
    // the software file from the units' software folder.
    static TransceiverTypeRow::Factory Maker(IHxuServices& hxuServices);

    void Start(std::int64_t& duration) override;
    // The set-up step: keeps the trigger time-out (100 ns units) as the
    // ping's time limit; the unit asks for the trigger broadcast while it
    // can ping.
    void PrepareTrigger(int& useSharedTrigger, int* triggerValue) override;
    // The trigger-time step: the ping's time limit counts from now.
    void SetUp(int timeout) override;
    // The unit pings by itself on the mode set: nothing is sent.
    int Trigger(int kind) override;
    std::optional<std::int64_t> GetAnswerBound(std::int64_t triggerTimeout) override;
    bool IsReady() override { return !m_fatal.load(); }
    void ProcessPing(std::uint64_t pingTime) override;
    int GetChannelDepths(double* depths, int trackerState) override;
    TransceiverType GetTypeCode() override { return TransceiverType::HXU; }
    // The unit runs a channel in test mode (mode 2): the mode set gives
    // such a channel no power and sets its test byte.
    int SupportsTestMode() override { return 1; }
    // "Debug HXU..." and the alarm commands.
    bool OnCommand(unsigned id) override;
    // "Debug HXU..." is offered while there is someone to show it to.
    bool OnUpdateCommand(app::CCmdUI& ui) override;

    // Sends the alarm datagram to the unit.
    void SendAlarm(bool on);
    // The box of a unit's fatal state with the unit's text; nobody waits
    // for it. Discovery shows it too when a unit answers in that state.
    static void ShowUnitError(const std::string& text);

    StartState GetStartState() const { return m_startState; }
    bool IsRunning() const { return m_startState == StartState::Running; }
    bool IsFatal() const { return m_fatal.load(); }
    const std::string& GetUnitVersion() const { return m_unitVersion; }
    // Whether new software was sent to the unit and taken whole.
    bool SoftwareDownloaded() const { return m_downloaded; }
    CChannel* GetSlotChannel(int slot) const;
    std::uint64_t GetPingsCompleted() const { return m_pingsCompleted.load(); }
    // Datagrams from the unit that were short or lied about their counts.
    std::uint64_t GetDroppedDatagrams() const { return m_dropped.load(); }
    // Datagrams the receive thread took from the unit.
    std::uint64_t GetReceivedDatagrams() const { return m_received.load(); }
    // The seven debug flags of the debug dialog.
    std::array<int, 7> GetDebugFlags() const;
    void SetDebugFlags(const std::array<int, 7>& flags);

    // The thermistor's resistance (ohms) of a fragment's word; 0 when the
    // word gives none.
    static double ThermistorOhms(std::uint16_t word);
    // A motion word in hundredths of a volt.
    static std::int16_t MotionHundredths(std::uint16_t word);

private:
    struct Slot
    {
        bool installed = false;
        std::unique_ptr<StructChannelParameters> record;
        std::unique_ptr<CChannel> channel;
        StructChannelParameters pingRecord;
        std::uint32_t nextExpected = hxu::kNoSample;
        std::uint32_t fragments = 0;
    };

    bool Handshake(bool offerSoftware);
    void OfferSoftware();
    bool Download(std::FILE* file);
    // One reply from the unit within the wait; empty on silence or stop.
    std::vector<BYTE> Await(int waitMs);
    void CreateChannels(HKEY key, const std::vector<TransceiverChannelRecord>& channels);
    bool SendConnect();
    // The link's receive thread: the connect first, then each datagram or
    // silent wait, with the keep-alive every so many waits.
    bool ReceiveStarting() override { return SendConnect(); }
    std::size_t ReceiveCapacity() const override { return hxu::kMaxReceived; }
    int ReceiveWaitMs() const override { return m_timings.hxuReceiveWaitMs; }
    bool TakeReceived(int result, const BYTE* data) override;
    void OnDatagram(const BYTE* data, std::size_t size);
    // A "P" fragment: the status bits and the samples under the lock, then
    // what they gave the sensors and the sounder.
    void OnFragment(const hxu::Fragment& f);
    // What a fragment brought, handed over once the lock is let go.
    struct FragmentOutcome
    {
        bool started = false;   // it began the slot's ping
        bool gap = false;       // samples before it were missing
        bool complete = false;  // every slot's ping is whole
        bool lost = false;      // the unit was past the ping: given up
        std::uint64_t pingStart = 0;
        std::array<bool, 2> raised{};  // status bits that went from clear to set
    };
    // The steps under m_lock.
    void TakeStatusBits(BYTE status, FragmentOutcome& outcome);
    void TakeSamples(const hxu::Fragment& f, std::uint64_t now, FragmentOutcome& outcome);
    void StartOrGiveUpPing(const hxu::Fragment& f, std::uint64_t now, FragmentOutcome& outcome);
    // Samples the unit skipped before the fragment, added empty.
    void FillGap(const hxu::Fragment& f, FragmentOutcome& outcome);
    void AddFragmentSamples(const hxu::Fragment& f);
    // The steps after it.
    void PostStatusCommands(const FragmentOutcome& outcome);
    void TakeSensorWords(const hxu::Fragment& f, std::uint64_t now, const FragmentOutcome& outcome);
    // The ping whole, or passed over: the engine's answer.
    void AnswerOutcome(const FragmentOutcome& outcome, std::uint64_t now);
    void OnUnitError(const std::string& text);
    bool PingAwaited() const;
    // A silent wait: counted while a ping is awaited, and all along while
    // the unit is lost; false ends the receive thread.
    bool CountSilence();
    // The lost contact told: the ping awaited dropped, the unit lost.
    void LoseContact();
    // "C", then the last mode set, on which a unit back pings; false when
    // the link cannot send.
    bool CallBack();
    void TellLoss() override;
    void RunDebugDialog();

    const int m_index;
    const std::string m_softwareFile;
    StartState m_startState = StartState::NoLink;
    std::string m_unitVersion;
    bool m_downloaded = false;

    std::array<Slot, hxu::kMaxChannels> m_slots;
    // The slots' pings, under m_lock.
    CWholePingIntake m_intake{hxu::kMaxChannels};
    mutable std::mutex m_lock;
    std::uint64_t m_triggerTime = 0;
    std::int64_t m_pingLimit = kDefaultInterval;  // the copy the receive thread reads
    std::array<int, 2> m_statusState{};           // 0 unknown, 1 clear, 2 set
    std::array<int, 7> m_debugFlags{};
    IHxuServices& m_hxuServices;
    // The debug dialog while it runs, ended when the unit goes.
    CModalSession* m_debugDialog = nullptr;

    std::atomic<bool> m_fatal{false};
    // The slots' ping of this round is whole: ProcessPing closes it. Cleared
    // by each Start, so a round the unit gave up closes nothing.
    std::atomic<bool> m_pingMade{false};
    // The last mode set sent (under m_lock): a lost unit pings on it once it
    // is back, and is heard again.
    hxu::Bytes m_lastModeSet;
    std::atomic<std::uint64_t> m_pingsCompleted{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_received{0};
    // Receive thread only: its waits, and its silent ones while a ping is
    // awaited or the unit is lost.
    int m_waits = 0;
    int m_silent = 0;
};
