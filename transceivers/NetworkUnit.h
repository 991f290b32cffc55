// What every network unit with a sample ring shares: the datagram link to
// the unit, the receive thread that stores the unit's sample datagrams in
// the ring and hands its other datagrams to the type, the data thread that
// keeps the link up and turns the ring's pings into the channels' samples,
// the stop and wake of both, the counting of the unit's silences (the
// placeholder for what never came, then the lost link), the not-ready rule
// of a unit that cannot ping, and the hand-over of each ping to the sounder.
//
// A type on it supplies its telegrams (how the link is brought up, what its
// other datagrams mean) and its conversion (what a block of the ring's
// samples becomes for its channels); the rest is here.
//
// Threads: the receive thread waits on the link; the data thread waits for
// a wake (samples written to the read slot, a ping request, a change of the
// link) or for the type's next deadline, never on a fixed interval. Both
// call the type, so the type's destructor calls StopThreads before its own
// members go. Flags shared between the threads are atomics.
#pragma once

#include "platform/WinTypes.h"
#include "transceivers/DatagramLink.h"
#include "transceivers/NetworkUnitLink.h"
#include "transceivers/SampleRingBuffer.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/UnitTelegrams.h"
#include "transceivers/UnitTimings.h"
#include "transceivers/UnitWake.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class CNetworkUnit : public CNetworkUnitLink
{
public:
    static constexpr int kPlaceholderSize = 8224;
    // The most samples a block of a ping taken at once.
    static constexpr int kMaxBlockSamples = 1000000;

    // What differs between the types on the skeleton, fixed at construction.
    struct Traits
    {
        int ringChannels = 1;
        // Writes of a sample datagram into a full ring before it is dropped.
        int ringWrites = 12;
        // Whether a lost link found by a datagram other than samples (not
        // by a silent wait) is noted in the time-out file too.
        bool noteEverySilence = true;
        // The road the trigger telegram takes.
        IDatagramLink::Path triggerPath = IDatagramLink::kData;
    };

    ~CNetworkUnit() override;

    // Ready for the next ping: the link is up and the last ping triggered
    // is all in the ring (a new ping starts its write slot over). A unit
    // that cannot ping delivers nothing more, not even a ping it had on its
    // way: it is ready, and gives each ping up in Start, so that the
    // sounder's other units go on.
    bool IsReady() override { return (IsLinkReady() && !PingInFlight()) || CannotPing(); }
    // The engine asks for the next ping's samples once it has taken the
    // last completed ping from the channel.
    void SetPingRequest(int flag) override
    {
        if (flag)
            m_pingMade = false;
        m_wake.Wake();
    }
    int SetPingMode(int mode) override
    {
        m_pingMode = mode;
        return mode;
    }
    int GetBufferedPings() override;
    std::optional<std::int64_t> GetAnswerBound(std::int64_t triggerTimeout) override;
    bool HasPingData() override;
    // Sends the trigger ("TE" for kind non-zero, else "TI") with the
    // samples the write slot asks for; 0 when not sent, and then nothing
    // of the ping will come.
    int Trigger(int kind) override;

    // What the receive thread does with one result of the link's Receive:
    // a datagram of that length is handled by its code, a silent wait
    // counted; false once the link has ended. Called on the receive thread
    // only, or (a fuzz target's way in) on a unit whose link never receives,
    // so that the thread has ended.
    bool TakeReceived(int result, const BYTE* data) override;

    bool IsRunning() const { return m_running; }
    bool IsRefused() const { return m_refused.load(); }
    // The unit will never ping: it refused this PC, or was never set up
    // (no road to it, the wait for it given up, no channel).
    bool CannotPing() const { return !m_running || m_refused.load(); }
    std::uint64_t GetPingsCompleted() const { return m_pingsCompleted.load(); }
    std::uint64_t GetPlaceholders() const { return m_placeholders.load(); }
    std::uint64_t GetLinkLosses() const { return m_linkLosses.load(); }
    // Datagrams too short, too long or of no code the unit sends.
    std::uint64_t GetDroppedDatagrams() const { return m_dropped.load(); }
    std::uint64_t GetGapEvents() const { return m_ring ? m_ring->GetLostSampleEvents() : 0; }

    // A token for the unit's version request.
    static DWORD RandomToken();

protected:
    // link: the road to the unit; null (no road could be opened) leaves the
    // unit without ring and threads. name: the unit's type in the texts.
    // typeTraits: those of the type table's row that made the unit; null:
    // its type's standard ones.
    CNetworkUnit(const InstalledTransceiverInfo& info, ITransceiverServices& services, const UnitTimings& timings,
                 std::unique_ptr<IDatagramLink> link, const Traits& traits,
                 const TransceiverTraits* typeTraits = nullptr);

    // The type's part -------------------------------------------------------

    // The link is up: the unit takes pings.
    virtual bool IsLinkReady() const = 0;
    // The unit takes a trigger.
    virtual bool TakesTriggers() const { return IsLinkReady(); }
    // Brings the link up or keeps it (data thread). The time the thread is
    // due again; none: only when woken; a time not later than now: at once.
    virtual std::optional<Clock::time_point> TendLink() = 0;
    // Whether the ring's samples are taken now (a unit in its set-up may
    // hold them).
    virtual bool TakesSamples() const { return true; }
    // A datagram other than samples and transmit started, by its code;
    // false: not one the unit sends.
    virtual bool OnDatagram(const std::string& code, const BYTE* data, std::size_t size) = 0;
    // The link was lost after the unit's silence (receive thread): the type
    // marks itself not ready, so that the data thread brings it up again.
    virtual void OnLinkLost(const CSampleRingBuffer::PingRecord& slot, bool timeout) = 0;
    // A ping's first block is about to be taken (data thread).
    virtual void BeginPing(const CSampleRingBuffer::PingRecord&) {}
    // Turns count samples of the ring from readIndex on, processed samples
    // of the ping before them, into the channels' samples.
    virtual void ConvertBlock(int readIndex, int count, DWORD processed) = 0;
    // The ping is whole; it started at start.
    virtual void EndPing(int slot, std::uint64_t start) {}

    // The skeleton's part ---------------------------------------------------

    // Starts the receive thread (with the ring) and the data thread; the
    // type calls them once its own members are ready.
    void StartReceiving(const char* receiveName);
    void StartDataThread(const char* dataName);
    bool Send(IDatagramLink::Path path, const netunit::Bytes& telegram);
    // A telegram on the command road, beside the interface's own SendCommand.
    using CTransceiver::SendCommand;
    bool SendCommand(const netunit::Bytes& telegram) { return Send(IDatagramLink::kCommand, telegram); }
    // Waits out ms; false once stopped.
    bool Pause(int ms) { return m_wake.Pause(ms); }
    // Sends the version request and, while it is not answered, waits for
    // the unit through the program's search dialog, or on its own for a
    // bounded time; true when the unit answered.
    bool WaitForUnit();
    // Marks the version answer; a refusing unit is never used again (beeps
    // once). Wakes the waits.
    void TakeVersionAnswer(bool refused);
    // Whether the unit handed the engine a ping since its last request, once:
    // only such a ping is closed on the channels (ping-data thread).
    bool TakePingMade() { return m_pingMade.exchange(false); }
    // Prepares the write slot's ping record for a ping of the samples
    // requested, and counts the ping on its way until its samples are all
    // in the ring (or given up).
    void ArmPing(DWORD requested);
    bool PingInFlight() const { return m_pingsStarted.load() != m_pingsInRing.load(); }
    void AbandonPingInFlight()
    {
        m_pingsInRing.store(m_pingsStarted.load());
        NoteReadinessChanged();
    }
    // The sample ring, there once StartReceiving has run on a unit with a
    // road; Ring() only then.
    bool HasRing() const { return m_ring != nullptr; }
    CSampleRingBuffer& Ring() { return *m_ring; }
    const CSampleRingBuffer& Ring() const { return *m_ring; }
    // An attempt at bringing the link up starts (data thread): the ring
    // starts empty, and the unit must answer the next version request anew.
    void StartLinkAttempt();
    // The unit answered a version request since the last attempt began.
    bool HasAnswered() const { return m_answered.load(); }
    // The ping mode the sounder gave with SetPingMode.
    int PingMode() const { return m_pingMode.load(); }
    // A datagram of the unit's that the type could not read.
    void NoteDroppedDatagram() { ++m_dropped; }
    // The unit shows it is alive without samples (a set-up acknowledgement
    // while the link is down): its silence starts over. Receive thread
    // only, as the counting of silences is.
    void ResetSilence() { m_silence = 0; }

    // A ping triggered before the last answer is still to come into the
    // ring: the engine's bound runs on.
    bool HasPingOnItsWay() override { return PingInFlight(); }
    // The engine's bound passed: the unit is lost at once (it gives its pings
    // up and is ready), and the receive thread loses the link as its silence
    // would have, so that the unit is set up again.
    void TellLoss() override;

private:
    bool BeforeReceive() override;
    void DataThread();
    void HandleDatagram(const BYTE* data, std::size_t size);
    void HandleSamples(const BYTE* data, std::size_t size);
    void TransmitStarted();
    void CompletePing(const std::unique_lock<std::mutex>& handOver);
    // The link lost after the unit's silence or the engine's bound (receive
    // thread): noted, the type's loss, the unit lost, the owner told.
    void LoseLink(const CSampleRingBuffer::PingRecord& slot, bool timeout);
    // A silent wait, or a datagram after a second without samples (timeout
    // false): the 9th in a row while a ping is on its way writes the
    // placeholder, more than 10 lose the link.
    void CountSilence(bool timeout);
    // The echo sounder's time of the ping's start, or now.
    std::uint64_t PingStart() const;

    const Traits m_traits;
    std::unique_ptr<CSampleRingBuffer> m_ring;
    std::string m_waitText;

    bool m_running = false;
    std::atomic<bool> m_refused{false};
    std::atomic<bool> m_answered{false};
    std::atomic<bool> m_waiting{false};  // the search wait is on
    std::atomic<int> m_pingMode{0};
    // The channel's input is free for the next ping's samples while the
    // engine's request is open (IsPingAwaited); it is from the start. Until
    // the engine has taken a completed ping, later pings wait in the ring, a
    // re-link included: their samples would otherwise join that ping and
    // leave their own empty.
    std::atomic<bool> m_pingMade{false};
    // The engine's bound passed: the receive thread loses the link.
    std::atomic<bool> m_lossOverdue{false};
    std::atomic<std::uint64_t> m_pingStartTime{0};
    std::atomic<std::uint64_t> m_pingsCompleted{0};
    std::atomic<std::uint64_t> m_placeholders{0};
    std::atomic<std::uint64_t> m_linkLosses{0};
    std::atomic<std::uint64_t> m_dropped{0};
    // Receive thread only.
    int m_silence = 0;
    std::uint64_t m_lastSampleTick = 0;

    std::uint64_t m_lastStartTime = 0;  // data thread
    // Pings started by the trigger thread and pings whose samples are all in
    // the ring (or given up); they differ while a ping is on its way.
    std::atomic<std::uint64_t> m_pingsStarted{0};
    std::atomic<std::uint64_t> m_pingsInRing{0};
    // The ring slot of a ping that the placeholder closed before any of its
    // samples came (-1: none): the unit made no ping that could be told, so
    // it is given up, not handed over. Cleared when the slot is armed again.
    std::atomic<int> m_emptySlot{-1};
};
