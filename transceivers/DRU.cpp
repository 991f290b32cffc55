#include "transceivers/DRU.h"

#include "base/AppIds.h"
#include "base/CommandTarget.h"
#include "base/EchosounderError.h"
#include "base/ModalSession.h"
#include "base/ModelTable.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "platform/Device.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/Registry.h"
#include "platform/ThreadName.h"
#include "sensors/AnalogMotionInput.h"
#include "sensors/ThermistorInput.h"
#include "transceivers/DruPowerTable.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"
#include "transceivers/TransceiverTypeTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kCaption = "DRU";

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HANDLE OpenDevice()
{
    return CreateFile(CDRU::kDeviceName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
}

bool WriteOn(HANDLE device, const CDRU::Counts& parameters, BYTE code)
{
    BYTE command[CDRU::kCommandLength] = {code};
    std::copy(parameters.begin(), parameters.end(), command + 1);
    DWORD written = 0;
    return WriteFile(device, command, sizeof command, &written, nullptr) && written == sizeof command;
}

// The dialog names the channels high, then low; the card's slots are low,
// then high.
int SlotOf(int dialogChannel)
{
    return dialogChannel == DruDebugDialogValues::kHigh ? CDruIntake::kHigh : CDruIntake::kLow;
}

// A setting the driver keeps as a 32-bit value, -1 when it has none.
DWORD ReadSetting(HKEY key, const char* name)
{
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return static_cast<DWORD>(-1);
    return value;
}

}  // namespace

CDRU::CDRU(const InstalledTransceiverInfo& info, const std::vector<TransceiverChannelRecord>& channels, HKEY key,
           ITransceiverServices& services, IDruServices& druServices, const UnitTimings& timings, int /*index*/,
           const std::string& powerFolder, const TransceiverTraits* traits)
    : CTransceiver(services, traits), m_info(info), m_services(services), m_druServices(druServices), m_timings(timings)
{
    if (info.type != TransceiverType::DRU)
        return;  // a unit of another type is never spoken to
    if (!CheckCard()) {
        CloseHandles();
        return;
    }
    TakeSoundVelocity();
    CreateChannels(key, channels, powerFolder);
    m_threadRunning = true;
    m_cardThread = std::thread([this] {
        SetCurrentThreadName("dru-card");
        CardThread();
    });
    m_watchThread = std::thread([this] {
        SetCurrentThreadName("dru-watch");
        WatchReads();
    });
    m_startState = StartState::Running;
    std::this_thread::sleep_for(std::chrono::milliseconds(m_timings.druStartPauseMs));
}

CDRU::~CDRU()
{
    CModalSession::EndAll(m_debugDialog);
    {
        // A card thread waiting for blocks of a card that no longer sends
        // them would never come back: its read ends here.
        std::lock_guard<std::mutex> lock(m_readLock);
        m_stop = true;
        if (m_read != INVALID_HANDLE_VALUE)
            CancelIoEx(m_read, nullptr);
    }
    m_readChanged.notify_all();
    if (m_cardThread.joinable())
        m_cardThread.join();
    if (m_watchThread.joinable())
        m_watchThread.join();
    if (m_startState == StartState::Running)
        WriteCommand(kStop);
    CloseHandles();
    ReleaseSlotChannels(m_slots);
}

TransceiverTypeRow::Factory CDRU::Maker(IDruServices& druServices)
{
    return [&druServices](const TransceiverConstruction& c) -> std::unique_ptr<CTransceiver> {
        const auto info = c.UnitOfType(TransceiverType::DRU);
        if (!info)
            return nullptr;
        return std::make_unique<CDRU>(*info, c.Channels(CDruIntake::kSlots), c.key, c.services, druServices, c.timings,
                                      c.index, druServices.GetPowerTranslationFolder(),
                                      c.TraitsOf(TransceiverType::DRU));
    };
}

// ---------------------------------------------------------------------------
// Making it

bool CDRU::OpenHandles()
{
    const HANDLE write = OpenDevice();
    const HANDLE read = OpenDevice();
    {
        std::lock_guard<std::mutex> lock(m_writeLock);
        m_write = write;
    }
    std::lock_guard<std::mutex> lock(m_readLock);
    m_read = read;
    return write != INVALID_HANDLE_VALUE && read != INVALID_HANDLE_VALUE;
}

void CDRU::CloseHandles()
{
    {
        std::lock_guard<std::mutex> lock(m_writeLock);
        if (m_write != INVALID_HANDLE_VALUE)
            CloseHandle(m_write);
        m_write = INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(m_readLock);
    if (m_read != INVALID_HANDLE_VALUE)
        CloseHandle(m_read);
    m_read = INVALID_HANDLE_VALUE;
}

bool CDRU::CheckCard()
{
    if (!OpenHandles()) {
        m_services.PostUnitStatus(app::ids::DRU_NOT_FOUND, true);
        return false;
    }
    DWORD returned = 0;
    DWORD status32 = 0;
    // A driver that cannot say how it is counts as one in error.
    if (!DeviceIoControl(m_write, kReadStatus32, nullptr, 0, &status32, sizeof status32, &returned, nullptr) ||
        returned != sizeof status32 || (status32 & kDriverErrorBits) != 0)
        m_services.PostUnitStatus(app::ids::DRU_DRIVER_ERROR, true);

    WORD id = kNoCard;
    if (!DeviceIoControl(m_write, kReadCardId, nullptr, 0, &id, sizeof id, &returned, nullptr) ||
        returned != sizeof id || id == kNoCard) {
        m_services.PostUnitStatus(app::ids::DRU_NOT_FOUND, true);
        m_startState = StartState::NoCard;
        return false;
    }
    const SounderModel model = m_services.GetModel();
    const int segment = MarketSegment(model);
    const bool anyMarket = ModelRow(model).takesAnyMarket;
    if (!anyMarket && segment < 0)
        ECHOSOUNDER_FATAL_ERROR("No market segment for enumSounderType = %d", static_cast<int>(model));
    if (CardIdentity(id) != m_info.cardValue || (!anyMarket && (id & 3) != segment)) {
        m_services.PostUnitStatus(app::ids::DRU_WRONG_TYPE, true);
        m_startState = StartState::WrongType;
        return false;
    }

    BYTE status8 = 0;
    if (!DeviceIoControl(m_write, kReadStatus8, nullptr, 0, &status8, sizeof status8, &returned, nullptr) ||
        returned != sizeof status8 || (status8 & 3) != 3)
        m_services.PostUnitStatus(app::ids::DRU_HARDWARE_ERROR, true);
    return true;
}

BYTE CDRU::Divider(int kiloHertz)
{
    if (kiloHertz <= 0)
        return 255;
    const double divider = std::floor(kClockHz / (kiloHertz * 1000.0) * 0.5 + 0.5);
    return static_cast<BYTE>(std::clamp(divider, 1.0, 255.0));
}

BYTE CDRU::HighCount(BYTE divider, double power, double maxPower)
{
    const double share = power / maxPower;
    if (divider == 0 || !std::isfinite(share) || share < 0.0)
        return 0;  // no power the card could be given
    const double count = std::floor((divider - 1) * std::sqrt(share) + 0.5);
    return static_cast<BYTE>(std::clamp(count, 0.0, static_cast<double>(divider - 1)));
}

BYTE CDRU::PulseCount(BYTE divider, double pulseDuration)
{
    const double count = std::floor(kClockHz * pulseDuration * 0.5 / std::max<int>(divider, 1) + 0.5);
    if (!std::isfinite(count) || count <= 0.0)
        return 0;
    // A pulse longer than the count can hold is sent as long as it can be.
    return static_cast<BYTE>(std::min(count, 255.0));
}

void CDRU::CreateChannels(HKEY key, const std::vector<TransceiverChannelRecord>& channels,
                          const std::string& powerFolder)
{
    for (std::size_t i = 0; i < channels.size() && i < CDruIntake::kSlots; ++i) {
        const TransceiverChannelRecord& cap = channels[i];
        const int kHz = cap.frequencyKHz > 0 ? cap.frequencyKHz : static_cast<int>(std::lround(cap.frequency / 1000.0));
        if (kHz != 38 && kHz != 50 && kHz != 200)
            ECHOSOUNDER_FATAL_ERROR("Illegal DRU Frequency (kHz)");
        const int slot = kHz == 200 ? CDruIntake::kHigh : CDruIntake::kLow;
        Slot& s = m_slots[static_cast<std::size_t>(slot)];
        const BYTE divider = Divider(kHz);
        const double frequency = kClockHz / divider * 0.5;
        if (s.channel) {
            if (slot == CDruIntake::kHigh)
                ECHOSOUNDER_FATAL_ERROR("DRU cannot have two high frequency channels (%.0fHz and %.0fHz)",
                                        s.record->frequency, frequency);
            ECHOSOUNDER_FATAL_ERROR("DRU cannot have two low frequency channels (%.0fHz and %.0fHz)",
                                    s.record->frequency, frequency);
        }
        const int number = cap.channelNo > 0 ? cap.channelNo : static_cast<int>(i) + 1;
        char name[32];
        std::snprintf(name, sizeof name, "%d kHz", kHz);
        auto r = MakeChannelRecord(cap, number, name,
                                   EnvironmentAbsorption(frequency).value_or(ChannelParameters{}.Absorption), key);
        r->frequency = frequency;
        s.channel = MakeChannel(*r, static_cast<int>(m_channels.size()));
        r->channel = s.channel.get();
        s.divider = divider;
        s.record = std::move(r);
        s.pingRecord = *s.record;
        m_configure[slot == CDruIntake::kHigh ? DruDebugDialogValues::kHighTotal : DruDebugDialogValues::kLowTotal] =
            divider;
        m_intake.Install(slot, s.channel.get());
        m_channels.push_back(s.record.get());

        std::string path = powerFolder;
        if (!path.empty() && path.back() != '/' && path.back() != '\\')
            path += '/';
        path += cap.powerTranslationFile;
        CDruPowerTable::Table table{};
        const CDruPowerTable::Outcome outcome = CDruPowerTable::Read(path, table);
        if (outcome.result == CDruPowerTable::Result::Loaded)
            m_intake.SetLoadedTable(slot, table);
        else
            MessageBox(0, CDruPowerTable::Message(outcome, path, slot == CDruIntake::kHigh), kCaption,
                       MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------------------
// Trigger thread

void CDRU::Start(std::int64_t& duration)
{
    duration = kDefaultInterval;
    m_pingMade = false;
    if (m_restarted.load()) {
        // The error first: the card thread, woken, must not restart the
        // card again.
        m_error = false;
        m_restarted = false;
        {
            std::lock_guard<std::mutex> lock(m_readLock);
        }
        m_readChanged.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_triggerTime = CFileTime::Now();
    }
    TakeSoundVelocity();
    if (!IsRunning() || !m_threadRunning.load() || !m_intake.AnyInstalled() || m_stop.load()) {
        // A card that cannot ping gives up each ping at once, or the
        // sounder's other units would wait for it for ever; the ping it
        // gives up takes no time of theirs.
        duration = 0;
        GiveUpPing();
        return;
    }
    if (m_error.load()) {
        // The card thread is restarting the card: this ping is lost.
        GiveUpPing();
        return;
    }
    const double soundVelocity = m_soundVelocity.load();
    std::array<std::uint32_t, CDruIntake::kSlots> expected{};
    Counts counts{kDefaultHighTotal, 0, 0, kDefaultLowTotal, 0, 0};
    double interval = 0.0;
    for (int slot = 0; slot < CDruIntake::kSlots; ++slot) {
        Slot& s = m_slots[static_cast<std::size_t>(slot)];
        if (!s.channel)
            continue;
        StructChannelParameters& r = s.pingRecord;
        PreparePingRecord(*s.record, r, *s.channel, soundVelocity);
        const int samples = s.channel->ComputeSampleCount(r.sampleDistance);
        expected[static_cast<std::size_t>(slot)] = static_cast<std::uint32_t>(std::max(samples, 1));

        const bool active = r.transceiverMode == kActive;
        const int first =
            slot == CDruIntake::kHigh ? DruDebugDialogValues::kHighTotal : DruDebugDialogValues::kLowTotal;
        counts[static_cast<std::size_t>(first)] = s.divider;
        counts[static_cast<std::size_t>(first + 1)] = HighCount(s.divider, r.txPower, r.maxPower);
        counts[static_cast<std::size_t>(first + 2)] = active ? PulseCount(s.divider, r.pulseLength) : 0;
        if (active && std::isfinite(r.txPower * r.pulseLength) && r.txPower * r.pulseLength > 0.0)
            interval += r.txPower * r.pulseLength;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_override)
            counts = m_overrideCounts;
        m_configure = counts;
    }
    m_intake.Arm(expected);
    if (!WriteCommand(counts, kConfigure))
        Fault(true);
    duration = static_cast<std::int64_t>(std::llround(interval / 20.0 * 1e7));
}

void CDRU::PrepareTrigger(int& useSharedTrigger, int* triggerValue)
{
    useSharedTrigger = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (triggerValue)
        m_pingLimit = *triggerValue;
}

int CDRU::Trigger(int kind)
{
    if (!IsRunning())
        return 0;
    if (!m_error.load() && !WriteCommand(kind != 0 ? kTriggerExternal : kTrigger))
        Fault(true);
    if (!m_error.load())
        return 1;
    // The card restarts (or is about to): the ping armed for it would never
    // start. Whoever clears it first, here or the card thread, gives it up.
    if (m_intake.Clear())
        GiveUpPing(true);
    return 0;
}

bool CDRU::WriteCommand(const Counts& parameters, BYTE code)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_write != INVALID_HANDLE_VALUE && WriteOn(m_write, parameters, code);
}

void CDRU::Fault(bool alarm)
{
    m_error = true;
    m_services.PostUnitStatus(app::ids::DRU_READ_WRITE_ERROR, alarm);
}

void CDRU::TellLoss()
{
    SetLost(true);
    m_services.PostUnitStatus(app::ids::DRU_LOST_CONTACT, false);
    m_intake.Clear();
}

std::optional<std::int64_t> CDRU::GetAnswerBound(std::int64_t triggerTimeout)
{
    // A ping past its limit (the trigger's time-out) is told lost at the
    // next read, which ends within the read time-out; one more besides.
    return triggerTimeout + 2 * static_cast<std::int64_t>(std::max(m_timings.druReadTimeoutMs, 1)) * 10000;
}

// ---------------------------------------------------------------------------
// Ping-data thread

void CDRU::ProcessPing(std::uint64_t pingTime)
{
    // A card whose thread has ended fills its channels no more, and a ping
    // it gave up (or passed over) leaves them as they are.
    if (!IsRunning() || !m_threadRunning.load() || !m_pingMade.exchange(false))
        return;
    std::uint32_t header[8];
    GetTrawlHeader(header);
    for (Slot& s : m_slots)
        if (s.channel)
            ClosePing(*s.channel, &s.pingRecord, header, pingTime);
}

int CDRU::GetChannelDepths(double* depths, int trackerState)
{
    return ReportChannelDepths(depths, trackerState);
}

// ---------------------------------------------------------------------------
// Card thread

void CDRU::CardThread()
{
    RunCard();
    m_threadRunning = false;
    // A ping awaited now would never come.
    if (m_intake.Clear())
        GiveUpPing(true);
}

void CDRU::RunCard()
{
    if (!m_intake.AnyInstalled() || !WriteCommand(kStart))
        return;
    Pause(m_timings.druSettleMs);
    std::vector<BYTE> buffer;
    while (!m_stop.load()) {
        if (m_restarted.load()) {
            // The card runs again; the next ping's start takes it back.
            std::unique_lock<std::mutex> lock(m_readLock);
            m_readChanged.wait(lock, [this] { return m_stop.load() || !m_restarted.load(); });
            continue;
        }
        if (m_error.load()) {
            if (!RestartCard()) {
                // The card cannot be restarted (its driver gone): it pings
                // no more and is lost, its channels' depths none, before
                // the ping awaited is let go.
                if (!m_stop.load())
                    SetLost(true);
                return;
            }
            Pause(m_timings.druRestartPauseMs);
            continue;
        }
        const int blocks = m_intake.BlocksToRead();
        std::uint64_t when = 0;
        if (!ReadBlocks(buffer, blocks, when)) {
            if (m_stop.load())
                return;
            Fault(true);
            continue;
        }
        bool overdue = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            overdue = m_triggerTime != 0 && static_cast<std::int64_t>(when - m_triggerTime) > m_pingLimit;
        }
        const CDruIntake::Report report = m_intake.TakeBlocks(buffer.data(), blocks, when, overdue);
        if (report.unexpectedCounters > 0)
            m_services.PostUnitStatus(app::ids::DRU_UNEXPECTED_DATA, false);
        if (report.recordRaised)
            ::PostMessage(::GetMainWindow(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
        for (double ohms : report.thermistorOhms)
            m_services.Thermistor().SetResistance(m_info.transceiverId, ohms);
        if (!report.motion.empty())
            m_services.AnalogMotion().AddAnalogSamples(m_info.transceiverId, report.motion.data(),
                                                       static_cast<int>(report.motion.size()));
        // A lost card is back as soon as a ping of it starts: the next
        // round awaits its ping. Were it back only with a whole ping, the
        // rounds of a unit beside it that are shorter than its ping would
        // arm it anew, and cut that ping off, for ever.
        if (report.started)
            SetLost(false);
        if (report.passedOver)
            GiveUpPing(true);
        if (report.complete)
            HandOverWholePing(report.pingTime);
        if (report.lost) {
            // Told lost: its channels' depths are none until it pings again.
            // It is still triggered each round, the only way it pings again;
            // its loss is told within a ping's interval, so it holds the
            // other units no longer than a ping of its own.
            SetLost(true);
            m_services.PostUnitStatus(app::ids::DRU_LOST_CONTACT, false);
            GiveUpPing();
        }
        if (report.badBlock) {
            m_error = true;
            m_services.PostUnitStatus(app::ids::DRU_READ_WRITE_ERROR, false);
        }
    }
}

bool CDRU::RestartCard()
{
    // A link whose request failed is spent: both handles are opened anew.
    CloseHandles();
    if (!OpenHandles() || !WriteCommand(kStop))
        return false;
    Pause(m_timings.druRestartPauseMs);
    if (m_stop.load() || !WriteCommand(kStart))
        return false;
    m_intake.ResetCounter();
    ++m_restarts;
    // Marked before the ping is given up, so that the Start that follows
    // finds the card ready.
    m_restarted = true;
    if (m_intake.Clear())
        GiveUpPing(true);
    return true;
}

void CDRU::HandOverWholePing(std::uint64_t pingTime)
{
    ++m_pingsCompleted;
    // Only a ping the engine takes is closed on the channels; one made when
    // none was awaited (the card asked while it was lost) is dropped from
    // them, or the next ping would begin behind its samples.
    bool taken = false;
    {
        const auto handOver = LockHandOver();
        taken = IsPingAwaited();
        m_pingMade = taken;
        Answer(handOver, {.made = true, .time = pingTime});
    }
    if (!taken)
        m_intake.Drop();
}

void CDRU::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_readLock);
    m_readChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

bool CDRU::ReadBlocks(std::vector<BYTE>& buffer, int blocks, std::uint64_t& when)
{
    const DWORD size = static_cast<DWORD>(blocks) * static_cast<DWORD>(CDruBlock::kBytes);
    buffer.resize(size);
    HANDLE read = INVALID_HANDLE_VALUE;
    {
        std::lock_guard<std::mutex> lock(m_readLock);
        if (m_stop.load())
            return false;
        read = m_read;
        m_readSince = SteadyMs();
        m_readCancelled = false;
    }
    m_readChanged.notify_all();
    DWORD got = 0;
    const BOOL ok = ReadFile(read, buffer.data(), size, &got, nullptr);
    when = CFileTime::Now();
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(m_readLock);
        m_readSince = 0;
        cancelled = m_readCancelled;
    }
    return ok && got == size && !cancelled && !m_stop.load();
}

void CDRU::WatchReads()
{
    std::unique_lock<std::mutex> lock(m_readLock);
    while (!m_stop.load()) {
        if (m_readSince == 0) {
            m_readChanged.wait(lock, [this] { return m_stop.load() || m_readSince != 0; });
            continue;
        }
        const std::int64_t deadline = m_readSince + m_timings.druReadTimeoutMs;
        const std::int64_t now = SteadyMs();
        if (now >= deadline) {
            // The card stopped sending: the read is given up and the card
            // thread restarts the card.
            if (m_read != INVALID_HANDLE_VALUE)
                CancelIoEx(m_read, nullptr);
            m_readCancelled = true;
            m_readSince = 0;
            continue;
        }
        m_readChanged.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
}

// ---------------------------------------------------------------------------
// Commands

bool CDRU::SendAlarm(bool on)
{
    const HANDLE device = OpenDevice();
    if (device == INVALID_HANDLE_VALUE)
        return false;
    const bool sent = WriteOn(device, Counts{}, on ? kAlarmOn : kAlarmOff);
    CloseHandle(device);
    return sent;
}

bool CDRU::OnCommand(unsigned id)
{
    switch (id) {
    case app::cmd::DRU_ALARM_ON:
    case app::cmd::DRU_ALARM_OFF:
        SendAlarm(id == app::cmd::DRU_ALARM_ON);
        return true;
    case app::cmd::DEBUG_DRU:
        RunDebugDialog();
        return true;
    default:
        return false;
    }
}

bool CDRU::OnUpdateCommand(app::CCmdUI& ui)
{
    return UpdateDialogCommand(ui, app::cmd::DEBUG_DRU, m_druServices.DruDialogs() != nullptr);
}

void CDRU::RunDebugDialog()
{
    IDruDialogs* dialogs = m_druServices.DruDialogs();
    if (!dialogs)
        return;
    DruDebugDialogValues values = GetDebugValues();
    CModalSession session(m_debugDialog);
    const int result = dialogs->RunDruDebug(values, session.Opened());
    // The card may have gone while its dialog ran.
    if (session.OwnerGone() || result != 1)
        return;
    SetDebugValues(values);
}

DruDebugDialogValues CDRU::GetDebugValues() const
{
    DruDebugDialogValues v;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        v.overrideCounters = m_override;
        const Counts& shown = m_override ? m_overrideCounts : m_configure;
        // A slot without a channel sends no high count, which the dialog
        // would not take back.
        for (int i = 0; i < DruDebugDialogValues::kCountCount; ++i)
            v.counts[static_cast<std::size_t>(i)] =
                std::max<int>(shown[static_cast<std::size_t>(i)], DruDebugDialogValues::MinCount(i));
        v.trace1 = m_trace1;
        v.trace2 = m_trace2;
    }
    for (int channel : {DruDebugDialogValues::kHigh, DruDebugDialogValues::kLow}) {
        const int slot = SlotOf(channel);
        v.loaded[static_cast<std::size_t>(channel)] = m_intake.HasLoadedTable(slot);
        v.useDefault[static_cast<std::size_t>(channel)] = m_intake.UsesDefaultTable(slot);
    }
    return v;
}

void CDRU::SetDebugValues(const DruDebugDialogValues& values)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_override = values.overrideCounters;
        for (std::size_t i = 0; i < m_overrideCounts.size(); ++i)
            m_overrideCounts[i] = static_cast<BYTE>(std::clamp(values.counts[i], 0, 255));
        m_trace1 = values.trace1;
        m_trace2 = values.trace2;
    }
    for (int channel : {DruDebugDialogValues::kHigh, DruDebugDialogValues::kLow})
        m_intake.UseDefaultTable(SlotOf(channel), values.useDefault[static_cast<std::size_t>(channel)]);
}

CDRU::Counts CDRU::GetConfigureCounts() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_configure;
}

CChannel* CDRU::GetSlotChannel(int slot) const
{
    return slot >= 0 && slot < CDruIntake::kSlots ? m_slots[static_cast<std::size_t>(slot)].channel.get() : nullptr;
}

// ---------------------------------------------------------------------------
// The driver's settings

bool CDRU::ReadDriverParameters(WORD* cardId, DWORD* ioBaseAddress, DWORD* dmaChannel, DWORD* interruptLevel)
{
    HANDLE device = CreateFile(kDeviceName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return false;
    WORD id = kNoCard;
    DWORD returned = 0;
    const BOOL answered = DeviceIoControl(device, kReadCardId, nullptr, 0, &id, sizeof id, &returned, nullptr);
    CloseHandle(device);
    if (!answered || returned != sizeof id || id == kNoCard)
        return false;
    if (cardId)
        *cardId = id;
    if (!ioBaseAddress && !dmaChannel && !interruptLevel)
        return true;

    DWORD io = static_cast<DWORD>(-1);
    DWORD dma = static_cast<DWORD>(-1);
    DWORD irq = static_cast<DWORD>(-1);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kParametersKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        io = ReadSetting(key, "IoBaseAddress");
        dma = ReadSetting(key, "DMAChannel");
        irq = ReadSetting(key, "InterruptLevel");
        RegCloseKey(key);
    }
    if (ioBaseAddress)
        *ioBaseAddress = io;
    if (dmaChannel)
        *dmaChannel = dma;
    if (interruptLevel)
        *interruptLevel = irq;
    return true;
}
