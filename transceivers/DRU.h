// The ISA-card transceiver of installed type 1, reached only through its
// driver's device "\\.\DruDev": 7-byte commands are written to it, sample
// blocks read from it, and three control codes report the card's state. One
// card has at most two channels: a high-frequency one (200 kHz) and a
// low-frequency one (38 or 50 kHz), each on its own clock divider.
//
// Making it checks the card (its driver's state, its id against the
// installation and the model's market, its health), makes the channels
// with their power translation tables and starts the card thread. Each
// Start sends the configure command, each Trigger the trigger command; the
// card streams blocks all the time it runs, and the card thread hands the
// channels the ping that follows a trigger (CDruIntake) and the sounder one
// ping time per complete ping. A read, write or block fault restarts the
// card by its stop and start commands; a card that stops sending counts as
// a fault too. The card is lost (its pings given up at once, its channels
// without a depth) from a ping that does not start in time until it pings
// again, and for good once it cannot be restarted (its driver gone).
//
// Threads: the trigger thread runs Start, PrepareTrigger and Trigger; the
// card thread reads; the ping-data thread runs ProcessPing. The error and
// restarted flags are atomics, the ping limit and trigger time kept under
// one lock, and the command writes of all threads under another.
#pragma once

#include "platform/WinTypes.h"
#include "transceivers/DruDialogs.h"
#include "transceivers/DruIntake.h"
#include "transceivers/DruServices.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/UnitTimings.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CChannel;
class CModalSession;

class CDRU : public CTransceiver
{
public:
    static constexpr const char* kDeviceName = "\\\\.\\DruDev";
    static constexpr DWORD kReadStatus8 = 0x9C406400;   // 1 byte: card health, both low bits set
    static constexpr DWORD kReadCardId = 0x9C406404;    // 2 bytes: 4095 no card, else the id
    static constexpr DWORD kReadStatus32 = 0x9C406408;  // 4 bytes: driver state
    static constexpr WORD kNoCard = 4095;
    static constexpr DWORD kDriverErrorBits = 0x000FFFFF;
    // The driver's settings, which its installation tool writes and the
    // program only reads.
    static constexpr const char* kParametersKey = "System\\CurrentControlSet\\Services\\DruDriver\\Parameters";

    // The card's commands: byte 0 of the 7 written.
    enum Command : BYTE {
        kTrigger = 2,
        kTriggerExternal = 3,
        kStop = 4,
        kStart = 5,
        kAlarmOff = 6,
        kAlarmOn = 7,
        kConfigure = 8,
    };
    static constexpr DWORD kCommandLength = 7;
    // The card's clock, which each channel divides down to its frequency.
    static constexpr double kClockHz = 14318180.0;
    static constexpr std::int64_t kDefaultInterval = 10000000;  // 1 s in 100 ns units
    static constexpr BYTE kDefaultHighTotal = 36;
    static constexpr BYTE kDefaultLowTotal = 188;

    enum class StartState { Running, NoCard, WrongType };

    // The six counts of the configure command, in its order.
    using Counts = std::array<BYTE, DruDebugDialogValues::kCountCount>;

    // key: the unit's registry key (its channels' keys go below it);
    // druServices: what the program gives the type (its debug dialog);
    // index: the card's place among the installed units, which it needs
    // for nothing; powerFolder: where the channels' power translation files
    // lie; traits: its row's, null: its type's standard ones.
    CDRU(const InstalledTransceiverInfo& info, const std::vector<TransceiverChannelRecord>& channels, HKEY key,
         ITransceiverServices& services, IDruServices& druServices, const UnitTimings& timings, int index,
         const std::string& powerFolder, const TransceiverTraits* traits = nullptr);
    ~CDRU() override;

    // The type table's maker, which hands each card the program's part of
    // the type, the power translation files' folder among it.
    static TransceiverTypeRow::Factory Maker(IDruServices& druServices);

    // Asks the driver for its card. True when a card answered: *cardId is
    // its id, and each setting asked for is the driver's (-1 when it has
    // none; all -1 when its key cannot be read). False, with nothing else
    // read, when the device does not open or answers no card. Any pointer
    // may be null.
    static bool ReadDriverParameters(WORD* cardId, DWORD* ioBaseAddress, DWORD* dmaChannel, DWORD* interruptLevel);
    // The part of the card's id that names its type: the number the
    // installation keeps for the card (its channels' HWversion) and the
    // card's check compares.
    static WORD CardIdentity(WORD cardId) { return static_cast<WORD>(cardId & 0xFF); }

    // The clock divider of a nominal frequency (kHz), and the counts of a
    // channel on it: the high count of its power share, the pulse count of
    // its pulse duration (s).
    static BYTE Divider(int kiloHertz);
    static BYTE HighCount(BYTE divider, double power, double maxPower);
    static BYTE PulseCount(BYTE divider, double pulseDuration);

    void Start(std::int64_t& duration) override;
    // The set-up step: keeps the trigger time-out (100 ns units) as the
    // ping's time limit; the card is triggered on its own.
    void PrepareTrigger(int& useSharedTrigger, int* triggerValue) override;
    int Trigger(int kind) override;
    std::optional<std::int64_t> GetAnswerBound(std::int64_t triggerTimeout) override;
    void ProcessPing(std::uint64_t pingTime) override;
    // The multipulse tracker's depths, as the general-purpose unit gives
    // them.
    int GetChannelDepths(double* depths, int trackerState) override;
    TransceiverType GetTypeCode() override { return TransceiverType::DRU; }
    // A lost card is triggered each round all the same: the only way it
    // pings again.
    bool IsTakenBackByItsPing() const override { return true; }
    // "Debug DRU..." and the alarm commands.
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(app::CCmdUI& ui) override;

    // Opens the device for the alarm command alone, as the card may be
    // used by no sounder.
    static bool SendAlarm(bool on);

    StartState GetStartState() const { return m_startState; }
    bool IsRunning() const { return m_startState == StartState::Running; }
    // The channel of a slot (CDruIntake::kLow or kHigh); null when empty.
    CChannel* GetSlotChannel(int slot) const;
    bool IsCalibrated(int slot) const { return m_intake.IsCalibrated(slot); }
    CDruIntake& Intake() { return m_intake; }
    // The counts of the last configure command.
    Counts GetConfigureCounts() const;
    DruDebugDialogValues GetDebugValues() const;
    void SetDebugValues(const DruDebugDialogValues& values);
    std::uint64_t GetPingsCompleted() const { return m_pingsCompleted.load(); }
    std::uint64_t GetRestarts() const { return m_restarts.load(); }
    bool IsCardThreadRunning() const { return m_threadRunning.load(); }

private:
    struct Slot
    {
        std::unique_ptr<StructChannelParameters> record;
        std::unique_ptr<CChannel> channel;
        StructChannelParameters pingRecord;
        BYTE divider = 0;
    };

    bool CheckCard();
    void CreateChannels(HKEY key, const std::vector<TransceiverChannelRecord>& channels,
                        const std::string& powerFolder);
    bool OpenHandles();
    void CloseHandles();
    // Writes a command on the card's write handle; false when not all of
    // it was taken.
    bool WriteCommand(const Counts& parameters, BYTE code);
    bool WriteCommand(BYTE code) { return WriteCommand(Counts{}, code); }
    void Fault(bool alarm);
    void CardThread();
    void RunCard();
    bool RestartCard();
    // Waits the time, or until the object stops.
    void Pause(int ms);
    // One read of blocks; false when it failed (or the object stops).
    bool ReadBlocks(std::vector<BYTE>& buffer, int blocks, std::uint64_t& when);
    void WatchReads();
    // The ping is whole: handed to the engine when it awaits one.
    void HandOverWholePing(std::uint64_t pingTime);
    // The engine's bound passed: the card is told lost as at 45097.
    void TellLoss() override;
    void RunDebugDialog();

    InstalledTransceiverInfo m_info;
    ITransceiverServices& m_services;
    IDruServices& m_druServices;
    const UnitTimings m_timings;
    StartState m_startState = StartState::NoCard;

    HANDLE m_write = INVALID_HANDLE_VALUE;
    std::mutex m_writeLock;
    CDruIntake m_intake;
    std::array<Slot, CDruIntake::kSlots> m_slots;

    mutable std::mutex m_lock;
    std::uint64_t m_triggerTime = 0;
    std::int64_t m_pingLimit = kDefaultInterval * 10;  // the copy the card thread reads
    Counts m_configure{kDefaultHighTotal, 0, 0, kDefaultLowTotal, 0, 0};
    bool m_override = false;
    Counts m_overrideCounts{};
    bool m_trace1 = false;
    bool m_trace2 = false;
    CModalSession* m_debugDialog = nullptr;

    std::atomic<bool> m_error{false};
    std::atomic<bool> m_restarted{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_threadRunning{false};
    // The card's ping of this round is whole: ProcessPing closes it. Cleared
    // by each Start, so a round it gave up closes nothing.
    std::atomic<bool> m_pingMade{false};
    std::thread m_cardThread;

    // The read handle and the watch on its reads: a read that waits longer
    // than the card's time-out is cancelled, as a card that stopped sending
    // never ends it.
    std::mutex m_readLock;
    std::condition_variable m_readChanged;
    HANDLE m_read = INVALID_HANDLE_VALUE;
    std::int64_t m_readSince = 0;  // steady milliseconds; 0 no read waits
    bool m_readCancelled = false;
    std::thread m_watchThread;

    std::atomic<std::uint64_t> m_pingsCompleted{0};
    std::atomic<std::uint64_t> m_restarts{0};
};
