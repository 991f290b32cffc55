/*
 * Holds the navigation input's settings under m_settingsLock and keeps the settings readers, the
 * open serial line and the depth output line in step with them. A change puts the new settings in
 * place under the lock, tells the readers, applies the receive and transmit protocols when the
 * line is open and, in StoreSettings and SetDefaults, writes them to the key. Received lines are
 * shown and posted with their times to a decoder. Speed, clock texts and the clock-setting request
 * are kept here for the dialog, which is told through the monitor.
 */
#include "sensors/Navigation.h"

#include "base/SettingsTable.h"

CNavigation::Settings CNavigation::DefaultsAction(Settings s)
{
    // What the reset of all settings leaves; the rest stays as it is.
    s.NavigationProtocol = kProtocolNmea;
    // The start sequence is not set here, so it keeps its old value while the sentence number
    // changes.
    s.NavigationSentence = 2;
    s.AsciiProtocol = 0;
    s.FieldSeparator = ",";
    s.StartField = 3;
    s.NoOfFields = 4;
    s.DepthOutput = 0;
    s.DepthTelegram = 0;
    s.CheckSum = 0;
    s.ChannelSource.clear();
    s.SpeedType = kSpeedManual;
    s.SpeedManual = 5.0;
    s.ClockSource = kSourceOff;
    return s;
}

CNavigation::Settings CNavigation::ApplySentence(Settings s, DWORD sentence)
{
    // A sentence number outside kSentences leaves the settings as they were.
    if (sentence >= std::size(kSentences))
        return s;
    const Sentence& row = kSentences[sentence];
    s.NavigationSentence = sentence;
    s.StartSequence = row.startSequence;
    // The separator is a comma whatever the row holds.
    s.FieldSeparator = ",";
    s.StartField = row.startField;
    s.NoOfFields = row.fieldCount;
    return s;
}

std::string CNavigation::RxProtocolName(const Settings& s)
{
    // NMEA input always reads as plain ASCII. For other input, AsciiProtocol picks the line
    // ending, and an unknown value falls back to ASCII.
    if (s.NavigationProtocol == kProtocolNmea)
        return "ASCII";
    switch (s.AsciiProtocol) {
    case 0:
        return "ASCII_CRLF";
    case 1:
        return "ASCII_CR";
    case 2:
        return "ASCII_LF";
    default:
        return "ASCII";
    }
}

CNavigation::CNavigation(const ISensorHost& host, const IDepthTelegramSources& sources,
                         const TRoleLink<INavigationSettingsReaders>& settingsReaders)
    : CSerialSensor(kSettingId, host, kMonitorCutAbove, kMonitorKeep),
      m_settingsReaders(settingsReaders),
      m_depthLine(*this, sources, {.badDepth = 1, .badChannel = 1, .closedLine = std::nullopt})
{}

CNavigation::~CNavigation()
{
    CloseSerial();
}

int CNavigation::Load(HKEY key)
{
    // Follows StoreSettings' order, but writes nothing back and returns 1 in every case.
    KeepKey(key);
    Settings s = GetSettings();
    // Without a key, ReadSettings leaves s unchanged, so the current settings stay.
    ReadSettings(s);
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    TellSettingsChanged();
    ApplyProtocols();
    return 1;
}

namespace {

using S = CNavigation::Settings;
constexpr CSettingsTable<S>::Row kRows[] = {
    {"NavigationProtocol", &S::NavigationProtocol},
    {"NavigationSentence", &S::NavigationSentence},
    {"AsciiProtocol", &S::AsciiProtocol},
    {"StartSequence", &S::StartSequence},
    {"FieldSeparator", &S::FieldSeparator},
    {"StartField", &S::StartField},
    {"NoOfFields", &S::NoOfFields},
    {"SpeedType", &S::SpeedType},
    {"SpeedManual", &S::SpeedManual},
    {"PositionSource", &S::PositionSource},
    {"ClockSource", &S::ClockSource},
    {"UseAutoZda", &S::UseAutoZda},
    {"Latency", &S::Latency},
    {"CheckForPos", &S::CheckForPos},
    {"GGA_QI", &S::GGA_QI},
    {"GGA_NoOfSat", &S::GGA_NoOfSat},
    {"GGA_HorDil", &S::GGA_HorDil},
    {"AntennaHeight", &S::AntennaHeight},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

void CNavigation::ReadSettings(Settings& s)
{
    HKEY key = Key();
    if (!key)
        return;
    kTable.Load(key, "", s);
    CDepthLine::Read(key, s);
}

void CNavigation::WriteSettings(const Settings& s)
{
    HKEY key = Key();
    if (!key)
        return;
    kTable.Save(key, "", s);
    CDepthLine::Write(key, s);
}

CNavigation::Settings CNavigation::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

bool CNavigation::StoreSettings(const Settings& s)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    // The settings are in force, told and applied before the write; false only means there was no
    // key.
    TellSettingsChanged();
    ApplyProtocols();
    if (!HasKey())
        return false;
    WriteSettings(s);
    return true;
}

void CNavigation::SetDefaults()
{
    // The defaults are written before the protocols are applied; without a key, WriteSettings does
    // nothing.
    const Settings s = DefaultsAction(GetSettings());
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    TellSettingsChanged();
    WriteSettings(s);
    ApplyProtocols();
}

void CNavigation::TellSettingsChanged()
{
    m_settingsReaders->NavigationSettingsChanged();
}

void CNavigation::ApplyProtocols()
{
    // Nothing is set while the line is closed.
    if (!IsOpen())
        return;
    const Settings s = GetSettings();
    SetRxProtocol(RxProtocolName(s));
    // The transmit protocol is set only when depth output is on; turning depth output off does not
    // change it here.
    if (s.DepthOutput)
        SetTxProtocol("ASCII");
}

void CNavigation::StoreDepthOutput(DWORD output, DWORD checksum, const std::string& channel)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings.DepthOutput = output;
        m_settings.CheckSum = checksum;
        m_settings.ChannelSource = channel;
    }
    TellSettingsChanged();
    // Unlike StoreSettings, this writes no key and does not reapply the receive protocol.
    m_depthLine.FollowSwitch(output != 0);
}

void CNavigation::SetSourceList(const std::vector<std::string>& names)
{
    m_depthLine.SetChannels(names);
}

std::vector<std::string> CNavigation::GetSourceList() const
{
    return m_depthLine.Channels();
}

double CNavigation::GetSpeed() const
{
    {
        std::lock_guard lock(m_settingsLock);
        // A manual speed comes from the settings under the lock. Otherwise the last value given to
        // SetMeasuredSpeed is read, without the lock.
        if (m_settings.SpeedType == kSpeedManual)
            return m_settings.SpeedManual;
    }
    return m_measuredSpeed.load();
}

bool CNavigation::GetSpeedKnots(double& knots) const
{
    // Returns true even when no speed was ever measured.
    knots = GetSpeed();
    return true;
}

void CNavigation::StartForceUpdate()
{
    // The flag is set before the dialog is told, so the dialog sees it when it refreshes.
    m_clockRequest = true;
    Monitor().Notify();
}

void CNavigation::EndForceUpdate()
{
    // Called where the clock was set (the ping-data thread too): the dialog
    // enables its button again when it is told.
    m_clockRequest = false;
    Monitor().Notify();
}

void CNavigation::SetClockTime(const SYSTEMTIME& time, const std::string& clockText, const std::string& dateText)
{
    {
        // The clock fields share the settings lock, so a time and its texts are always read
        // together.
        std::lock_guard lock(m_settingsLock);
        m_clockTime = time;
        m_clockText = clockText;
        m_dateText = dateText;
    }
    Monitor().Notify();
}

void CNavigation::GetClockTexts(std::string& clock, std::string& date) const
{
    std::lock_guard lock(m_settingsLock);
    clock = m_clockText;
    date = m_dateText;
}

void CNavigation::ClearClockTexts()
{
    std::lock_guard lock(m_settingsLock);
    m_clockText.clear();
    m_dateText.clear();
}

SYSTEMTIME CNavigation::GetClockTime() const
{
    std::lock_guard lock(m_settingsLock);
    return m_clockTime;
}

void CNavigation::SetMeasuredSpeed(double knots)
{
    m_measuredSpeed = knots;
    Monitor().Notify();
}

bool CNavigation::ExpectsPositions()
{
    std::lock_guard lock(m_settingsLock);
    return m_settings.CheckForPos != 0;
}

bool CNavigation::GetNavigationSettings(SNavigationSettings& out)
{
    // Works on a copy, so the layout filled in below is handed out but never stored.
    Settings s = GetSettings();
    // NMEA input that was never given a layout (a first use, whose start
    // sequence and separator are empty) takes the layout of the sentence
    // the dialog shows chosen: without one no position would ever be taken,
    // nor any other position telegram told or recorded.
    if (s.NavigationProtocol == kProtocolNmea && s.StartSequence.empty() && s.FieldSeparator.empty())
        s = ApplySentence(s, s.NavigationSentence);
    out.PositionSource = s.PositionSource;
    out.ClockSource = s.ClockSource;
    out.SpeedType = s.SpeedType;
    out.FieldSeparator = s.FieldSeparator;
    out.StartSequence = s.StartSequence;
    out.StartField = s.StartField;
    out.NoOfFields = s.NoOfFields;
    out.UseAutoZda = s.UseAutoZda;
    out.Latency = s.Latency;
    out.GGA_QI = s.GGA_QI;
    out.GGA_NoOfSat = s.GGA_NoOfSat;
    out.GGA_HorDil = s.GGA_HorDil;
    out.AntennaHeight = s.AntennaHeight;
    return true;
}

int CNavigation::SendDepthTelegram(const std::string& channelName, int channelIndex, std::uint64_t pingTime,
                                   double depth, double transducerDepth, double second, double heave)
{
    CDepthLine::Settings depthOutput;
    {
        std::lock_guard lock(m_settingsLock);
        // Assigning to the base type copies only the depth output's part under the lock; the send
        // runs without it.
        depthOutput = m_settings;
    }
    return m_depthLine.Send(depthOutput, channelName, channelIndex, pingTime, depth, transducerDepth, second, heave);
}

void CNavigation::TakeDepth(const DepthReport& r)
{
    SendDepthTelegram(r.SourceName, r.ChannelId, r.PingTime, r.Depth, r.DraughtAndOffset, r.BottomLevel, r.Heave);
}

void CNavigation::ParseTelegram(const CTarnMessage& message)
{
    // Replayed data is neither shown nor decoded, and nothing is made for a
    // line that goes nowhere.
    if (m_host.IsReplaying())
        return;
    // The text and time are taken once and used for both the display and the decoder.
    const std::string text = TextOf(message);
    if (Monitor().IsVisible())
        Monitor().AppendText(text);
    // Every line goes to the decoder, which applies the source settings and
    // the start sequence.
    PostTelegram(text, TimeOf(message));
}
