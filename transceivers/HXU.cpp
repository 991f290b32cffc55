/*
 * Drives one HXU unit over a datagram link: the constructor runs the whole start-up talk (version
 * handshake, identity and market check, optional software download, channel creation) and then
 * starts the receive thread. On each round, Start sends a mode set, and the unit pings on it
 * without a trigger. The receive thread collects "P" fragments into the slots through m_intake
 * under m_lock, and hands the engine one ping time once every slot is whole. ProcessPing then
 * closes that ping on the channels. Silence while a ping is awaited marks the unit lost and calls
 * it back, and an error datagram puts it in its fatal state for good.
 */
#include "transceivers/HXU.h"

#include "base/AppIds.h"
#include "base/CommandTarget.h"
#include "base/ModalSession.h"
#include "base/ModelTable.h"
#include "base/StringTable.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/NumberText.h"
#include "platform/ThreadName.h"
#include "sensors/AnalogMotionInput.h"
#include "sensors/MotionSensor.h"
#include "sensors/ThermistorInput.h"
#include "transceivers/HxuDialogs.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/UdpDatagramLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kCaption = "HXU";
constexpr int kKeepAliveEvery = 100;  // waits
constexpr int kSilentWaits = 6;

}  // namespace

CHXU::CHXU(const InstalledTransceiverInfo& info, const std::vector<TransceiverChannelRecord>& channels, HKEY key,
           ITransceiverServices& services, IHxuServices& hxuServices, const UnitTimings& timings,
           std::unique_ptr<IDatagramLink> link, int index, const std::string& softwareFile,
           const TransceiverTraits* traits)
    // A unit of another type is never spoken to.
    : CNetworkUnitLink(info, services, timings, info.type == TransceiverType::HXU ? std::move(link) : nullptr, traits),
      m_index(index),
      m_softwareFile(softwareFile),
      m_hxuServices(hxuServices)
{
    // With no link, m_startState keeps its NoLink default. A failed handshake has already set its
    // own state, and the object is left without channels or threads.
    if (!m_link || !Handshake(true))
        return;
    // The sound velocity is read before the channels are made. The channels must exist before the
    // receive thread starts, because that thread writes into the slots.
    TakeSoundVelocity();
    CreateChannels(key, channels);
    StartReceiveThread("hxu-rx");
    m_startState = StartState::Running;
    std::this_thread::sleep_for(std::chrono::milliseconds(m_timings.hxuStartPauseMs));
}

// Ends any running debug dialog first, so that RunDebugDialog sees the owner gone. Then
// StopThreads joins the receive thread before the link is reset, so that thread never uses a
// released link.
CHXU::~CHXU()
{
    CModalSession::EndAll(m_debugDialog);
    StopThreads();
    // The disconnect goes out only if the start-up talk reached Running.
    if (m_link && m_startState == StartState::Running) {
        const hxu::Bytes bye = hxu::Disconnect();
        // A unit that does not hear it stops on its own.
        (void)m_link->Send(IDatagramLink::kParting, bye.data(), bye.size());
    }
    m_link.reset();
    ReleaseSlotChannels(m_slots);
}

// The lambda keeps hxuServices by reference, so that object must outlive the factory. It returns
// null when the construction names no HXU unit.
TransceiverTypeRow::Factory CHXU::Maker(IHxuServices& hxuServices)
{
    return [&hxuServices](const TransceiverConstruction& c) -> std::unique_ptr<CTransceiver> {
        const auto info = c.UnitOfType(TransceiverType::HXU);
        if (!info)
            return nullptr;
        const std::vector<TransceiverChannelRecord> channels = c.Channels(hxu::kMaxChannels);
        std::string software;
        // The software path joins folder and file with exactly one '/'. For example, "units" and
        // "units/" both give "units/HXUProg.hex". With an empty folder, the path stays empty and
        // no software is offered.
        if (const std::string folder = hxuServices.GetUnitSoftwareFolder(); !folder.empty())
            software = folder + (folder.back() == '/' ? "" : "/") + kSoftwareFile;
        return std::make_unique<CHXU>(*info, channels, c.key, c.services, hxuServices, c.timings,
                                      CUdpDatagramLink::Open(SocketAddress(info->unitAddress, hxu::kUnitPort), "HXU"),
                                      c.index, software, c.TraitsOf(TransceiverType::HXU));
    };
}

// ---------------------------------------------------------------------------
// Start-up talk

std::vector<BYTE> CHXU::Await(int waitMs)
{
    // Waits for one datagram from the unit until the deadline. A foreign datagram (kForeign) loops
    // and retries with only the time that is left. Any other negative result, or a deadline
    // already past, gives an empty vector.
    std::vector<BYTE> buffer(hxu::kMaxReceived);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return {};
        const int n = m_link->Receive(buffer.data(), buffer.size(), static_cast<int>(left));
        if (n >= 0) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        if (n != IDatagramLink::kForeign)
            return {};
    }
}

// Sends the version query until an answer comes. After each silent wait the user is asked, and
// only an answer of 1 repeats the query. A reply that does not parse counts as dropped and ends
// the talk as Refused.
bool CHXU::Handshake(bool offerSoftware)
{
    std::optional<hxu::VersionReply> reply;
    for (;;) {
        const hxu::Bytes query = hxu::VersionQuery();
        if (!m_link->Send(IDatagramLink::kCommand, query.data(), query.size())) {
            m_startState = StartState::NoLink;
            return false;
        }
        const std::vector<BYTE> answer = Await(m_timings.hxuAnswerWaitMs);
        if (!answer.empty()) {
            reply = hxu::ReadVersionReply(answer.data(), answer.size());
            if (!reply) {
                ++m_dropped;
                m_startState = StartState::Refused;
                return false;
            }
            break;
        }
        IHxuDialogs* dialogs = m_hxuServices.HxuDialogs();
        if (!dialogs || dialogs->RunHxuNoContact(m_info.transceiverId) != 1) {
            m_startState = StartState::NoContact;
            return false;
        }
    }
    if (reply->fatal) {
        m_services.Beep(1000, 2000);
        ShowUnitError(reply->error);
        m_startState = StartState::UnitFatal;
        return false;
    }
    // The identity must equal the installed transceiver id. Unless the model takes any market, it
    // must also contain the model's market-segment mark, and an empty mark with no any-market rule
    // fails.
    const SounderModel model = m_services.GetModel();
    const std::string mark = MarketSegmentMark(model);
    const bool anyMarket = ModelRow(model).takesAnyMarket;
    const bool segmentKnown = anyMarket || !mark.empty();
    if (reply->identity != m_info.transceiverId || !segmentKnown ||
        (!anyMarket && reply->identity.find(mark) == std::string::npos)) {
        m_services.PostUnitStatus(app::ids::HXU_WRONG_TYPE, true);
        m_startState = StartState::WrongType;
        return false;
    }
    m_unitVersion = reply->version;
    // A download that was tried (done or failed) leads to one more handshake with offerSoftware
    // false. That handshake reads the version the unit now reports and cannot offer the software
    // again.
    if (offerSoftware) {
        if (std::FILE* file = m_softwareFile.empty() ? nullptr : std::fopen(m_softwareFile.c_str(), "r")) {
            const bool tried = Download(file);
            std::fclose(file);
            // The unit answers anew after a download, with the old software
            // when the download failed.
            if (tried)
                return Handshake(false);
        }
    }
    return true;
}

// The file's first line must carry the version. A matching unit version, or the simulator's
// version, means nothing is sent. The user must accept the reprogram question with 1. A false
// return means nothing was tried; true means blocks went out, whether they were all taken or not.
bool CHXU::Download(std::FILE* file)
{
    char line[hxu::kMaxLine + 2];
    if (!std::fgets(line, sizeof line, file))
        return false;
    const std::optional<std::string> version = hxu::SoftwareVersion(line);
    if (!version) {
        // The unit keeps the software it has.
        MessageBox(0,
                   CNumberText::Format("Keyword 'VERSION=' not found in HXU DSP SW file '%s'", m_softwareFile.c_str()),
                   kCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    if (*version == m_unitVersion || m_unitVersion == hxu::kSimulatorVersion)
        return false;
    IHxuDialogs* dialogs = m_hxuServices.HxuDialogs();
    if (!dialogs || dialogs->RunHxuReprogram(m_info.transceiverId, m_unitVersion, *version) != 1)
        return false;

    // Each failure beeps, shows its box and returns true, so Handshake still talks to the unit
    // again.
    auto fail = [this](const std::string& text, UINT icon) {
        m_services.Beep(1000, 1000);
        MessageBox(0, text, kCaption, MB_OK | icon);
        return true;
    };
    // Each block holds up to kLinesPerBlock lines and carries its number; the unit must
    // acknowledge that same number.
    for (std::uint32_t block = 0;; ++block) {
        std::string lines;
        int count = 0;
        while (count < hxu::kLinesPerBlock && std::fgets(line, sizeof line, file)) {
            lines += line;
            ++count;
        }
        // A short block is the last. A full block is the last only when the next character is EOF,
        // which avoids sending an empty final block. For example, a file of exactly two full
        // blocks after the version line sends block 1 marked last.
        bool last = count < hxu::kLinesPerBlock;
        if (!last) {
            const int next = std::fgetc(file);
            last = next == EOF;
            if (!last)
                std::ungetc(next, file);
        }
        const hxu::Bytes b = hxu::CodeBlock(block, last, lines);
        if (!m_link->Send(IDatagramLink::kCommand, b.data(), b.size()))
            return fail("sendto() failed", MB_ICONERROR);
        // The last block gets its own, separate wait.
        const std::vector<BYTE> answer = Await(last ? m_timings.hxuLastBlockWaitMs : m_timings.hxuBlockWaitMs);
        if (answer.empty())
            return fail(app::Strings().Load(app::ids::HXU_DOWNLOAD_FAILED), MB_ICONERROR);
        const std::optional<std::uint32_t> acknowledged = hxu::ReadCodeBlockReply(answer.data(), answer.size());
        if (!acknowledged)
            return fail("Unrecognized Response from HXU!!!", MB_ICONERROR);
        if (*acknowledged != block)
            return fail("Unexpected HXU reply!!!", MB_ICONERROR);
        if (last)
            break;
    }
    // The unit burns its new software before it answers again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timings.hxuDownloadPauseMs);
    // The pause after the download sleeps in slices of at most 50 ms, so a stop request cuts it
    // short.
    while (!m_stop.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(m_timings.hxuDownloadPauseMs, 50)));
    MessageBox(0, app::Strings().Load(app::ids::HXU_DOWNLOADED), kCaption, MB_OK | MB_ICONINFORMATION);
    m_downloaded = true;
    return true;
}

void CHXU::ShowUnitError(const std::string& text)
{
    // Nobody waits for the box: the receive thread and the start-up go on.
    PostMessageBox(0, "\n\nA fatal error was received from the above transceiver:\n\n" + text,
                   app::Strings().Load(app::ids::HXU_ERROR_CAPTION), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

// A record's channelNo is used when it lies in 1..kMaxChannels; otherwise the channel takes its
// position plus one. Once that fallback passes kMaxChannels, the loop stops.
void CHXU::CreateChannels(HKEY key, const std::vector<TransceiverChannelRecord>& channels)
{
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const TransceiverChannelRecord& cap = channels[i];
        const int number =
            cap.channelNo >= 1 && cap.channelNo <= hxu::kMaxChannels ? cap.channelNo : static_cast<int>(i) + 1;
        if (number > hxu::kMaxChannels)
            break;
        Slot& s = m_slots[static_cast<std::size_t>(number - 1)];
        if (s.installed)
            continue;  // a channel number given twice: the first one holds
        // The label rounds the frequency to whole kHz, so 38000 Hz gives "38 kHz". When the
        // environment gives no absorption, the default from ChannelParameters is used.
        auto r = MakeChannelRecord(cap, number,
                                   CNumberText::Format("%d kHz", static_cast<int>(std::lround(cap.frequency / 1000.0))),
                                   EnvironmentAbsorption(cap.frequency).value_or(ChannelParameters{}.Absorption), key);
        r->sensitivityFactor = SensitivityFactor(60.0, 50.0);

        // The channel's index is the count of channels made so far. pingRecord is copied only
        // after record->channel is set.
        s.channel = MakeChannel(*r, static_cast<int>(m_channels.size()));
        r->channel = s.channel.get();
        s.record = std::move(r);
        s.installed = true;
        s.pingRecord = *s.record;
        m_intake.Install(number - 1, s.channel.get());
        m_channels.push_back(s.record.get());
    }
}

// ---------------------------------------------------------------------------
// Trigger thread

void CHXU::Start(std::int64_t& duration)
{
    // Sends one mode set per round. The returned duration is in the same 100 ns units as
    // kDefaultInterval.
    duration = kDefaultInterval;
    m_pingMade = false;
    TakeSoundVelocity();
    if (m_fatal.load() || !IsRunning() || m_stop.load()) {
        // A unit that cannot ping gives up each ping at once, or the
        // sounder's other units would wait for it for ever; the ping it
        // gives up takes no time of theirs.
        duration = 0;
        GiveUpPing();
        return;
    }
    const ITransceiverOwner* owner = GetEchoSounder();
    const double soundVelocity = m_soundVelocity.load();
    std::array<hxu::ModeRecord, hxu::kMaxChannels> records{};
    double largest = 0.0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        if (!s.installed)
            continue;
        StructChannelParameters& r = s.pingRecord;
        PreparePingRecord(*s.record, r, *s.channel, soundVelocity);
        // The owner's step is looked up at the slot plus twice the unit's index. A step of 1 gives
        // a single sample and no power.
        const int step = owner ? owner->GetStep(static_cast<int>(i) + 2 * m_index) : 0;

        // How many samples the unit sends: one for a silent channel, else
        // the range multipulse or pinger mode asks for, else the channel's.
        double samples = 1.0;
        if (step != 1) {
            const std::optional<double> tracked = owner ? owner->GetMultiPulseScaledDepth() : std::nullopt;
            const std::optional<double> pinger = owner ? owner->GetPingerScaledParameter() : std::nullopt;
            // With a tracked depth of 150, a sound velocity of 1500 and a sample interval of
            // 0.0001, this gives 0.1 / 0.0001 = 1000 samples.
            if (tracked && r.sampleInterval > 0.0)
                samples = *tracked / soundVelocity / r.sampleInterval;
            else if (pinger && r.sampleInterval > 0.0)
                samples = *pinger / r.sampleInterval;
            else
                samples = s.channel->ComputeSampleCount(r.sampleDistance);
        }
        // A non-finite result, or one below 1, falls back to 1 sample. The cap of 4e9 keeps the
        // count within uint32.
        const std::uint32_t count =
            std::isfinite(samples) && samples >= 1.0 ? static_cast<std::uint32_t>(std::min(samples, 4.0e9)) : 1u;

        hxu::ModeRecord& m = records[i];
        m.frequency = static_cast<float>(r.frequency);
        m.pulseDuration = static_cast<float>(r.pulseLength);
        m.sampleInterval = static_cast<float>(r.sampleInterval);
        m.samples = count;
        // A mode the unit does not know (a damaged setting) keeps it quiet,
        // like a passive channel.
        if (r.transceiverMode == kActive && step != 1) {
            m.power = static_cast<float>(r.txPower);
            // For example, txPower 1000 and pulseLength 0.001 with maxPower at or below the
            // threshold give 1/20 = 0.05. That becomes a duration of 500000. With no active
            // channel, the duration is 0.
            const double candidate = r.txPower * r.pulseLength / (r.maxPower <= kPowerThreshold ? 20.0 : 10.0);
            if (std::isfinite(candidate))
                largest = std::max(largest, candidate);
        } else if (r.transceiverMode == kTest) {
            m.test = true;
        }

        std::lock_guard<std::mutex> lock(m_lock);
        // Each slot is armed to expect count samples. Its fragment count restarts with it.
        m_intake.Arm(static_cast<int>(i), count);
        s.fragments = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_intake.ForgetStart();
    }
    const hxu::Bytes message = hxu::ModeSet(records);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The last mode set is kept so that CallBack can resend it to a unit that comes back.
        m_lastModeSet = message;
    }
    m_link->Send(IDatagramLink::kData, message.data(), message.size());
    duration = static_cast<std::int64_t>(std::llround(largest * 1e7));
}

void CHXU::PrepareTrigger(int& useSharedTrigger, int* triggerValue)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // triggerValue may be null; the ping limit then keeps its old value.
        if (triggerValue)
            m_pingLimit = *triggerValue;
    }
    useSharedTrigger = IsRunning() && !m_fatal.load() ? 1 : 0;
}

void CHXU::SetUp(int timeout)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pingLimit = timeout;
    // StartOrGiveUpPing measures a ping's lateness from this trigger time, against m_pingLimit.
    m_triggerTime = CFileTime::Now();
}

int CHXU::Trigger(int)
{
    // Trigger returns 1 while the unit is not fatal and 0 once it is.
    return m_fatal.load() ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Ping-data thread

void CHXU::ProcessPing(std::uint64_t pingTime)
{
    // Only a ping the unit made this round is closed: a round it gave up
    // (lost, passed over) leaves its channels as they are.
    if (m_fatal.load() || !IsRunning() || !m_pingMade.exchange(false))
        return;
    // The exchange above consumes m_pingMade, so each made ping is closed once only. All installed
    // slots share the one trawl header.
    std::uint32_t header[8];
    GetTrawlHeader(header);
    for (Slot& s : m_slots)
        if (s.installed)
            ClosePing(*s.channel, &s.pingRecord, header, pingTime);
}

int CHXU::GetChannelDepths(double* depths, int trackerState)
{
    // A unit in its fatal state has no depths to give.
    if (m_fatal.load())
        return 1;
    return ReportChannelDepths(depths, trackerState);
}

// ---------------------------------------------------------------------------
// Commands

bool CHXU::OnCommand(unsigned id)
{
    // Both alarm commands go to SendAlarm; its argument is true only for HXU_ALARM_ON. A return of
    // true means the command was handled here.
    if (id == app::cmd::HXU_ALARM_ON || id == app::cmd::HXU_ALARM_OFF) {
        SendAlarm(id == app::cmd::HXU_ALARM_ON);
        return true;
    }
    if (id == app::cmd::DEBUG_HXU) {
        RunDebugDialog();
        return true;
    }
    return false;
}

bool CHXU::OnUpdateCommand(app::CCmdUI& ui)
{
    return UpdateDialogCommand(ui, app::cmd::DEBUG_HXU, m_hxuServices.HxuDialogs() != nullptr);
}

void CHXU::RunDebugDialog()
{
    IHxuDialogs* dialogs = m_hxuServices.HxuDialogs();
    if (!dialogs)
        return;
    HxuDebugDialogValues values;
    values.flags = GetDebugFlags();
    // The session is registered in m_debugDialog, so the destructor's EndAll can end it. The flags
    // are written back only if the owner is still alive and the dialog returned 1.
    CModalSession session(m_debugDialog);
    const int result = dialogs->RunHxuDebug(values, session.Opened());
    // The unit may have gone while its dialog ran.
    if (session.OwnerGone() || result != 1)
        return;
    SetDebugFlags(values.flags);
}

void CHXU::SendAlarm(bool on)
{
    if (!m_link || !IsRunning())
        return;
    const hxu::Bytes alarm = hxu::Alarm(on);
    m_link->Send(IDatagramLink::kData, alarm.data(), alarm.size());
}

std::array<int, 7> CHXU::GetDebugFlags() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_debugFlags;
}

void CHXU::SetDebugFlags(const std::array<int, 7>& flags)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_debugFlags = flags;
}

CChannel* CHXU::GetSlotChannel(int slot) const
{
    return slot >= 0 && slot < hxu::kMaxChannels ? m_slots[static_cast<std::size_t>(slot)].channel.get() : nullptr;
}

// ---------------------------------------------------------------------------
// Receive thread

double CHXU::ThermistorOhms(std::uint16_t word)
{
    // The word is shifted by 8 and scaled to a fraction of the divider. For example, 32760 gives v
    // = 0.5, so (10·1 − 1)·1000 = 9000 ohms. A word of 0 gives a negative value, which is clamped
    // to 0.
    const double v = (static_cast<double>(word) + 8.0) / 65536.0;
    if (v >= 1.0)
        return 0.0;  // the divider's top: no reading
    const double ohms = (10.0 * v / (1.0 - v) - 1.0) * 1000.0;
    return ohms > 0.0 ? ohms : 0.0;
}

std::int16_t CHXU::MotionHundredths(std::uint16_t word)
{
    // The low four bits are dropped before scaling. For example, 4096 becomes 256, and then 128.5
    // rounds to 128. The largest word gives about 2055, well within int16.
    return static_cast<std::int16_t>(std::lround((word >> 4) * 0.5019449189367376));
}

// The split-beam flag is sent only when exactly one slot is installed, so it is that slot's beam
// type.
bool CHXU::SendConnect()
{
    std::array<bool, hxu::kMaxChannels> installed{};
    int count = 0;
    bool splitBeam = false;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        installed[i] = m_slots[i].installed;
        if (installed[i]) {
            ++count;
            splitBeam = m_slots[i].record->beamType == 1;
        }
    }
    const hxu::Bytes c = hxu::Connect(count == 1 && splitBeam, installed);
    return m_link->Send(IDatagramLink::kCommand, c.data(), c.size());
}

bool CHXU::PingAwaited() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_intake.Busy();
}

// After kSilentWaits counted silent waits in a row, the unit is declared lost. The counter
// restarts, so the unit is called back again every six waits for as long as it stays silent.
bool CHXU::CountSilence()
{
    // Silence counts only while a ping is awaited: an idle unit (in
    // single-step mode, say) has not lost anything. A lost unit awaits no
    // ping (it gives each up at once) and is counted all along, or it would
    // never be called back.
    if (!IsLost() && !PingAwaited()) {
        m_silent = 0;
        return true;
    }
    if (++m_silent < kSilentWaits)
        return true;
    m_silent = 0;
    // Lost before the round is let go: the next Start gives its ping up.
    LoseContact();
    GiveUpPing();
    // A CallBack that cannot send returns false, and that ends the receive thread.
    return CallBack();
}

void CHXU::LoseContact()
{
    m_services.PostUnitStatus(app::ids::HXU_LOST_CONTACT, false);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_intake.Clear();
    }
    SetLost(true);
}

bool CHXU::CallBack()
{
    if (!SendConnect())
        return false;
    // The unit pings only on a mode set: one back from a restart is heard
    // only once it gets one.
    hxu::Bytes modeSet;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        modeSet = m_lastModeSet;
    }
    if (!modeSet.empty())
        m_link->Send(IDatagramLink::kData, modeSet.data(), modeSet.size());
    return true;
}

void CHXU::TellLoss()
{
    // A unit that never reached Running is only marked lost; nothing is sent to it.
    if (!m_link || !IsRunning()) {
        SetLost(true);
        return;
    }
    LoseContact();
    CallBack();
}

// The bound adds seven receive waits, converted from ms to 100 ns units. For example, 200 ms gives
// 7 · 200 · 10000 = 14,000,000, which is 1.4 s.
std::optional<std::int64_t> CHXU::GetAnswerBound(std::int64_t triggerTimeout)
{
    // A ping may start as late as the trigger's time-out (its ping limit);
    // its loss is told after six silent waits; one wait more besides.
    return triggerTimeout +
           static_cast<std::int64_t>(kSilentWaits + 1) * std::max(m_timings.hxuReceiveWaitMs, 1) * 10000;
}

bool CHXU::TakeReceived(int n, const BYTE* data)
{
    // A stop or a link error ends the receive thread.
    if (n == IDatagramLink::kStopped || n == IDatagramLink::kError || m_stop.load())
        return false;
    // The keep-alive counts every call, including timeouts and foreign datagrams. Every 100th call
    // sends one, unless the unit is fatal.
    if (!m_fatal.load() && ++m_waits % kKeepAliveEvery == 0) {
        const hxu::Bytes ck = hxu::KeepAlive();
        m_link->Send(IDatagramLink::kCommand, ck.data(), ck.size());
    }
    if (n == IDatagramLink::kTimeout)
        return CountSilence();
    if (n < 0)
        return true;  // someone else's datagram
    // Any datagram of the unit's own resets the silence count. Datagrams shorter than 4 bytes are
    // counted as received but are not read.
    m_silent = 0;
    // Heard again with its ping data (a unit that answers with anything
    // else stays lost, and holds no round): the next round's ping is its
    // own again.
    if (n >= 4 && hxu::KindOf(data, static_cast<std::size_t>(n)) == hxu::Kind::Samples)
        SetLost(false);
    if (n >= 4)
        OnDatagram(data, static_cast<std::size_t>(n));
    ++m_received;
    return true;
}

void CHXU::OnDatagram(const BYTE* data, std::size_t size)
{
    if (m_fatal.load())
        return;
    switch (hxu::KindOf(data, size)) {
    case hxu::Kind::Samples:
        if (const auto f = hxu::ReadFragment(data, size))
            OnFragment(*f);
        else
            ++m_dropped;
        break;
    case hxu::Kind::RawBlock:
        if (const auto r = hxu::ReadRawBlock(data, size)) {
            // A raw sample block is passed straight to its slot's channel. A slot without a
            // channel ignores it.
            if (CChannel* c = m_slots[static_cast<std::size_t>(r->slot)].channel.get())
                c->SetSampleBlock(r->blockId, r->stride, r->count, r->words.data(), static_cast<int>(r->words.size()));
        } else {
            ++m_dropped;
        }
        break;
    case hxu::Kind::Error:
        // An error datagram whose text cannot be read still makes the unit fatal, with an empty
        // text.
        OnUnitError(hxu::ReadText(data, size).value_or(std::string()));
        break;
    default:
        break;  // versions, warnings and anything unknown
    }
}

void CHXU::OnUnitError(const std::string& text)
{
    // Only the first error acts: the exchange lets later ones return at once.
    if (m_fatal.exchange(true))
        return;
    ShowUnitError(text);
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A ping that was in progress when the error came is given up. The main window is then
        // told to stop operation.
        busy = m_intake.Clear();
    }
    if (busy)
        GiveUpPing();
    ::PostMessage(::GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_STOP, 0);
}

void CHXU::OnFragment(const hxu::Fragment& f)
{
    // Fragments for a slot with no channel installed are counted as dropped.
    Slot& s = m_slots[static_cast<std::size_t>(f.slot)];
    if (!s.installed) {
        ++m_dropped;
        return;
    }
    const std::uint64_t now = CFileTime::Now();
    // What the sensors and the sounder get is handed over after the lock.
    FragmentOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        TakeStatusBits(f.status, outcome);
        // A fragment with no sample resets the slot's expected next sample. Its status bits still
        // count.
        if (f.first == hxu::kNoSample)
            s.nextExpected = hxu::kNoSample;
        else
            TakeSamples(f, now, outcome);
    }
    PostStatusCommands(outcome);
    TakeSensorWords(f, now, outcome);
    AnswerOutcome(outcome, now);
}

// A bit is raised only on a change from clear (1) to set (2). The unknown first state (0) never
// raises one, so the first fragment posts no commands.
void CHXU::TakeStatusBits(BYTE status, FragmentOutcome& outcome)
{
    for (std::size_t bit = 0; bit < 2; ++bit) {
        const int state = (status >> bit & 1) != 0 ? 2 : 1;
        outcome.raised[bit] = m_statusState[bit] == 1 && state == 2;
        m_statusState[bit] = state;
    }
}

void CHXU::TakeSamples(const hxu::Fragment& f, std::uint64_t now, FragmentOutcome& outcome)
{
    Slot& s = m_slots[static_cast<std::size_t>(f.slot)];
    CWholePingIntake::Slot& in = m_intake[f.slot];
    // nextExpected is updated even when the slot is not collecting. That lets the next fragment's
    // first sample show whether the unit started over.
    if (in.waiting)
        StartOrGiveUpPing(f, now, outcome);
    s.nextExpected = f.first + static_cast<std::uint32_t>(f.power.size());
    if (!in.inProgress || outcome.lost)
        return;
    FillGap(f, outcome);
    AddFragmentSamples(f);
    ++s.fragments;
    if ((f.diagnostics & 1) != 0)
        s.channel->SetDiagnostics(f.adCount, f.adWords.data());
    if ((f.diagnostics & 2) != 0)
        s.channel->SetAdDiagnostics(f.adCount, f.adWords.data());
    // A slot that has all its samples stops collecting. Only when every slot is whole does Finish
    // give the ping's start time.
    if (in.received >= in.expected) {
        in.inProgress = false;
        outcome.complete = m_intake.Whole();
        if (outcome.complete)
            outcome.pingStart = m_intake.Finish();
    }
}

void CHXU::StartOrGiveUpPing(const hxu::Fragment& f, std::uint64_t now, FragmentOutcome& outcome)
{
    // A fragment at sample 0, or below the slot's expected next sample (for example, 100 after 500
    // was expected), means the unit started a new ping. The slot then begins collecting.
    if (f.first == 0 || f.first < m_slots[static_cast<std::size_t>(f.slot)].nextExpected) {
        m_intake.Begin(f.slot, now);
        outcome.started = true;
        return;
    }
    const std::int64_t since = static_cast<std::int64_t>(now - m_triggerTime);
    // Otherwise, once a trigger time has been set and more than m_pingLimit has passed since it,
    // every slot is cleared and the ping is passed over.
    if (m_triggerTime != 0 && since > m_pingLimit) {
        // The unit is past this ping: it is given up and passed over.
        m_intake.Clear();
        outcome.lost = true;
    }
}

void CHXU::FillGap(const hxu::Fragment& f, FragmentOutcome& outcome)
{
    Slot& s = m_slots[static_cast<std::size_t>(f.slot)];
    CWholePingIntake::Slot& in = m_intake[f.slot];
    if (f.first <= in.received)
        return;
    // Both ends are clamped to the expected count. For example, with 200 received, the fragment at
    // 260 and 1000 expected, 60 empty samples are added.
    const std::uint32_t missing = std::min(f.first, in.expected) - std::min(in.received, in.expected);
    if (missing == 0)
        return;
    s.channel->AddPowerSamples(nullptr, static_cast<int>(missing), in.blocks);
    if (s.record->beamType == 1)
        s.channel->AddAngleSamples(nullptr, static_cast<int>(missing), in.blocks);
    in.received += missing;
    outcome.gap = true;
}

void CHXU::AddFragmentSamples(const hxu::Fragment& f)
{
    Slot& s = m_slots[static_cast<std::size_t>(f.slot)];
    CWholePingIntake::Slot& in = m_intake[f.slot];
    const std::uint32_t n = static_cast<std::uint32_t>(f.power.size());
    // A fragment that repeats samples already taken adds only what follows
    // them.
    const std::uint32_t skip = in.received > f.first ? in.received - f.first : 0;
    const std::uint32_t take = skip < n ? m_intake.Room(f.slot, n - skip) : 0;
    if (take == 0)
        return;
    s.channel->AddPowerSamples(f.power.data() + skip, static_cast<int>(take), in.blocks);
    if (!f.angles.empty())
        s.channel->AddAngleSamples(f.angles.data() + skip, static_cast<int>(take), in.blocks);
    m_intake.Took(f.slot, take);
}

// Status bit 0 posts the record toggle, and bit 1 posts an event annotation.
void CHXU::PostStatusCommands(const FragmentOutcome& outcome)
{
    if (outcome.raised[0])
        ::PostMessage(::GetMainWindow(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    if (outcome.raised[1])
        ::PostMessage(::GetMainWindow(), WM_COMMAND, app::cmd::EVENT_ANNOTATION, 0);
}

void CHXU::TakeSensorWords(const hxu::Fragment& f, std::uint64_t now, const FragmentOutcome& outcome)
{
    // The thermistor is read only from a fragment that began a ping. Motion is taken from every
    // fragment.
    if (outcome.started)
        m_services.Thermistor().SetResistance(m_info.transceiverId, ThermistorOhms(f.thermistor));
    const AnalogMotionSample motion{now, MotionHundredths(f.motion[0]), MotionHundredths(f.motion[1]),
                                    MotionHundredths(f.motion[2])};
    m_services.AnalogMotion().AddAnalogSamples(m_info.transceiverId, &motion, 1);
    if (outcome.gap)
        m_services.PostUnitStatus(app::ids::HXU_LOST_SAMPLES, false);
}

void CHXU::AnswerOutcome(const FragmentOutcome& outcome, std::uint64_t now)
{
    // A ping that was passed over is given up with the flag true.
    if (outcome.lost) {
        GiveUpPing(true);
    } else if (outcome.complete) {
        ++m_pingsCompleted;
        // Only a ping the engine takes is closed on the channels; one made
        // when none was awaited (the unit asked while it was lost) is
        // dropped from them, or the next ping would begin behind its
        // samples.
        bool taken = false;
        {
            // The awaited check and the answer happen under one hand-over lock. m_pingMade then
            // tells the next ProcessPing whether to close the ping.
            const auto handOver = LockHandOver();
            taken = IsPingAwaited();
            m_pingMade = taken;
            Answer(handOver, {.made = true, .time = outcome.pingStart != 0 ? outcome.pingStart : now});
        }
        if (!taken) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_intake.Drop();
        }
    }
}
