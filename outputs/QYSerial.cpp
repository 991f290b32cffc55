/*
 * Sends each channel's depth down one serial line in the formats the settings switch on, and takes
 * annotations, remote commands, tide lines and sound velocity profiles from the same line. The
 * settings are loaded and saved by name through a table under the device's key and kept as one
 * copy under m_settingsLock; readers take a copy through GetSettings. TakeDepth leads to
 * SendDepth, which passes decimation under the send lock and then writes the NMEA, "DA"/"DB",
 * "$PSDF," and fixed-width telegrams; TakePing sends MS, MTW and the ping telegram. Every telegram
 * leaves through Transmit. A received line goes to ParseSvpLine; profile lines are gathered into
 * casts timed by the profile timer's ticks, and a finished cast is imported and handed to the
 * profile queue. OpenSerialComponent opens the port before setting protocols and starting the
 * timer; Close stops the timer before closing the port.
 */
#include "outputs/QYSerial.h"

#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "base/SettingsTable.h"
#include "outputs/EchoSounderPingSource.h"
#include "outputs/PingDatagrams.h"
#include "outputs/QYNet.h"
#include "platform/FileTime.h"
#include "platform/MessageDispatcher.h"
#include "platform/NumberText.h"
#include "serialcom/device/DepthTelegram.h"

namespace {

using S = CQYSerial::Settings;
// One row per Settings field, 23 in all; kTable loads and saves each field under the registry
// value name beside it.
constexpr CSettingsTable<S>::Row kRows[] = {
    {"Termination", &S::Termination},
    {"NMEADestination", &S::NMEADestination},
    {"DPTFormat", &S::DPTFormat},
    {"DBTFormat", &S::DBTFormat},
    {"DBSFormat", &S::DBSFormat},
    {"AtlasChannel", &S::AtlasChannel},
    {"FZChannel", &S::FZChannel},
    {"ZelvarChannel", &S::ZelvarChannel},
    {"SVP", &S::SVP},
    {"Status", &S::Status},
    {"Annotation", &S::Annotation},
    {"Navigation", &S::Navigation},
    {"RelayNavigation", &S::RelayNavigation},
    {"MotionSensor", &S::MotionSensor},
    {"TemperatureSensor", &S::TemperatureSensor},
    {"SVPInput", &S::SVPInput},
    {"AnnotationInput", &S::AnnotationInput},
    {"Decimate", &S::Decimate},
    {"DecimateHz", &S::DecimateHz},
    {"RemoteIn", &S::RemoteIn},
    {"AddFrequency", &S::AddFrequency},
    {"Hymas", &S::Hymas},
    {"ZelvarWithoutHeave", &S::ZelvarWithoutHeave},
};
constexpr CSettingsTable<S> kTable(kRows);

// Returns the field after index commas, so Field("A,B,C", 1) is "B"; a line with too few commas
// gives an empty string, and the last field runs to the end of the line, whatever ends it.
std::string Field(const std::string& line, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
    const std::size_t end = line.find(',', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A cast's lines are timed by the profile timer's ticks: one without end
// mark ends at the first tick that saw none of them.
static_assert(CSvpCastPieces::kQuiet == std::chrono::milliseconds(CQYSerial::kProfileTimerMs));

}  // namespace

// Counts the switched-on entries, so {1,0,7,0} gives 2.
int CQYSerial::Settings::CountOn(const std::array<std::uint32_t, 4>& channels)
{
    int n = 0;
    for (std::uint32_t on : channels)
        n += on ? 1 : 0;
    return n;
}

// Walks the Atlas and FZ arrays from channel 1 upward and zeroes each switched-on entry after two
// are already on: {1,1,1,1} becomes {1,1,0,0}, {0,1,1,1} becomes {0,1,1,0}. The Zelvar channels
// are not limited.
void CQYSerial::Settings::KeepAtMostTwo()
{
    for (auto* channels : {&AtlasChannel, &FZChannel}) {
        int on = 0;
        for (std::uint32_t& c : *channels) {
            if (c && on >= 2)
                c = 0;
            on += c ? 1 : 0;
        }
    }
}

CQYSerial::CQYSerial(const ISensorHost& host, const IDepthTelegramSources& sources,
                     const TRoleLink<ISvpProfileImport>& profiles)
    : CSerialSensor(kSettingId, host, 0, 0), m_sources(sources), m_profiles(profiles)
{}

// Close stops the profile timer first, so no later tick runs StoreSvpProfile on this object.
CQYSerial::~CQYSerial()
{
    Close();
}

// An open port returns 0 without touching protocols or timer; a failed open returns its code and
// starts neither.
HRESULT CQYSerial::OpenSerialComponent()
{
    if (IsOpen())
        return 0;
    const HRESULT hr = OpenSerial();
    if (hr != 0)
        return hr;
    SetProtocols();
    StartTimer();
    return 0;
}

void CQYSerial::SetProtocols()
{
    const Settings s = GetSettings();
    // The receive protocol follows the line termination setting; the send protocol is set only
    // while output is enabled.
    SetRxProtocol(RxProtocolForTermination(static_cast<int>(s.Termination)));
    if (m_outputEnabled)
        SetTxProtocol("ASCII");
}

void CQYSerial::Close()
{
    StopTimer();
    CloseSerial();
}

void CQYSerial::StartTimer()
{
    if (m_timerOn)
        return;
    // Without a monitor window no timer is set and m_timerOn stays false, so a later call tries
    // again.
    if (HWND window = Monitor().Window()) {
        SetTimer(window, kProfileTimer, kProfileTimerMs, [this](HWND, UINT, UINT_PTR, DWORD) { StoreSvpProfile(); });
        m_timerOn = true;
    }
}

void CQYSerial::StopTimer()
{
    if (!m_timerOn)
        return;
    // The flag is cleared even when the window is gone, so StartTimer can set the timer anew.
    if (HWND window = Monitor().Window())
        KillTimer(window, kProfileTimer);
    m_timerOn = false;
}

void CQYSerial::ApplySettings(HKEY key)
{
    // The key is kept first because LoadSettings reads through Key().
    KeepKey(key);
    LoadSettings();
    SetProtocols();
}

void CQYSerial::LoadSettings()
{
    Settings s;
    // Without a key the defaults are taken; the limit of two channels is applied before the copy
    // is published, and the heave switch is mirrored into an atomic so IsWithoutHeave needs no
    // lock.
    if (HKEY key = Key())
        kTable.Load(key, "", s);
    s.KeepAtMostTwo();
    std::lock_guard lock(m_settingsLock);
    m_settings = s;
    m_withoutHeave = s.ZelvarWithoutHeave != 0;
}

void CQYSerial::SaveSettings() const
{
    if (HKEY key = Key())
        kTable.Save(key, "", GetSettings());
}

void CQYSerial::ResetSettings()
{
    {
        std::lock_guard lock(m_settingsLock);
        Settings& s = m_settings;
        s.NMEADestination = 0;
        s.DPTFormat = s.DBTFormat = s.DBSFormat = 0;
        s.AtlasChannel = {};
        s.FZChannel = {};
        s.ZelvarChannel = {};
    }
    SaveSettings();
}

CQYSerial::Settings CQYSerial::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

void CQYSerial::StoreSettings(const Settings& settings)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = settings;
        m_settings.KeepAtMostTwo();
        m_withoutHeave = settings.ZelvarWithoutHeave != 0;
    }
    SaveSettings();
    SetProtocols();
}

bool CQYSerial::IsWithoutHeave() const
{
    return m_withoutHeave.load();
}

// Runs under m_sendLock. The period is 10,000,000 divided by DecimateHz, in the units of the ping
// time: at 20 Hz it is 500,000, so after a send at 600,000 a ping at 1,000,000 is held back and
// one at 1,100,000 goes. A DecimateHz of 0 counts as 1 and is written back as 1.
bool CQYSerial::DecimationLets(std::uint64_t pingTime, const Settings& s)
{
    if (!s.Decimate)
        return true;
    const std::uint64_t hz = s.DecimateHz ? s.DecimateHz : 1;
    if (!s.DecimateHz) {
        std::lock_guard lock(m_settingsLock);
        m_settings.DecimateHz = 1;
    }
    const std::uint64_t period = 10'000'000ULL / hz;
    // An earlier time than the last send (a replay starting over, the clock
    // set back) starts the count again instead of silencing the output
    // until that time comes back.
    if (!m_sentOnce || pingTime < m_lastSend || pingTime - m_lastSend >= period) {
        m_lastSend = pingTime;
        m_sentOnce = true;
        return true;
    }
    return pingTime == m_lastSend;  // another channel of the same ping
}

// With AddFrequency on, the last three characters are cut off while checksums are on, the
// frequency over 1000 (through CPingDatagrams::Whole), the transducer depth and the further value
// are appended, and a new checksum is the XOR of every character after the first.
std::string CQYSerial::ZelvarRecord(const DepthReport& r, const Settings& s) const
{
    std::string text =
        FormatDepthTelegram(m_sources, kDepthTelegramFixed, static_cast<std::int32_t>(m_checksum), r.ChannelId,
                            r.PingTime, r.Depth, r.DraughtAndOffset, r.BottomLevel, r.Heave);
    if (!s.AddFrequency || text.empty())
        return text;
    if (m_checksum && text.size() >= 3)
        text.resize(text.size() - 3);
    text += CNumberText::Format(",%d,%.2f,%.1f", CPingDatagrams::Whole(r.Frequency / 1000.0), r.TransducerDepth,
                                r.FurtherValue);
    if (m_checksum) {
        unsigned char sum = 0;
        for (std::size_t i = 1; i < text.size(); ++i)
            sum ^= static_cast<unsigned char>(text[i]);
        text += CNumberText::Format("*%2X", sum);
    }
    return text;
}

void CQYSerial::SendDepth(const DepthReport& r)
{
    // Not a number fails as a negative depth does.
    if (!m_outputEnabled || !(r.Depth >= 0.0) || r.ChannelId < 0)
        return;
    const Settings s = GetSettings();
    // Decimation and the FZ pair look at the sounder's ping, not at this
    // channel's own time: a second unit stamps its ping a little later, and
    // its depths belong to the same ping all the same.
    const std::uint64_t ping = r.FirstChannelPingTime != 0 ? r.FirstChannelPingTime : r.PingTime;
    std::lock_guard lock(m_sendLock);
    if (!DecimationLets(ping, s))
        return;
    const auto checksum = static_cast<std::int32_t>(m_checksum);

    // Only the channel whose id equals NMEADestination sends NMEA, in the order DPT, DBT, DBS,
    // each when its format is on; with the defaults that is channel 0 with no format.
    if (static_cast<std::uint32_t>(r.ChannelId) == s.NMEADestination) {
        const std::pair<std::uint32_t, std::uint32_t> order[] = {
            {s.DPTFormat, kDepthTelegramDPT}, {s.DBTFormat, kDepthTelegramDBT}, {s.DBSFormat, kDepthTelegramDBS}};
        for (const auto& [on, type] : order)
            if (on)
                Transmit(FormatDepthTelegram(m_sources, type, checksum, r.ChannelId, r.PingTime, r.Depth,
                                             r.DraughtAndOffset, r.BottomLevel, r.Heave));
    }

    // Only channels 0 to 3 have Atlas, FZ and Zelvar switches; higher ids stop after NMEA.
    if (r.ChannelId > 3)
        return;
    const auto n = static_cast<std::size_t>(r.ChannelId);  // channel n + 1

    // With two FZ channels on, the lower one is kept and sent only inside the pair: for {0,1,0,1},
    // channel 1's depth waits and channel 3 at the same ping sends one "$PSDF," with both. A
    // single FZ channel sends its depth with -1.0 in the second place.
    if (s.FZChannel[n]) {
        const int fzOn = Settings::CountOn(s.FZChannel);
        bool first = false;
        if (fzOn == 2)
            for (std::size_t k = 0; k < n; ++k)
                first = first || s.FZChannel[k];
        const bool isFirst = fzOn == 2 && !first;
        if (isFirst) {
            m_fzKept = true;
            m_fzTime = ping;
            m_fzDepth = r.Depth;
            m_fzTransducerDepth = r.DraughtAndOffset;
        } else if (fzOn == 2 && m_fzKept && m_fzTime == ping) {
            // The pair of one ping: this channel's depth first, the first
            // channel's second.
            Transmit(FormatDepthTelegram(m_sources, kDepthTelegramPSDF, checksum, r.ChannelId, r.PingTime, r.Depth,
                                         m_fzTransducerDepth, m_fzDepth, r.Heave));
            m_fzKept = false;
        } else {
            // Alone, or the first channel had nothing at this ping: one
            // depth, never a depth of another ping.
            m_fzKept = false;
            Transmit(FormatDepthTelegram(m_sources, kDepthTelegramPSDF, checksum, r.ChannelId, r.PingTime, r.Depth,
                                         r.DraughtAndOffset, -1.0, r.Heave));
        }
    }

    // Channel 1 sends "DB", channel 2 "DA"; channel 3 sends "DA" when exactly two are on and one
    // is channel 1, else "DB"; channel 4 also sends "DA" when channel 3 is on. So {1,0,1,0} gives
    // DB then DA, {0,0,1,1} gives DB then DA, {0,0,0,1} gives DB.
    if (s.AtlasChannel[n]) {
        const bool twoWithFirst = Settings::CountOn(s.AtlasChannel) == 2 && s.AtlasChannel[0];
        std::uint32_t type = kDepthTelegramDB;
        switch (n) {
        case 0:
            type = kDepthTelegramDB;
            break;
        case 1:
            type = kDepthTelegramDA;
            break;
        case 2:
            type = twoWithFirst ? kDepthTelegramDA : kDepthTelegramDB;
            break;
        default:
            type = twoWithFirst || s.AtlasChannel[2] ? kDepthTelegramDA : kDepthTelegramDB;
            break;
        }
        Transmit(FormatDepthTelegram(m_sources, type, checksum, r.ChannelId, r.PingTime, r.Depth, r.DraughtAndOffset,
                                     r.BottomLevel, r.Heave));
    }

    if (s.ZelvarChannel[n])
        Transmit(ZelvarRecord(r, s));
}

// Each goes out as "CS,", the time text, a comma, the text and CR LF, only while annotations are
// switched on.
void CQYSerial::SendCS(const std::string& text, std::uint64_t time)
{
    if (GetSettings().Annotation)
        Transmit("CS," + CQYNet::TimeText(time) + "," + text + "\r\n");
}

void CQYSerial::SendMS(IQYNetPingSource& ping)
{
    if (!GetSettings().MotionSensor)
        return;
    // The round's time and the motion of its first ping: a channel whose
    // unit made no ping in the round holds the motion of a ping long past.
    const CPingRound& round = ping.GetRound();
    SQYNetChannelPing c;
    const int first = round.GetFirstPinged();
    // A round with no pinged channel, an index outside the channels or a channel with no ping data
    // sends nothing.
    if (first < 0 || first >= ping.GetChannelCount() || !ping.GetChannelPing(first, c))
        return;
    Transmit("MS," + CQYNet::TimeText(round.GetTime()) + "," +
             CNumberText::Format("%3.2f,%3.2f,%3.2f\r\r\n", c.motion[0], c.motion[1], c.motion[2]));
}

void CQYSerial::SendTemperature(IQYNetPingSource& ping)
{
    double celsius = 0.0;
    // No switch or no water temperature sends nothing; otherwise the MTW sentence goes with its
    // NMEA checksum.
    if (!GetSettings().TemperatureSensor || !ping.GetWaterTemperature(celsius))
        return;
    const std::string t = CNumberText::Format("$SDMTW,%3.2f,C", celsius);
    Transmit(t + NmeaChecksumSuffix(t));
}

void CQYSerial::SendNavigation(const std::string& text, std::uint64_t time)
{
    // Both switches can be on: the text is then relayed as it is and also sent inside a "GL,"
    // line.
    const Settings s = GetSettings();
    if (s.RelayNavigation)
        Transmit(text);
    // Headings and courses are no positions; anything else is sent on.
    if (s.Navigation && !Contains(text, "HDT") && !Contains(text, "HDR") && !Contains(text, "VTG"))
        Transmit("GL," + CQYNet::TimeText(time) + "," + text + "\r\n");
}

void CQYSerial::SendST(const std::string& text)
{
    // Stamped with the time of sending, not of the text.
    if (GetSettings().Status)
        Transmit("ST," + CQYNet::TimeText(CFileTime::Now()) + "," + text + "\r\n");
}

void CQYSerial::SendSV(const std::string& text)
{
    if (GetSettings().SVP)
        Transmit("SV," + CQYNet::TimeText(CFileTime::Now()) + "," + text + "\r\n");
}

void CQYSerial::SendPingTelegram(IQYNetPingSource& ping)
{
    if (!GetSettings().Hymas)
        return;
    Transmit(CQYNet::PingTelegram(ping));
}

void CQYSerial::TakePing(const OutputPing& ping)
{
    // The ping is wrapped once and the three telegrams go in this order: MS, MTW, the ping
    // telegram.
    CEchoSounderPingSource source(ping);
    SendMS(source);
    SendTemperature(source);
    SendPingTelegram(source);
}

void CQYSerial::TakeText(const OutputText& text)
{
    // Of the texts the list hands on, the hub sends these three.
    switch (text.kind) {
    case OutputTextKind::Annotation:
        SendCS(text.text, text.time);
        break;
    case OutputTextKind::NavigationRelay:
        SendNavigation(text.text, text.time);
        break;
    case OutputTextKind::Status:
        SendST(text.text);
        break;
    default:
        break;  // the other outputs'
    }
}

void CQYSerial::ParseSvpInput(const CTarnMessage& message)
{
    ParseSvpLine(TextOf(message));
}

void CQYSerial::ParseSvpLine(const std::string& text)
{
    const Settings s = GetSettings();
    const std::string first = Field(text, 0);
    // The tail is the last three characters of the first field, or the whole field when it has
    // three or fewer, so "CS" and "PE" match only a first field that is exactly that, while "ATS"
    // matches any longer first field ending so, provided the line starts with '$'.
    const std::string tail = first.size() > 3 ? first.substr(first.size() - 3) : first;

    if ((tail == "ATS" && !text.empty() && text[0] == '$' && s.AnnotationInput) ||
        (tail == "CS" && s.AnnotationInput)) {
        // An annotation with an empty second field is dropped, and so is one arriving while there
        // is no main window; the text goes with the message as its payload.
        if (!Field(text, 1).empty())
            if (HWND frame = GetMainWindow())
                PostMessage(frame, app::WM_ES_SERIALANNOTATION, 0, 0, MakePayload<std::string>(text));
        return;
    }
    if (tail == "PE") {
        // Remote commands only while they are accepted.
        if (s.RemoteIn)
            PostTelegram(text, CFileTime::Now());
        return;
    }
    // "TIDE" anywhere in the line posts it whatever the switches are; like annotations and remote
    // commands it is handled before the profile switch is looked at.
    if (Contains(text, "TIDE")) {
        PostTelegram(text, CFileTime::Now());
        return;
    }

    std::lock_guard lock(m_ParseLock);
    // A cast already being gathered keeps taking lines after SVPInput is switched off;
    // ImportAndStore looks at the switch again, so such a cast is then dropped when it ends.
    if (!s.SVPInput && !m_casts.IsGathering())
        return;
    // Every line counts as from sender 0 and is timed by the current tick, not by the clock.
    if (const auto ended = m_casts.Take(text, 0, TickTime()))
        ImportAndStore(ended->format, ended->text);
}

CSvpCastPieces::Clock::time_point CQYSerial::TickTime() const
{
    // Ticks counted from a zero time point, 5000 ms each: after three ticks the time is 15 s.
    // Lines between two ticks share one time.
    return CSvpCastPieces::Clock::time_point{} + m_ticks * std::chrono::milliseconds(kProfileTimerMs);
}

void CQYSerial::ImportAndStore(int format, const std::string& text)
{
    if (!GetSettings().SVPInput)
        return;
    // Called only under m_ParseLock; m_profile is reused for each import, and only an import
    // returning more than 0 reaches the queue.
    if (m_profile.Import(format, text) > 0)
        m_profileQueue.Push(m_profile);
}

void CQYSerial::StoreSvpProfile()
{
    std::lock_guard lock(m_ParseLock);
    // A cast still arriving is not cut at a tick.
    ++m_ticks;
    for (const CSvpCastPieces::SCast& cast : m_casts.TakeQuiet(TickTime()))
        ImportAndStore(cast.format, cast.text);
}

bool CQYSerial::IsGathering()
{
    // The lock is taken because the reader thread changes the casts.
    std::lock_guard lock(m_ParseLock);
    return m_casts.IsGathering();
}
