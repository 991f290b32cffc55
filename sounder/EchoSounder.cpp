#include "sounder/EchoSounder.h"

#include "base/AppIds.h"
#include "base/ModelTable.h"
#include "base/ReplayFileList.h"
#include "engine/Channel.h"
#include "engine/MultiPulse.h"
#include "engine/OperationDialogValues.h"
#include "engine/SequenceControl.h"
#include "platform/FileTime.h"
#include "platform/MessageDispatcher.h"
#include "platform/Paths.h"
#include "platform/ThreadName.h"
#include "sensors/Annotation.h"
#include "sounder/DbPingText.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverTypeTable.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

constexpr std::int64_t kTicksPerMs = 10000;
constexpr std::int64_t kTicksPerSecond = 10000000;

std::int64_t Monotonic()
{
    return static_cast<std::int64_t>(CFileTime::Monotonic());
}

// A ping interval in seconds as the trigger thread's 100-ns count: only a
// positive one no longer than the longest the operator can set, so that a
// value from a tracker or a pinger never overflows the count.
bool IntervalTicks(double seconds, std::int64_t& ticks)
{
    if (!(seconds > 0.0 && seconds <= SOperationDialogValues::kLargestValue))
        return false;
    ticks = static_cast<std::int64_t>(seconds * 1e7);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

CEchoSounder::CEchoSounder() = default;

CEchoSounder::~CEchoSounder()
{
    // No time annotation of a sounder that is going.
    m_annotation.reset();
    // The workers change the channel records before every ping: save them
    // once the workers have ended.
    StopThreads();
    // The survey control exchange reads the sounder's mode and recorder:
    // its worker ends before either goes.
    m_surveyControl.reset();
    // The recorder closes its files while the channels it reads still exist.
    m_recorder.reset();
    StopTransceivers();
    // The list goes after the ping-data thread that notifies it and before
    // the channels its documents read.
    m_documents.reset();
    // Nothing requests single targets any more: the calibration component
    // can go.
    m_calibration.Release();
    // Transceivers (with their channels and threads) go after the workers
    // that call them.
    m_transceivers.clear();
}

bool CEchoSounder::Create(const Request& request)
{
    TakeRequest(request);
    if (!CreateTransceivers(request.files))
        return false;
    if (GetChannelCount() == 0)
        return true;
    PrepareChannels();
    CreateChannelParts(request.sequenceFile);
    StartThreads();
    return true;
}

void CEchoSounder::TakeRequest(const Request& request)
{
    static CNoEchoSounderHost alone;
    m_context = request.context;
    m_host = m_context.host ? m_context.host : &alone;
    m_key = request.key;
    m_mode = request.mode;
    if (!m_annotation)
        m_annotation = m_host->CreateAnnotation();
    if (!m_documents)
        m_documents = m_host->CreateDocuments();
    // A replay triggers itself and runs no sequence.
    const bool replay = m_mode == kReplay;
    m_trigger = replay ? kTriggerInternal : request.trigger;
    m_sequenceFlag = replay ? 0 : request.sequence;
    m_hbx = request.hbx;
    m_triggerDatagram.Resolve(m_context.adapterAddress, m_context.triggerDestination, m_context.triggerPort);
    SetStartPacing(request.rateMode, request.interval);
    m_triggerTimeout = kDefaultTriggerTimeout;
}

void CEchoSounder::SetStartPacing(int rateMode, std::int64_t interval)
{
    int rate = rateMode;
    if (rate == kMultiPulse) {
        m_multiPulseOn = true;
        rate = kMaximumRate;
    }
    m_simplePinger = m_context.simplePinger;
    if (m_simplePinger) {
        rate = kInterval;
        interval = SimplePingerInterval();
    }
    if (rateMode == kPinger) {
        m_pingerOn = true;
        rate = kInterval;
        interval = kTicksPerSecond;
    }
    m_rateMode = rate;
    m_interval = interval;
    m_pacer.RestartSchedule(0);
}

bool CEchoSounder::CreateTransceivers(const CReplayFileList* files)
{
    if (m_mode != kReplay)
        return CreateInstalledTransceivers();
    const CReplayFileList* list = files && !files->IsEmpty() ? files : nullptr;
    m_saveData = list ? list->m_saveData : 0;
    if (auto replay = m_host->CreateReplay(list, m_key)) {
        replay->SetEchoSounder(this);
        m_transceivers.push_back(std::move(replay));
    }
    return true;
}

bool CEchoSounder::CreateInstalledTransceivers()
{
    if (!m_context.installation)
        return true;
    const CTransceiverTypeTable& types =
        m_context.transceiverTypes ? *m_context.transceiverTypes : CTransceiverTypeTable::Standard();
    const int count = m_context.installation->GetTransceiverCount();
    for (int i = 0; i < count; ++i) {
        const auto info = m_context.installation->GetTransceiverInfo(i);
        if (!info)
            continue;
        std::unique_ptr<CTransceiver> t;
        if (types.Allows(info->type, m_context.model))
            t = m_host->CreateTransceiver(info->type, i, *info, m_key);
        if (!t) {
            // A sounder without all its units would run on half its
            // channels without saying so: refuse the start instead.
            m_host->Warning("Unsupported Transceiver Type");
            m_transceivers.clear();
            return false;
        }
        t->SetEchoSounder(this);
        m_transceivers.push_back(std::move(t));
    }
    if (!m_transceivers.empty())
        m_context.installation->CheckNetworkCards();
    return true;
}

void CEchoSounder::PrepareChannels()
{
    // Each unit numbers its own channels; the depth users and outputs know
    // a channel by its place among all of them.
    m_calibration.SetApplicationTexts(m_context.productVersion, m_context.trListPath);
    for (int i = 0; i < GetChannelCount(); ++i) {
        GetChannel(i)->SetChannelId(i);
        GetChannel(i)->SetCalibrationHandOver(&m_calibration);
    }
    // A new sounder sets every unit's transmit up afresh with its first ping
    // (pinger mode's pulse length among it).
    for (auto& t : m_transceivers)
        t->MarkChannelsChanged();
    // The simple pinger transmits on the first channel of the first unit
    // that has channels.
    if (m_simplePinger)
        for (auto& t : m_transceivers)
            if (CChannel* c = t->GetChannelId(0)) {
                c->MakeSimplePingerChannel();
                t->MarkChannelsChanged();
                break;
            }
}

void CEchoSounder::CreateChannelParts(const std::string& sequenceFile)
{
    m_recorder = m_host->CreateRecorder(*this, m_key, sequenceFile);
    m_surveyControl = m_host->CreateSurveyControl(*this);
    // The replay opened its first file before the recorder was made: the
    // recorder takes its names now, or the first pings would go unrecorded
    // until the replay's notice came round through the user-interface thread.
    if (m_recorder && m_mode == kReplay)
        m_recorder->OnCommand(app::cmd::REPLAY_FILE_OPENED);
    // The saved settings go into the channel records before any worker
    // copies them for a ping.
    TransceiversReady();
    m_multiPulse = std::make_unique<CMultiPulse>();
    m_sequence = std::make_unique<CSequenceControl>(m_sequenceFlag.load(), GetChannelCount());
}

void CEchoSounder::StartThreads()
{
    m_stop = false;
    // Before either worker runs: the trigger thread's first ping may come
    // before this thread has begun, and its time must not be lost.
    {
        std::lock_guard<std::mutex> lock(m_pingTimeLock);
        m_pingTime = 0;
    }
    m_pingThread = std::thread([this] {
        SetCurrentThreadName("ping-data");
        PingDataThread();
    });
    m_triggerThread = std::thread([this] {
        SetCurrentThreadName("trigger");
        TriggerThread();
    });
    m_threadsRunning = true;
}

CCalibrationLink::SStartResult CEchoSounder::StartCalibrationLink(CChannel& channel)
{
    std::vector<CChannel*> channels;
    for (int i = 0; i < GetChannelCount(); ++i)
        channels.push_back(GetChannel(i));
    return m_calibration.Start(channel, channels);
}

int CEchoSounder::GetChannelCount() const
{
    int n = 0;
    for (const auto& t : m_transceivers)
        n += t->GetChannelCount();
    return n;
}

CChannel* CEchoSounder::GetChannel(int index) const
{
    if (index < 0)
        return nullptr;
    for (const auto& t : m_transceivers) {
        if (index < t->GetChannelCount())
            return t->GetChannelId(index);
        index -= t->GetChannelCount();
    }
    return nullptr;
}

CTransceiver* CEchoSounder::GetTransceiver(int index) const
{
    if (index < 0 || index >= GetTransceiverCount())
        return nullptr;
    return m_transceivers[static_cast<std::size_t>(index)].get();
}

void CEchoSounder::PingAnswered(CTransceiver&, const SPingAnswer&)
{
    NoteRoundChange();
    // A unit's buffer drains as it completes a ping.
    NoteUnitChange();
}

void CEchoSounder::NoteRoundChange()
{
    {
        std::lock_guard<std::mutex> lock(m_roundLock);
        ++m_roundChanges;
    }
    m_roundCv.notify_all();
}

int CEchoSounder::GetStep(int index) const
{
    std::lock_guard<std::mutex> lock(m_sequenceLock);
    return m_sequence && m_sequence->IsRunning() ? m_sequence->GetStep(index) : 0;
}

std::optional<double> CEchoSounder::GetMultiPulseScaledDepth() const
{
    // The tracker's period is known only while it tracks.
    if (!m_multiPulseOn.load() || !m_multiPulse || m_multiPulse->GetDepth() <= 0.0)
        return std::nullopt;
    return m_multiPulse->GetScaledDepth();
}

std::optional<double> CEchoSounder::GetPingerScaledParameter() const
{
    double seconds = 0.0;
    if (!m_pingerOn.load() || !m_host || !m_host->GetPingerScaledInterval(seconds))
        return std::nullopt;
    return seconds;
}

std::uint64_t CEchoSounder::GetPingTime() const
{
    std::lock_guard<std::mutex> lock(m_pingTimeLock);
    return m_pingTime;
}

std::uint64_t CEchoSounder::GetLatestPingTime() const
{
    std::lock_guard<std::mutex> lock(m_pingTimeLock);
    return m_pingTime != 0 ? m_pingTime : m_lastPingTime;
}

void CEchoSounder::AddPingCount(std::int16_t count)
{
    // The ping-data thread counts on meanwhile; a count of pings never
    // wraps round below zero.
    std::uint64_t pings = m_pingCount.load();
    std::uint64_t moved = 0;
    do {
        moved = count >= 0 ? pings + static_cast<std::uint64_t>(count)
                           : pings - std::min<std::uint64_t>(pings, static_cast<std::uint64_t>(-count));
    } while (!m_pingCount.compare_exchange_weak(pings, moved));
}

void CEchoSounder::SetPingRecord(std::uint64_t referenceTime, std::uint64_t telegramTime)
{
    std::lock_guard<std::mutex> lock(m_clockLock);
    m_referenceTime = referenceTime;
    m_telegramTime = telegramTime;
    m_pcClockPending = true;
}

void CEchoSounder::SetMode(int rateMode, DWORD trigger, int sequence, std::int64_t interval, int hbx)
{
    m_hbx = hbx;
    int rate = rateMode;
    if (rateMode == kMultiPulse) {
        m_multiPulseOn = true;
        m_pingerOn = false;
        rate = kMaximumRate;
    } else if (rateMode == kPinger) {
        m_pingerOn = true;
        m_multiPulseOn = false;
        rate = kInterval;
        interval = kTicksPerSecond;
        // Pinger mode sets its own pulse length: every unit transmits anew.
        for (auto& t : m_transceivers)
            t->MarkChannelsChanged();
    } else {
        m_multiPulseOn = false;
        m_pingerOn = false;
        // A pause or another rate ends pinger mode as the operation dialog
        // does: the pinger channel's samples and offset go back to normal.
        if (m_host)
            m_host->StopPinger();
    }
    if (m_mode == kNormal) {
        if (m_trigger.load() == kTriggerExternal && trigger == kTriggerInternal)
            m_triggerTimeout = kDefaultTriggerTimeout;
        m_trigger = trigger;
        m_sequenceFlag = sequence;
    } else {
        m_trigger = kTriggerInternal;
        m_sequenceFlag = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_sequenceLock);
        if (m_sequence) {
            if (m_sequenceFlag.load() == 0)
                m_sequence->Stop();
            else
                m_sequence->Reset();
        }
    }
    // The schedule of interval mode starts now; the trigger thread, woken
    // from a single step, must already see the new mode.
    if (rate == kInterval)
        m_pacer.RestartSchedule(Monotonic());
    m_interval = interval;
    const int previous = m_rateMode.exchange(rate);
    if (previous == kSingleStep && rate != kSingleStep)
        m_stepGate.Release();
}

void CEchoSounder::RefreshChannelRecords()
{
    const int count = GetChannelCount();
    for (int i = 0; i < std::min(count, kPairedChannels); ++i) {
        CChannel* c = GetChannel(i);
        // Set only while the echogram shows a side and publishes it.
        const std::string partnerName = c ? c->GetSecondName() : std::string();
        if (partnerName.empty())
            continue;
        CChannel* partner = nullptr;
        for (int j = 0; j < count && !partner; ++j) {
            CChannel* p = GetChannel(j);
            if (p && p != c && p->GetChannelName() == partnerName)
                partner = p;
        }
        if (!partner || !partner->GetTransceiver())
            continue;
        const ChannelParameters own = c->GetNextParameters();
        ChannelParameters other = partner->GetNextParameters();
        if (own.PulseLength == other.PulseLength && own.TransmitPower == other.TransmitPower &&
            own.TransceiverMode == other.TransceiverMode)
            continue;
        other.PulseLength = own.PulseLength;
        other.TransmitPower = own.TransmitPower;
        other.TransceiverMode = own.TransceiverMode;
        // The partner's channel keeps them, or its own values would come
        // back with the next refresh; its unit transmits them from the
        // next ping on.
        partner->SetChannelParameters(other);
        CTransceiver* unit = partner->GetTransceiver();
        unit->SetChannelParameters(partner, other);
        // Each marks the record changed where its values differ.
        unit->SetChannelMode(partner, other.TransceiverMode);
    }
}

void CEchoSounder::OnStep()
{
    if (m_rateMode.load() == kSingleStep)
        m_stepGate.Release();
}

bool CEchoSounder::OnCommand(unsigned id)
{
    for (auto& t : m_transceivers)
        if (t->OnCommand(id))
            return true;
    if (id == app::cmd::PRINT_DB_PING) {
        if (!DebugPrintPing(DebugPingFile()))
            m_host->Warning("The ping could not be written to " + DebugPingFile());
        return true;
    }
    if (id != app::cmd::STEP)
        return false;
    OnStep();
    return true;
}

std::string CEchoSounder::DebugPingFile()
{
    return (std::filesystem::path(CPaths::DataRoot()) / "DEBUG_Print_dB_PING2.txt").string();
}

bool CEchoSounder::DebugPrintPing(const std::string& path) const
{
    std::string text;
    for (int i = 0; i < GetChannelCount(); ++i) {
        CChannel::ParameterCopy copy;
        GetChannel(i)->GetChannelParameters(copy);
        text += DbPingText(i + 1, copy);
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << text;
    return bool(out.flush());
}

bool CEchoSounder::OnUpdateCommand(app::CCmdUI& ui)
{
    for (auto& t : m_transceivers)
        if (t->OnUpdateCommand(ui))
            return true;
    if (ui.id == app::cmd::PRINT_DB_PING) {
        ui.Enable(true);
        return true;
    }
    if (ui.id != app::cmd::STEP)
        return false;
    ui.Enable(IsStepEnabled());
    return true;
}

void CEchoSounder::SetChannelsState(int state)
{
    m_pendingChannelState = state;
}

void CEchoSounder::StopTransceivers()
{
    for (auto& t : m_transceivers)
        t->SaveChannelSettings();
}

bool CEchoSounder::TransceiversReady()
{
    bool all = true;
    for (auto& t : m_transceivers)
        all = t->LoadChannelSettings() != 0 && all;
    return all;
}

bool CEchoSounder::HasNamedChannel() const
{
    const CChannel* c = GetChannel(0);
    return c && !c->GetChannelName().empty();
}

std::string CEchoSounder::GetPingRateText() const
{
    return m_rateMeter.GetText();
}

bool CEchoSounder::WaitFor(std::int64_t ticks)
{
    std::unique_lock<std::mutex> lock(m_sleepLock);
    if (ticks > 0)
        m_sleepCv.wait_for(lock, std::chrono::microseconds(ticks / 10), [&] { return m_stop.load(); });
    return !m_stop.load();
}

void CEchoSounder::StopThreads()
{
    if (!m_threadsRunning)
        return;
    {
        std::lock_guard<std::mutex> lock(m_sleepLock);
        m_stop = true;
    }
    m_sleepCv.notify_all();
    m_unitChangeCv.notify_all();
    NoteRoundChange();
    m_stepGate.Cancel();
    // A worker may be waiting for this thread (a document update sent to
    // the main frame): keep handling this thread's messages until both end.
    const auto done = [&] { return m_pingThreadDone.load() && m_triggerThreadDone.load(); };
    while (!done())
        PumpUntil(done, std::chrono::milliseconds(50));
    m_pingThread.join();
    m_triggerThread.join();
    m_threadsRunning = false;
    m_triggerDatagram.Close();
}

// ---------------------------------------------------------------------------
// Ping-data thread

void CEchoSounder::PingDataThread()
{
    m_timingCorrection = 0;
    if (!WaitFor(static_cast<std::int64_t>(m_context.workerStartDelayMs) * kTicksPerMs)) {
        m_pingThreadDone = true;
        return;
    }
    if (m_mode == kReplay && m_saveData)
        m_host->RequestReplayStore();
    m_previousPingTime = CFileTime::Now();

    while (!m_stop.load()) {
        TakeClockRequest();
        if (m_simplePinger) {
            m_interval = SimplePingerInterval();
            m_rateMode = kInterval;
        }
        if (!WaitForPings())
            break;
        const std::uint64_t pingTime = TakeAnswers();
        const bool made = ProcessPing(pingTime);
        TrackMultiPulse();
        FollowPinger();
        FinishPing(made ? pingTime : 0);
        RequestNextPings();
    }
    m_pingThreadDone = true;
}

void CEchoSounder::TakeClockRequest()
{
    if (!m_pcClockPending.load())
        return;
    // The clock is set here, between pings, never from the thread that
    // decoded the telegram. The request stays pending until it is done, so
    // the decoder posts no second one meanwhile.
    std::uint64_t received = 0, telegram = 0;
    {
        std::lock_guard<std::mutex> lock(m_clockLock);
        received = m_referenceTime;
        telegram = m_telegramTime;
    }
    m_host->SetClockFromTelegram(received, telegram);
    m_pcClockPending = false;
}

std::int64_t CEchoSounder::SimplePingerInterval() const
{
    return static_cast<std::int64_t>(2.0 * m_context.simplePingerInterval * 1e7);
}

bool CEchoSounder::WaitForPings()
{
    for (;;) {
        // Noted before the look, so that an answer during it ends the wait
        // below at once instead of being missed.
        std::uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(m_roundLock);
            seen = m_roundChanges;
        }
        if (m_stop.load())
            return false;
        // A unit that neither answers nor tells its loss would hold every
        // other unit for ever: past its bound it is told lost and its ping
        // given up, so that the living units ping on.
        bool awaited = false;
        const std::int64_t deadline = GiveUpOverdueUnits([&](CTransceiver& t) {
            const bool open = t.IsPingAwaited();
            awaited = awaited || open;
            return open;
        });
        if (!awaited)
            return true;
        std::unique_lock<std::mutex> lock(m_roundLock);
        const auto changed = [&] { return m_stop.load() || m_roundChanges != seen; };
        if (deadline == 0)
            m_roundCv.wait(lock, changed);
        else
            m_roundCv.wait_for(
                lock, std::chrono::microseconds(std::max<std::int64_t>(deadline - Monotonic(), 0) / 10 + 1), changed);
    }
}

template <typename Holds>
std::int64_t CEchoSounder::GiveUpOverdueUnits(Holds holds)
{
    std::int64_t nearest = 0;
    const std::int64_t now = Monotonic();
    for (auto& t : m_transceivers) {
        if (!holds(*t))
            continue;
        const std::int64_t since = t->GetUnansweredSince();
        const std::optional<std::int64_t> bound = t->GetAnswerBound(m_triggerTimeout.load());
        if (since == 0 || !bound)
            continue;
        const std::int64_t due = since + *bound;
        if (due <= now)
            t->GiveUpOverdue(since);
        else
            nearest = nearest == 0 ? due : std::min(nearest, due);
    }
    return nearest;
}

std::uint64_t CEchoSounder::TakeAnswers()
{
    // The round's time is that of a ping made in it by one rule, whichever
    // unit answered last: the latest of the units' ping times, and never
    // before the round before, so that no product of a round steps back in
    // time at a loss or a return.
    std::uint64_t time = 0;
    m_unitMade.assign(m_transceivers.size(), false);
    for (std::size_t i = 0; i < m_transceivers.size(); ++i)
        if (const std::optional<SPingAnswer> a = m_transceivers[i]->TakeAnswer()) {
            m_unitMade[i] = a->made;
            if (a->made)
                time = std::max(time, a->time);
        }
    std::lock_guard<std::mutex> lock(m_pingTimeLock);
    if (time != 0 && time <= m_lastPingTime)
        time = m_lastPingTime + 1;
    m_pingTime = time;
    return time;
}

void CEchoSounder::RequestNextPings()
{
    for (auto& t : m_transceivers)
        t->RequestNextPing();
    NoteUnitChange();
}

void CEchoSounder::MakeRound(std::uint64_t pingTime)
{
    std::vector<CPingRound::SChannel> channels;
    channels.reserve(static_cast<std::size_t>(GetChannelCount()));
    for (const auto& t : m_transceivers) {
        const bool lost = t->IsLost();
        for (int i = 0; i < t->GetChannelCount(); ++i) {
            const CChannel* c = t->GetChannelId(i);
            channels.push_back({c && c->HasNewPing(), lost});
        }
    }
    m_round = CPingRound(pingTime, std::move(channels));
}

bool CEchoSounder::ProcessPing(std::uint64_t pingTime)
{
    // A round without a ping time is one whose units all gave their pings
    // up (a unit lost, a card without its driver). Beside a unit that pings,
    // a lost unit's channels take no ping of the round: they still hold
    // their last one, which the history, the recorder, the views, the
    // outputs and the xtf file would take again as a new ping. Only the
    // channels that took a ping of the round are processed, and the round
    // tells every one it is handed to which those are.
    // Only a unit that made a ping of the round closes it on its channels.
    for (std::size_t i = 0; i < m_transceivers.size(); ++i)
        if (m_unitMade[i])
            m_transceivers[i]->ProcessPing(pingTime);
    MakeRound(pingTime);
    const bool made = m_round.IsMade();
    if (made)
        m_host->AddPingToHistory(pingTime);
    if (m_mode == kReplay) {
        // The replay stages its next ping apart from this one and takes its
        // trigger as soon as the channels have taken this one. The records
        // are refreshed here for that trigger: on the trigger thread each
        // channel's read would wait for the channel's processing below, and
        // the next ping would not be ready when this one is done.
        RefreshRecords();
        {
            std::lock_guard<std::mutex> lock(m_refreshLock);
            m_refreshedInFlight = true;
        }
        NoteUnitChange();
    }
    if (!made) {
        // A lone lost unit makes no round with a ping: its depth rows learn
        // of the loss from a round without one.
        if (m_round.AnyUnitLost() && m_documents)
            m_documents->Notify(m_round);
        return false;
    }
    if (m_recorder)
        m_recorder->WritePing(m_round);
    for (int i = 0, n = GetChannelCount(); i < n; ++i) {
        if (!m_round.Pinged(i))
            continue;
        CChannel* c = GetChannel(i);
        c->ProcessPing();
        c->ProcessPingData();
    }
    m_host->SendPingToOutputs(*this, m_round);
    if (m_documents)
        m_documents->Notify(m_round);
    if (m_recorder && m_recorder->IsRecordingXtf())
        m_recorder->WriteXtfPing(m_round);
    return true;
}

void CEchoSounder::TrackMultiPulse()
{
    if (!m_multiPulseOn.load() || !m_multiPulse)
        return;
    // The tracker follows the first channel: a round in which it made no
    // ping gives it no depth (its last one would be taken again).
    if (!m_round.Pinged(0))
        return;
    std::vector<double> depths(static_cast<std::size_t>(std::max(GetChannelCount(), 1)), 0.0);
    std::size_t at = 0;
    for (auto& t : m_transceivers) {
        t->GetChannelDepths(depths.data() + at, m_multiPulse->GetState());
        at += static_cast<std::size_t>(t->GetChannelCount());
    }
    m_multiPulse->Track(depths[0], m_host->GetMeanSoundVelocity(depths[0]));
    // Until the tracker knows a period, interval mode would only miss every
    // deadline: run at the maximum rate instead.
    const double period = m_multiPulse->GetDepth();
    std::int64_t ticks = 0;
    if (m_multiPulse->GetState() != 0 && IntervalTicks(period, ticks)) {
        m_interval = ticks;
        m_rateMode = kInterval;
    } else {
        m_rateMode = kMaximumRate;
    }
}

void CEchoSounder::FollowPinger()
{
    double seconds = 0.0;
    std::int64_t ticks = 0;
    if (m_pingerOn.load() && m_host->GetPingerInterval(seconds) && IntervalTicks(seconds, ticks))
        m_interval = ticks;
}

void CEchoSounder::FinishPing(std::uint64_t pingTime)
{
    UpdateRate(m_previousPingTime, pingTime);
    if (pingTime != 0)
        m_previousPingTime = pingTime;
    {
        std::lock_guard<std::mutex> lock(m_pingTimeLock);
        if (pingTime != 0)
            m_lastPingTime = pingTime;
        m_pingTime = 0;
        m_roundDone = m_round;
    }
    ++m_pingCount;
    {
        // Done with the ping: a trigger from now on reads the channels'
        // parameters itself.
        std::lock_guard<std::mutex> lock(m_refreshLock);
        m_refreshedInFlight = false;
    }
    // The round is done: what the channels took of it has been handed on,
    // and a channel whose unit makes no ping next round takes no part in it.
    for (int i = 0, n = GetChannelCount(); i < n; ++i)
        GetChannel(i)->ClearNewPing();
}

void CEchoSounder::UpdateRate(std::uint64_t previous, std::uint64_t current)
{
    if (ModelRow(m_context.model).pingRateSource != PingRateSource::Triggers)
        return;
    // A round without a ping counts as a rate of none, so that the figure
    // falls to nothing while no unit pings instead of showing the last rate.
    const std::optional<double> rate = current != 0 ? CPingRateMeter::RateBetween(previous, current) : 0.0;
    m_rateMeter.Add(rate, RateShown());
}

void CEchoSounder::UpdateTraceRate()
{
    // The wide-band unit's rate is what its first channel's traces show;
    // while that channel makes no pings its traces are the last ping's.
    if (ModelRow(m_context.model).pingRateSource != PingRateSource::Traces)
        return;
    bool pinged = false;
    {
        std::lock_guard<std::mutex> lock(m_pingTimeLock);
        pinged = m_roundDone.Pinged(0);
    }
    if (CChannel* first = GetChannel(0))
        m_rateMeter.Add(pinged ? first->GetTraceRate() : 0.0, RateShown());
}

CPingRateMeter::Shown CEchoSounder::RateShown() const
{
    if (m_rateMode.load() == kSingleStep)
        return CPingRateMeter::Shown::Single;
    if (m_multiPulseOn.load() || m_pingerOn.load())
        return CPingRateMeter::Shown::Blank;
    return CPingRateMeter::Shown::Mean;
}

// ---------------------------------------------------------------------------
// Trigger thread

void CEchoSounder::PaceLoad()
{
    const CPingPacer::SLoadSleep sleep = m_pacer.NextLoadSleep(m_host->ReadWorkload());
    if (sleep.sampleLoad)
        m_host->SampleWorkload();
    WaitFor(sleep.ms * kTicksPerMs);
}

void CEchoSounder::PaceInterval(std::int64_t interval)
{
    // The echogram wheel shifts the simple pinger's next ping once.
    const std::int64_t correction =
        m_simplePinger && interval > 0 ? std::int64_t{m_timingCorrection.exchange(0)} * 1000 : 0;
    const CPingPacer::SSchedule schedule = m_pacer.NextTrigger(Monotonic(), interval, correction);
    if (schedule.missed)
        m_host->StatusMessage(IDS_INTERVAL_NOT_MET);
    const std::int64_t until = schedule.next - CPingPacer::kWakeEarly;
    for (std::int64_t t = Monotonic(); t < until && !m_stop.load(); t = Monotonic())
        WaitFor(std::min<std::int64_t>(until - t, 100 * kTicksPerMs));
}

void CEchoSounder::TakeLinkLost()
{
    if (m_linkLost.exchange(false))
        m_host->LinkLost();
}

void CEchoSounder::NoteUnitChange()
{
    {
        std::lock_guard<std::mutex> lock(m_sleepLock);
        ++m_unitChanges;
    }
    // Only the trigger thread waits for it.
    m_unitChangeCv.notify_one();
}

bool CEchoSounder::WaitForTransceivers()
{
    for (;;) {
        if (m_stop.load())
            return false;
        // Noted before the pass, so that a change during it ends the wait
        // below at once instead of being missed.
        std::uint64_t taken = 0;
        {
            std::lock_guard<std::mutex> lock(m_sleepLock);
            taken = m_unitChanges;
        }
        ++m_transceiverLooks;
        // A unit that lost its link is not ready until it is set up again:
        // the alarm must not wait for that.
        TakeLinkLost();
        bool wait = false;
        // A unit held back by a ping it was triggered for and never answers
        // is given up past its bound, as the ping-data thread does.
        const std::int64_t deadline = GiveUpOverdueUnits([&](CTransceiver& t) {
            const bool holds = t.HoldsTrigger();
            wait = wait || holds;
            return holds;
        });
        if (!wait)
            break;
        // A unit becomes ready when a ping is taken, completed or given up,
        // or when it tells of a change: wake then, not on a clock. The bound
        // is only the deadline for a change nobody told of.
        std::int64_t pass = std::max<std::int64_t>(m_context.transceiverPassTicks, 1);
        if (deadline != 0)
            pass = std::clamp<std::int64_t>(deadline - Monotonic() + 1, 1, pass);
        std::unique_lock<std::mutex> lock(m_sleepLock);
        m_unitChangeCv.wait_for(lock, std::chrono::microseconds((pass + 9) / 10),
                                [&] { return m_stop.load() || m_unitChanges != taken; });
    }
    for (auto& t : m_transceivers)
        if (t->IsReady())
            t->ClearPingConsumed();
    return true;
}

void CEchoSounder::RefreshRecords()
{
    const int state = m_pendingChannelState.exchange(-1);
    for (auto& t : m_transceivers)
        for (int i = 0; i < t->GetChannelCount(); ++i)
            if (CChannel* c = t->GetChannelId(i)) {
                if (state >= 0 && !c->GetChannelName().empty())
                    t->SetChannelMode(c, state);
                t->SetChannelParameters(c, c->GetNextParameters());
            }
    RefreshChannelRecords();
}

void CEchoSounder::TriggerThread()
{
    m_triggerDatagram.Open();
    if (!WaitFor(static_cast<std::int64_t>(m_context.workerStartDelayMs) * kTicksPerMs)) {
        m_triggerThreadDone = true;
        return;
    }

    while (!m_stop.load()) {
        TakeLinkLost();
        if (!Pace())
            break;
        const bool external = m_trigger.load() == kTriggerExternal;
        m_triggerTimeout = external ? m_context.triggerTimeouts.external : m_context.triggerTimeouts.internal;
        {
            std::lock_guard<std::mutex> lock(m_sequenceLock);
            if (m_sequence && m_sequence->IsRunning())
                m_sequence->Next();
        }
        if (!WaitForTransceivers())
            break;
        bool refreshed = false;
        {
            std::lock_guard<std::mutex> lock(m_refreshLock);
            refreshed = std::exchange(m_refreshedInFlight, false);
        }
        if (!refreshed)
            RefreshRecords();
        StartUnits();
        TriggerUnits(external);
        UpdateTraceRate();
        ++m_triggerCount;
    }
    m_triggerThreadDone = true;
}

bool CEchoSounder::Pace()
{
    const int rate = m_rateMode.load();
    if (!m_simplePinger && rate == kSingleStep) {
        if (!m_stepGate.Acquire())
            return false;
        m_pacer.ResetLoadSleep();
    } else if (!m_simplePinger && rate == kMaximumRate) {
        PaceLoad();
    } else {
        PaceInterval(m_interval.load());
    }
    if (m_stop.load())
        return false;
    // Outside interval mode no unit is triggered again before the longest
    // minimum period of the last trigger has passed.
    if (m_rateMode.load() != kInterval) {
        const std::int64_t ready = m_previousTrigger + m_largestMinimumPeriod.load();
        const std::int64_t now = Monotonic();
        if (ready > now)
            WaitFor(ready - now + kTicksPerMs);
    }
    return true;
}

void CEchoSounder::StartUnits()
{
    std::int64_t largest = 0;
    for (auto& t : m_transceivers) {
        std::int64_t d = 0;
        t->StartPing(d);
        largest = std::max(largest, d);
    }
    m_largestMinimumPeriod = largest;
    m_previousTrigger = Monotonic();
    // The units started now count their answers' bound from here: the
    // ping-data thread's wait takes up the deadline.
    NoteRoundChange();
}

void CEchoSounder::TriggerUnits(bool external)
{
    // Units that ping on the broadcast get it; every other unit is
    // triggered on its own, or its ping would never come and the ping-data
    // thread would wait for it for ever.
    bool shared = false;
    int timeout = static_cast<int>(m_triggerTimeout.load());
    m_sharedTrigger.assign(m_transceivers.size(), 0);
    for (std::size_t i = 0; i < m_transceivers.size(); ++i) {
        m_transceivers[i]->PrepareTriggerPing(m_sharedTrigger[i], &timeout);
        shared = shared || m_sharedTrigger[i] != 0;
    }
    // The trigger-time step: a unit that pings by itself times its ping
    // from here.
    for (auto& t : m_transceivers)
        t->SetUp(timeout);
    if (shared)
        m_triggerDatagram.Send(external);
    for (std::size_t i = 0; i < m_transceivers.size(); ++i)
        if (m_sharedTrigger[i] == 0)
            m_transceivers[i]->TriggerPing(external ? 1 : 0);
}

void CEchoSounder::SendTestCommandToAll(int mode)
{
    for (const auto& t : m_transceivers)
        t->SendTestCommand(mode);
}
