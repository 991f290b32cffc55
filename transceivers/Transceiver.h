// The one interface through which the engine drives a transceiver. Every
// transceiver type and the replay of recorded files derive from it; the base
// keeps the per-channel records and answers look-ups of channel parameters.
// The records' registry values and "<name>_T.sav" files are CChannelSettings'
// work, the channel dialogs' runs CTransceiverChannelDialogs'.
#pragma once

#include "platform/Registry.h"
#include "platform/WinTypes.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/TransceiverTraits.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CModalSession;
namespace app {
struct CCmdUI;
}
class ITransceiverServices;
class ITransceiverDialogs;
struct SChannelRoles;
class CChannel;
struct ChannelParameters;

// Water temperature for the channel parameter look-up.
class ITemperatureSource
{
public:
    virtual ~ITemperatureSource() = default;
    virtual double GetTemperature() const = 0;
};

// A window a transceiver keeps open beside the program. It is ended with 4
// and deleted when the transceiver goes, unless it closed itself first and
// let go of it (CTransceiver::ReleaseModelessDialog).
class IModelessDialog
{
public:
    virtual ~IModelessDialog() = default;
    virtual void EndDialog(int result) = 0;
    // Brings the window in front of the program's others.
    virtual void BringToForeground() = 0;
};

// Threads: the records are read and written by the trigger thread (each
// ping's refresh and copy), read by the ping-data thread, and changed by the
// settings dialogs on the user-interface thread while the sounder pings; the
// values any of them change are taken and given under the records' lock.
class CTransceiver
{
public:
    enum TransceiverMode : int { kActive = 0, kPassive = 1, kTest = 2 };

    struct StructChannelParameters
    {
        CChannel* channel = nullptr;
        int channelNumber = 0;
        TransceiverChannelRecord capability;
        double pulseLengthTable[5] = {};
        double powerSteps[10] = {};
        double maxPower = 0.0;
        std::string description;
        double frequency = 0.0;
        double gainTable[5] = {};
        double gain = 0.0;
        double twoWayBeamAngle = 0.0;
        double bandwidth = 0.0;
        double angleSensitivityAlongship = 0.0, angleSensitivityAthwartship = 0.0;
        double beamWidthAlongship = 0.0, beamWidthAthwartship = 0.0;
        double angleOffsetAlongship = 0.0, angleOffsetAthwartship = 0.0;
        double further1 = 0.0;
        int further2 = 0;
        int sampleIntervalCount = 0;  // ticks of a 2 MHz clock
        int beamType = 0;
        std::string channelName;
        int transceiverMode = kActive;
        HKEY key = nullptr;
        double fixedDraft = 0.0, variableDraft = 0.0;
        double pulseLength = 0.0;
        double txPower = 0.0;
        double absorption = 0.0;
        double transducerZMinusDepth = 0.0;
        double transducerDepth = 0.0, transducerZ = 0.0, transducerX = 0.0, transducerY = 0.0;
        double transducerRoll = 0.0, transducerPitch = 0.0, transducerAzimuth = 0.0;
        double sampleDistance = 0.0;
        double sampleInterval = 0.0;
        double gain2 = 0.0;
        std::string transducerLabel;
        int fmPulse = 0;
        double fmPulseLength = 0.0, fmResolutionLength = 0.0, resolutionLength = 0.0, cwResolutionLength = 0.0;
        int filterType = 0;
        int doubleSampleRate = 0;
        // The transducer's share of the unit's output (SensitivityFactor).
        double sensitivityFactor = 0.0;
        // The unit is to get a new transmit set-up at its next Start.
        bool changed = false;
        // A replayed channel's remark, which its settings dialog hands back.
        std::string remark;
    };

    CTransceiver();
    // channelRoles: what the channels it makes need of the program around
    // them (not owned; it outlives the transceiver). Null: each channel runs
    // on its own.
    explicit CTransceiver(SChannelRoles* channelRoles);
    // A unit of the program: its channels' roles, the model and pinger mode
    // come from the program's services (not owned; they outlive the unit).
    // traits: those of the type table's row that made it; null: those of the
    // standard row of its type code.
    explicit CTransceiver(ITransceiverServices& services, const TransceiverTraits* traits = nullptr);
    virtual ~CTransceiver();
    CTransceiver(const CTransceiver&) = delete;
    CTransceiver& operator=(const CTransceiver&) = delete;

    // Driven by the trigger thread.
    virtual void Start(std::int64_t& duration) { duration = 0; }
    virtual void PrepareTrigger(int& useSharedTrigger, int* triggerValue) { useSharedTrigger = 0; }
    virtual void SetUp(int) {}
    virtual int Trigger(int kind) { return 0; }
    virtual bool IsReady() { return true; }
    virtual int GetBufferedPings() { return m_pingConsumed.load() ? 0 : 2; }
    virtual void SetPingRequest(int flag) {}
    virtual int SetPingMode(int mode) { return mode; }
    virtual bool HasPingData() { return true; }

    // Driven by the ping-data thread.
    virtual void ProcessPing(std::uint64_t pingTime) {}
    virtual int GetChannelDepths(double* depths, int trackerState) { return 0; }

    // The settings dialogs of a channel, on the user-interface thread. Each
    // runs its dialog modally on a copy of the channel's values and hands
    // back what OK confirmed under the records' lock. RunChannelDialog and
    // RunGeoChannelDialog answer 1 (shown, or no record for the channel), 0
    // when the dialog could not be shown; RunAdvancedDialog the same. -1:
    // the transceiver was destroyed while its dialog ran, and nothing of it
    // may be touched any more.
    virtual int RunChannelDialog(CChannel* channel);
    virtual int RunGeoChannelDialog(CChannel* channel);
    virtual int RunAdvancedDialog(CChannel* channel);
    // The settings dialog the unit's type shows for its channels (one of the
    // two above), answering as they do.
    int RunSettingsDialog(CChannel* channel);
    // Whether the channel dialog can be shown for the channel: there is a
    // record for it and someone to show it to.
    virtual bool HasChannelDialog(const CChannel* channel) const;
    // What the channel dialogs run on: CTransceiverChannelDialogs', and a
    // type's own (replay's).
    //
    // The program's services of a unit; null for a transceiver that is not
    // one (replay, tests).
    ITransceiverServices* Services() const { return m_services; }
    // The dialogs of the program that runs the unit; none without one. A
    // transceiver that is no unit of the program (replay) gets them where it
    // gets the rest of what it needs.
    virtual ITransceiverDialogs* Dialogs() const;
    // A copy of a record for a dialog to edit, taken under the records'
    // lock: the trigger thread copies the record for every ping.
    StructChannelParameters CopyRecord(const StructChannelParameters& record) const;
    // Held while a record's values are read or changed outside the
    // user-interface thread's dialogs, and while a dialog's confirmed values
    // are taken into the record.
    std::unique_lock<std::mutex> LockRecords() const { return std::unique_lock<std::mutex>(m_recordLock); }
    // Where the channel and the advanced dialog that run are kept, so that
    // they are ended with -1 when the transceiver goes.
    CModalSession*& ChannelDialogSlot() { return m_channelDialog; }
    CModalSession*& AdvancedDialogSlot() { return m_advancedDialog; }

    // Values that replay takes from the recorded file and its replay file
    // list; a live unit has none.
    virtual std::string GetRecordedText1() { return {}; }  // the path of the file replayed
    virtual std::string GetRecordedText2() { return {}; }  // the file name its recording gave it
    virtual std::string GetRecordedText3() { return {}; }  // the survey line text it was recorded under
    virtual int GetRecordedInteger1() { return 0; }        // "Change Installation" of the replay options
    virtual int GetRecordedInteger2() { return 0; }        // the list's fourth option word, 0 as built
    virtual int GetRecordedInteger3() { return 0; }        // "Save Data": the recorder stores replayed pings
    virtual double GetRecordedDouble1() { return -1.0; }   // the list's first spare double
    virtual double GetRecordedDouble2() { return -1.0; }   // its second spare double
    virtual double GetRecordedDouble3() { return -1.0; }   // its third spare double
    virtual double GetRecordedDouble4() { return -1.0; }   // its fourth spare double
    virtual int GetRecordedInteger4() { return 0; }        // the list's first further word
    virtual int GetRecordedInteger5() { return 0; }        // its second further word
    virtual int GetRecordedInteger6() { return 0; }        // its third further word
    virtual int GetRecordedInteger7() { return 0; }        // the list's first spare word
    virtual int GetRecordedInteger8() { return 0; }        // its second spare word
    virtual int GetRecordedInteger9() { return 0; }        // its third spare word
    virtual int GetRecordedInteger10() { return 0; }       // its fourth spare word

    virtual void Idle() {}
    virtual void SaveChannelSettings();
    virtual int LoadChannelSettings();
    virtual void ReadChannelSettings(StructChannelParameters& record);
    virtual int RequestStatus() { return 1; }
    virtual void EnterTestMode() {}
    virtual TransceiverType GetTypeCode() { return TransceiverType::HXU; }
    // What the program does differently for the unit's type: the traits it
    // was made with, else those of the standard row of its type code.
    const TransceiverTraits& Traits();
    // Opens the unit's diagnostic window, or brings it to the front; parent
    // is the window told (its empty message) when it has gone.
    virtual void ShowDiagnostics(int parent) {}
    // The depth row's message 0: the diagnostic window it opened has gone,
    // and the unit forgets it.
    virtual void ClearPendingFlag() {}
    virtual int ConfigureInterface(int) { return 0; }
    virtual int SendCommand(const void* command) { return 0; }
    // The diagnostic window's test selection; types without one ignore it.
    virtual int SendTestCommand(int mode) { return 0; }
    virtual int SupportsTestMode() { return 0; }
    // Menu commands of the type's own (its debug dialogs); false for any
    // other command, which goes on to the next transceiver.
    virtual bool OnCommand(unsigned id) { return false; }
    // The menu state of such a command; false for any other command.
    virtual bool OnUpdateCommand(app::CCmdUI& ui) { return false; }

    // The unit's loss was told by its silence, and it has not been heard
    // (for a unit that must be set up, set up) since; it gives each ping up
    // at once meanwhile. A unit being set up, refused or reprogrammed is not
    // lost. From any thread.
    bool IsLost() const { return m_lost.load(); }

    void SetEchoSounder(ITransceiverOwner* owner) { m_echoSounder = owner; }
    ITransceiverOwner* GetEchoSounder() const { return m_echoSounder; }
    // Tells the owner that this unit may have become ready; from any thread.
    void NoteReadinessChanged();
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    // The channel object at an index, null outside the channels (not its id).
    CChannel* GetChannelId(int index) const;
    StructChannelParameters* FindRecord(const CChannel* channel) const;
    std::string GetChannelName(const CChannel* channel) const;
    // The channel's transducer as the unit names it: the installation's
    // transducer name, else the operator's label; empty without a record.
    std::string GetTransducerName(const CChannel* channel) const;
    int GetChannelParameters(const CChannel* channel, std::string& description, std::string& channelName,
                             double& frequency, double& gain, double& twoWayBeamAngle, double& bandwidth,
                             double& beamWidthAlongship, double& beamWidthAthwartship,
                             double& angleSensitivityAlongship, double& angleSensitivityAthwartship,
                             double& angleOffsetAlongship, double& angleOffsetAthwartship, int& beamType,
                             double& soundVelocity, double& temperature) const;
    int GetChannelValues(const CChannel* channel, double& pulseLength, double& txPower, double& gain,
                         double& transducerDepth) const;
    // The largest entry of a channel's power table (its maximum power while
    // the table is empty), W; 0 for a channel it does not have.
    double GetMaxPower(const CChannel* channel) const;
    void SetChannelParameters(const CChannel* channel, const ChannelParameters& parameters);
    // Asks the unit for a new transmit set-up of every channel at its next
    // Start (a new sounder, a paired channel's new parameters).
    void MarkChannelsChanged();
    void SetAllChannelsPassive();
    // The transceiver mode of the channel's record, and of the channel with
    // its next ping.
    void SetChannelMode(CChannel* channel, int mode);
    void SetChannelPassive(int index);
    double GetMaxChannelValue() const;
    static int FindTableIndex(double value, const double* table, int count);
    // The sample interval of the record's pulse length: the capability's
    // interval at the nearest entry of the pulse-length table (the first
    // entry's distance counted as at most 1000, ties to the earlier entry).
    static double SelectSampleInterval(const StructChannelParameters& record);
    // (2a / (a + b))^2 x b: the part of the unit's output a load of a ohms
    // takes against the reference b.
    static double SensitivityFactor(double a, double b);
    // The engine's side of each ping, the same for every type ----------------
    //
    // The engine requests each unit's next ping once it is done with the
    // round; the unit answers each request once, with a ping made or without
    // one, through HandOverPing or GiveUpPing, the only road of a ping to
    // the owner. An answer without an open request (late, or twice) is
    // dropped, so that no round is completed by another round's answer.

    // Opens the request for the next ping and tells the type
    // (SetPingRequest). A lost unit's ping is given up at once: whether the
    // request or the unit's start comes first, the round never waits for it.
    void RequestNextPing();
    // The trigger thread's steps for the unit's ping (the type's Start,
    // PrepareTrigger and Trigger). A lost unit gives up the ping requested
    // of it; one taken back by a call of its own (a call-back, a set-up) is
    // neither started nor triggered meanwhile, one taken back by a ping of
    // its own still is (IsTakenBackByItsPing).
    void StartPing(std::int64_t& duration);
    void PrepareTriggerPing(int& useSharedTrigger, int* triggerValue);
    int TriggerPing(int kind);
    // The unit holds the trigger thread back: it is not ready, or pings of
    // its own are still to be taken (a unit that reports -1 never says when
    // its buffer drains, and holds nothing). A lost unit holds nothing.
    bool HoldsTrigger();
    // The request is open: the engine waits for the unit's answer.
    bool IsPingAwaited() const { return m_requestOpen.load(); }
    // The unit's answer to the engine's request, taken once; none while the
    // request is open or once taken.
    std::optional<SPingAnswer> TakeAnswer();
    // When the oldest trigger the unit has not answered yet was started
    // (monotonic 100-ns ticks); 0: none.
    std::int64_t GetUnansweredSince() const { return m_unansweredSince.load(); }
    // The longest the unit takes from a trigger to its answer or to telling
    // its loss by itself, with a margin (100-ns units), under the trigger
    // time-out in force; none: the engine never gives the unit up (a
    // replay, which waits for the operator). A type that does not say takes
    // the trigger time-out and a second.
    virtual std::optional<std::int64_t> GetAnswerBound(std::int64_t triggerTimeout);
    // The engine's bound for the trigger started at `since` has passed: the
    // unit is told lost through its own loss path and its ping given up.
    // False, and nothing done, when it answered or was given up since.
    bool GiveUpOverdue(std::int64_t since);
    void RequestPosition(int position);
    // The window the transceiver keeps open beside the program; a new one
    // ends the one before.
    void SetModelessDialog(std::unique_ptr<IModelessDialog> dialog);
    IModelessDialog* GetModelessDialog() const { return m_modeless.get(); }
    // The window closes itself and deletes itself: forgotten, not deleted.
    void ReleaseModelessDialog();
    bool TakeRequestedPosition(int& position);
    void ClearPingConsumed() { m_pingConsumed = 0; }
    int GetPingConsumed() const { return m_pingConsumed.load(); }

    // The transceiver's registry key (below which each channel has its own)
    // and the settings folder of the current profile, where "<name>_T.sav"
    // files live. The key is not owned by the base until SetRegistryKey.
    void SetRegistryKey(HKEY key) { m_key = key; }
    HKEY GetRegistryKey() const { return m_key; }
    void SetSettingsFolder(const std::string& folder) { m_settingsFolder = folder; }
    static std::string SettingsFileName(const std::string& folder, const std::string& channelName);

    void SetTemperatureSource(const ITemperatureSource* source) { m_temperature = source; }
    double GetSoundVelocity() const { return m_soundVelocity; }
    void SetSoundVelocity(double v) { m_soundVelocity = v; }

protected:
    // Where the type tells its loss (by silence) or hears the unit again.
    // Whoever waits for the unit looks again when the state changes; returns
    // the state before.
    bool SetLost(bool lost);

    // Held while a ping is made ready for the engine or given up, so that a
    // give-up and a hand-over of the same request never cross.
    std::unique_lock<std::mutex> LockHandOver() const { return std::unique_lock<std::mutex>(m_handOverLock); }
    // Answers the open request, the caller holding the hand-over lock; false
    // when none is open (or no owner listens), and then nothing is told.
    bool Answer(const std::unique_lock<std::mutex>& handOver, SPingAnswer answer);
    // The ping is in the unit's channels, made at `time` (a file time).
    bool HandOverPing(std::uint64_t time);
    // No ping for the open request: lost, cannot ping, or (passedOver) a
    // ping begun and passed over half way.
    bool GiveUpPing(bool passedOver = false);
    // The engine's bound passed: the type's own loss path, as its silence
    // would have told it (text, alarm, call-back, set-up again). Called on
    // one of the sounder's threads.
    virtual void TellLoss() { SetLost(true); }
    // A lost unit of the type comes back with a ping it makes on a trigger
    // (the ping given up with its round): it is started and triggered while
    // lost. Otherwise its own call (a call-back, a set-up) takes it back.
    virtual bool IsTakenBackByItsPing() const { return false; }
    // Whether a ping the unit was triggered for is still on its way once it
    // has answered (a unit that keeps pings ahead): the engine's bound then
    // runs on from the answer.
    virtual bool HasPingOnItsWay() { return false; }

    // A unit of the program (services set; its channels' roles are theirs)
    // or a transceiver with its channels' roles alone (services null).
    CTransceiver(ITransceiverServices* services, SChannelRoles* channelRoles,
                 const TransceiverTraits* traits = nullptr);

    // Given to every channel the type makes.
    SChannelRoles* ChannelRoles() const { return m_channelRoles; }
    // The trawl data of this ping as a channel's input header: depth state,
    // depth, opening state, opening; zeros without trawl data.
    void GetTrawlHeader(std::uint32_t words[8]) const;

    // What a unit type does with each of its channels when it is made: a
    // record from the installation's record of the channel (its number and
    // description, the tables, beam values and ten power steps of the
    // installation, the absorption given), with its registry key below the
    // unit's key, the settings stored there (the first pulse length and
    // full power where none are), the gain of its pulse length, and its
    // sample interval and distance at the unit's sound velocity.
    std::unique_ptr<StructChannelParameters> MakeChannelRecord(const TransceiverChannelRecord& capability,
                                                               int channelNumber, const std::string& description,
                                                               double absorption, HKEY unitKey);
    // "<kHz> kHz", the installation's nominal frequency where it has one.
    static std::string KiloHertzName(const TransceiverChannelRecord& capability);
    // The channel of a record, with the standard parts (bottom detector,
    // noise estimate and slope tracker) and the record's values.
    std::unique_ptr<CChannel> MakeChannel(const StructChannelParameters& record, int channelId);

    // The depths of the channels for the multipulse tracker, for a unit
    // that reports them: one place per channel in the order the sounder
    // counts its channels, each the channel's depth of the ping in hand
    // (its bottom found now when it was not yet), and the tracker's state
    // handed to each channel. Returns 1.
    int ReportChannelDepths(double* depths, int trackerState);

    // Closes a live ping of a channel on the ping-data thread: the ping's
    // trawl header, the motion at the ping and when the echo of the
    // channel's last bottom comes back (at the transducer of the record,
    // none: at the origin), then the ping itself.
    void ClosePing(CChannel& channel, const StructChannelParameters* record, const std::uint32_t header[8],
                   std::uint64_t pingTime);
    // The environment's sound velocity, kept as the unit's when it is a
    // good one; the last good one stays otherwise (a sample distance of 0
    // would stall the channels).
    void TakeSoundVelocity();
    // The environment's absorption at a frequency; none when it has no good
    // one.
    std::optional<double> EnvironmentAbsorption(double frequency) const;
    // A ping's absorption to the stored record, and its absorption, sample
    // distance and interval to the channel when any changed, so that the
    // channel rebuilds its tables only then.
    void HandPingValues(StructChannelParameters& stored, const StructChannelParameters& ping, CChannel& channel);
    // A slot's record for the ping being started: the stored record's
    // values, the environment's absorption, the sample interval of the
    // pulse length and its distance at the sound velocity, handed to the
    // channel.
    void PreparePingRecord(StructChannelParameters& stored, StructChannelParameters& ping, CChannel& channel,
                           double soundVelocity);
    // The unit's own dialog command is offered while there is someone to
    // show the dialog to (shown); false for any other command.
    static bool UpdateDialogCommand(app::CCmdUI& ui, unsigned id, bool shown);
    // The channels of slots (each with a record and a channel) let go, each
    // record's key closed; the channel list first, which points at them.
    template <typename Slots>
    void ReleaseSlotChannels(Slots& slots)
    {
        m_channels.clear();
        for (auto& s : slots) {
            if (s.record && s.record->key)
                RegCloseKey(s.record->key);
            s.channel.reset();
        }
    }
    // A copy of a record for the ping being started, and whether the unit is
    // to get a new transmit set-up with it; takeMark clears that mark (a
    // unit that cannot send the set-up yet leaves it).
    bool CopyRecordForPing(StructChannelParameters& record, StructChannelParameters& copy, bool takeMark);

    std::vector<StructChannelParameters*> m_channels;  // records are owned by the type
    // Set where the type ranges its pings (a trigger or replay thread), read
    // with the channel parameters on the ping-data and user-interface threads.
    std::atomic<double> m_soundVelocity{1500.0};

private:
    // The record of a channel read under the records' lock; false, and
    // nothing read, when the channel has none.
    template <class Read>
    bool ReadRecord(const CChannel* channel, Read read) const
    {
        const StructChannelParameters* r = FindRecord(channel);
        if (!r)
            return false;
        std::lock_guard<std::mutex> lock(m_recordLock);
        read(*r);
        return true;
    }

    ITransceiverServices* const m_services = nullptr;
    SChannelRoles* const m_channelRoles = nullptr;

    // Set by the owner after the type has started its threads.
    std::atomic<ITransceiverOwner*> m_echoSounder{nullptr};
    HKEY m_key = nullptr;
    std::string m_settingsFolder;
    std::atomic<int> m_requestedPosition{0};
    std::atomic<bool> m_positionPending{false};
    const ITemperatureSource* m_temperature = nullptr;
    std::atomic<int> m_pingConsumed{1};
    std::atomic<bool> m_lost{false};
    // The engine's request: open, answered (the answer kept for the engine),
    // or taken by the engine until the next request opens.
    enum class ERequest { Open, Answered, Taken };
    mutable std::mutex m_handOverLock;
    ERequest m_request = ERequest::Open;
    std::uint64_t m_requestNumber = 1;
    SPingAnswer m_answer;
    std::atomic<bool> m_requestOpen{true};
    std::atomic<std::int64_t> m_unansweredSince{0};
    mutable std::mutex m_recordLock;
    // The open channel and advanced dialogs (user-interface thread), ended
    // with -1 when the transceiver goes.
    CModalSession* m_channelDialog = nullptr;
    CModalSession* m_advancedDialog = nullptr;
    std::unique_ptr<IModelessDialog> m_modeless;
    const std::optional<TransceiverTraits> m_traits;
};
