/*
 * Decodes motion telegrams from a serial line (one text and two binary layouts), or scales a
 * transceiver's analog voltages, and stores each accepted heave, roll and pitch sample with its
 * time in the ring. Pings then read the motion at a time back from the ring, optionally turned
 * into the heave at their transducer. The settings live in one struct under m_settingsLock, and
 * every reader copies what it needs under the lock and works on the copy. The mode decides which
 * input counts: telegrams are dropped unless it is serial, and analog samples unless it is analog
 * and they come from the chosen transceiver.
 */
#include "sensors/Heave.h"

#include "base/SettingsTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Degrees to radians (π/180); kRadianInDegrees is the inverse.
constexpr double kDegree = 0.0174532925199;
constexpr double kRadianInDegrees = 57.29577957855229;
// A heave beyond ±999 cm is refused when a text field is read and again when any decoded sample is
// stored.
constexpr int kMaxHeave = 999;  // cm
// The text telegram's angle fields hold a sign and four digits of 0.01
// degree: anything larger is no angle the sensor sent.
constexpr int kMaxTextAngle = 9999;

// A whole number as the sensor writes it in a field of its own width:
// blanks, a sign, then digits up to the first other character. Nothing is
// read past the field; false without a digit or beyond the limit, which is
// asked before the ring's 16 bits can wrap the number into range.
bool FieldNumber(const BYTE* bytes, std::size_t from, std::size_t width, int limit, std::int16_t& value)
{
    std::size_t i = from;
    const std::size_t end = from + width;
    while (i < end && bytes[i] == ' ')
        ++i;
    bool negative = false;
    if (i < end && (bytes[i] == '-' || bytes[i] == '+'))
        negative = bytes[i++] == '-';
    int v = 0;
    const std::size_t digits = i;
    for (; i < end && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        v = v * 10 + (bytes[i] - '0');
    // Example: the field " -123" at 8, width 5, skips the blank, sets negative from '-', reads 123
    // and stores -123. Five blanks leave i equal to digits and fail.
    if (i == digits || v > limit)
        return false;
    value = static_cast<std::int16_t>(negative ? -v : v);
    return true;
}

std::int16_t Word(const BYTE* bytes, std::size_t at)
{
    // Two bytes, low one first: 0x34 then 0x12 give 0x1234. The cast makes any word of 0x8000 or
    // above negative.
    return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
}

// An angle voltage in hundredths of a volt as hundredths of a degree.
std::int16_t Angle(std::int16_t raw, DWORD mode)
{
    // At +1 V a degree, hundredths of a volt already are hundredths of a degree.
    if (mode != CHeave::kTenSine)
        return raw;
    // At ten sine, raw/1000 is the sine: 500 (5 V) gives 0.5, asin gives 30 degrees, and the
    // result is 3000. The clamp keeps a voltage beyond ±10 V inside asin's domain, so it reads as
    // ±90 degrees rather than NaN.
    const double x = std::clamp(raw / 1000.0, -1.0, 1.0);
    return static_cast<std::int16_t>(std::trunc(std::asin(x) * kRadianInDegrees * 100.0));
}

}  // namespace

CHeave::CHeave(const ISensorHost& host, const IDepthTelegramSources& sources)
    : CSerialSensor(kSettingId, host, kMonitorCutAbove, kMonitorKeep),
      m_depthLine(*this, sources, {.badDepth = 1, .badChannel = std::nullopt, .closedLine = 0})
{}

CHeave::~CHeave()
{
    CloseAsciiPort();
}

const char* CHeave::ProtocolName(DWORD protocol)
{
    switch (protocol) {
    case kProtocolAscii:
        return "ASCII";
    case kProtocolVN1500:
        return "MoviraVN1500";
    case kProtocolZelvar:
        return "MoviraZelvar";
    // kProtocolRaw and any unknown setting both end here, so a receive protocol is always named.
    default:
        return "RAW";
    }
}

namespace {

using S = CHeave::Settings;
// Each row pairs a stored value name with its member. The depth output's members are read and
// written separately, through CDepthLine.
constexpr CSettingsTable<S>::Row kRows[] = {
    {"TransceiverSource", &S::TransceiverSource},
    {"Mode", &S::Mode},
    {"SerialProtocol", &S::SerialProtocol},
    {"AnalogModeHeave", &S::AnalogModeHeave},
    {"AnalogModePitch", &S::AnalogModePitch},
    {"AnalogModeRoll", &S::AnalogModeRoll},
    {"CalcRemoteHeave", &S::CalcRemoteHeave},
    {"SensorDepth", &S::SensorDepth},
    {"SensorAlong", &S::SensorAlong},
    {"SensorAthwart", &S::SensorAthwart},
    {"UseLatency", &S::UseLatency},
    {"Latency", &S::Latency},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

void CHeave::ReadSettings(Settings& s)
{
    kTable.Load(Key(), "", s);
    CDepthLine::Read(Key(), s);
}

void CHeave::WriteSettings(const Settings& s)
{
    kTable.Save(Key(), "", s);
    CDepthLine::Write(Key(), s);
}

void CHeave::Initialise(HKEY key)
{
    KeepKey(key);
    Settings s = GetSettings();
    // Without a key nothing is read, and the settings in memory are kept.
    if (Key())
        ReadSettings(s);
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    // m_depthOutput mirrors the setting in an atomic, so OpenPort's deferred step can test it
    // without the settings lock.
    m_depthOutput = s.DepthOutput != 0;
    if (s.DepthOutput && IsOpen())
        SetTxProtocol("ASCII");
}

HRESULT CHeave::OpenPort()
{
    // The mode is not asked: the line is ready when the operator picks it.
    m_busy = true;
    // The step runs after the receive set-up has settled for kSettleMs. It empties the ring so
    // that no sample from before the set-up survives, and sets the transmit protocol only when
    // depth output is on.
    const HRESULT hr = OpenPortThen(ProtocolName(GetSettings().SerialProtocol), kSettleMs, [this] {
        m_ring.Clear();
        if (m_depthOutput.load())
            SetTxProtocol("ASCII");
    });
    m_busy = false;
    return hr;
}

void CHeave::ClosePort()
{
    CloseAsciiPort();
}

void CHeave::ConfigurePort()
{
    // m_busy holds back the dialog's refreshes while the receive side is being set up.
    m_busy = true;
    SetRxProtocol(ProtocolName(GetSettings().SerialProtocol));
    SetRxTimeouts(0, 100, 0);
    m_busy = false;
}

void CHeave::SetTransceiverList(const std::vector<std::string>& names)
{
    std::lock_guard lock(m_settingsLock);
    m_transceivers = names;
}

std::vector<std::string> CHeave::GetTransceiverList() const
{
    std::lock_guard lock(m_settingsLock);
    return m_transceivers;
}

void CHeave::SetSourceList(const std::vector<std::string>& names)
{
    m_depthLine.SetChannels(names);
}

std::vector<std::string> CHeave::GetSourceList() const
{
    return m_depthLine.Channels();
}

void CHeave::SetDefaults()
{
    // Starts from the current settings, so the analog modes, offsets, latency and remote-heave
    // switch survive. Only the listed fields take the values of a default-built Settings.
    Settings s = GetSettings();
    const Settings factory;
    s.TransceiverSource = factory.TransceiverSource;
    s.ChannelSource = factory.ChannelSource;
    s.Mode = factory.Mode;
    s.SerialProtocol = factory.SerialProtocol;
    s.DepthOutput = factory.DepthOutput;
    s.DepthTelegram = factory.DepthTelegram;
    s.CheckSum = factory.CheckSum;
    StoreSettings(s);
}

CHeave::Settings CHeave::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

bool CHeave::StoreSettings(const Settings& s)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    // The new settings are in force in memory even when there is no key to write them to.
    m_depthOutput = s.DepthOutput != 0;
    if (!Key())
        return false;
    WriteSettings(s);
    return true;
}

void CHeave::ReloadSettings()
{
    if (!Key())
        return;
    // The protocol in use is taken before the read, so the port is reconfigured only when the
    // stored protocol differs.
    const DWORD protocol = GetSettings().SerialProtocol;
    Settings s = GetSettings();
    ReadSettings(s);
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    m_depthOutput = s.DepthOutput != 0;
    // The port and depth line are touched only while open; OpenPort takes the protocol and depth
    // switch from the settings later.
    if (IsOpen()) {
        if (s.SerialProtocol != protocol)
            ConfigurePort();
        m_depthLine.FollowSwitch(s.DepthOutput != 0);
    }
}

void CHeave::SetMode(DWORD mode)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings.Mode = mode;
    }
    // Turning the input off drops all kept motion.
    if (mode == kModeOff)
        m_ring.Clear();
}

void CHeave::SetProtocol(DWORD protocol)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings.SerialProtocol = protocol;
    }
    if (IsOpen())
        ConfigurePort();
    // The ring is emptied on every protocol change, open port or not, so samples decoded under two
    // protocols are never mixed.
    m_ring.Clear();
}

void CHeave::SetSensorOffsets(double along, double athwart, double depth)
{
    std::lock_guard lock(m_settingsLock);
    m_settings.SensorAlong = along;
    m_settings.SensorAthwart = athwart;
    m_settings.SensorDepth = depth;
}

void CHeave::StoreDepthOutput(DWORD output, DWORD telegram, DWORD checksum, const std::string& channel)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings.DepthOutput = output;
        m_settings.DepthTelegram = telegram;
        m_settings.CheckSum = checksum;
        m_settings.ChannelSource = channel;
    }
    m_depthOutput = output != 0;
    m_depthLine.FollowSwitch(output != 0);
}

bool CHeave::GetSensorOffsets(double& along, double& athwart, double& depth) const
{
    std::lock_guard lock(m_settingsLock);
    along = m_settings.SensorAlong;
    athwart = m_settings.SensorAthwart;
    depth = m_settings.SensorDepth;
    return true;
}

// ---------------------------------------------------------------------------
// The line

void CHeave::ParseTelegram(const CTarnMessage& message)
{
    ParseTelegram(message.GetDataPtr(), message.GetSize(), message.GetTime());
}

void CHeave::ParseTelegram(const BYTE* bytes, std::size_t size, std::uint64_t stamp)
{
    // Mode and protocol are read together, so a telegram is decoded with the protocol that held
    // when its mode was checked.
    DWORD protocol = 0;
    {
        std::lock_guard lock(m_settingsLock);
        if (m_settings.Mode != kModeSerial)
            return;
        protocol = m_settings.SerialProtocol;
    }
    if (!bytes || size == 0)
        return;
    // Every non-empty telegram taken in serial mode reaches the display, even one that fails to
    // decode or is refused below.
    Display(bytes, size, stamp);
    CHeaveRingBuffer::Sample sample;
    // A sample is refused when it does not decode, has no stamp, or holds a heave beyond ±999 cm.
    // The binary layouts are not range-checked while decoding, so this is their only heave test.
    if (!Decode(bytes, size, protocol, sample) || stamp == 0 || sample.heave < -kMaxHeave || sample.heave > kMaxHeave)
        return;
    sample.stamp = stamp;
    // The dialog is told only when the ring took the sample, the dialog is visible and the port is
    // not being set up.
    if (m_ring.Add(sample) && Monitor().IsVisible() && !m_busy.load())
        Monitor().NotifyValues();
}

void CHeave::Display(const BYTE* bytes, std::size_t size, std::uint64_t stamp)
{
    // At most one telegram each 100 ms of stamps; a stamp older than the
    // last shown (a clock set back) starts the interval again.
    const std::uint64_t last = m_lastDisplayed.load();
    // With an interval of 1,000,000 and a last stamp of 5,000,000, a stamp of 5,400,000 is
    // skipped. A stamp of 6,000,000 is shown and becomes the new last.
    if (stamp >= last && stamp - last < kDisplayInterval)
        return;
    m_lastDisplayed = stamp;
    // In hex mode, a telegram with neither a NUL nor 0x90 switches to text. In text mode only a
    // NUL switches back, and that telegram is not shown.
    const bool nul = std::memchr(bytes, 0x00, size) != nullptr;
    const bool binary = nul || std::memchr(bytes, 0x90, size) != nullptr;
    const bool visible = Monitor().IsVisible();
    if (m_hexDisplay.load()) {
        // A telegram with neither byte is text: those that follow are shown
        // so, this one still in hex.
        if (!binary)
            m_hexDisplay = false;
        if (visible)
            Monitor().AppendHex(bytes, size);
        return;
    }
    if (nul) {
        m_hexDisplay = true;
        return;
    }
    if (visible)
        Monitor().AppendText(std::string(reinterpret_cast<const char*>(bytes), size));
}

bool CHeave::Decode(const BYTE* b, std::size_t size, DWORD protocol, CHeaveRingBuffer::Sample& s) const
{
    switch (protocol) {
    case kProtocolAscii: {
        // :XXAAAA MHHHHQMRRRR MPPPP
        // 0 ':', 1-6 accelerations, 8 heave (cm), 13 status ('?' invalid),
        // 14 roll, 20 pitch (0.01 degree); blanks at 7 and 19.
        if (size < 25 || b[0] != ':' || b[7] != ' ' || b[19] != ' ')
            return false;
        // An invalid status gives an all-zero sample that still counts as decoded, so it is stored
        // as zero motion.
        if (b[13] == '?') {
            s = {};
            return true;
        }
        // Each field is five bytes wide. Roll and pitch allow up to 9999 hundredths of a degree,
        // and heave up to 999 cm.
        if (!FieldNumber(b, 8, 5, kMaxHeave, s.heave) || !FieldNumber(b, 14, 5, kMaxTextAngle, s.roll) ||
            !FieldNumber(b, 20, 5, kMaxTextAngle, s.pitch))
            return false;
        // The text layout carries no heading.
        s.heading = 0;
        return true;
    }
    case kProtocolVN1500:
    case kProtocolZelvar: {
        // 0 start (0x00, or 0x90/0x91), 1 0x90, then 16-bit little-endian
        // roll 2, pitch 4, heave 6 (cm), heading 8 (0.01 degree).
        if (size < 10 || b[1] != 0x90)
            return false;
        if (protocol == kProtocolZelvar && b[0] != 0x90 && b[0] != 0x91)
            return false;
        // The words are read before the VN1500 start byte is checked; when the check fails, the
        // caller discards the sample.
        s.roll = Word(b, 2);
        s.pitch = Word(b, 4);
        s.heave = Word(b, 6);
        s.heading = Word(b, 8);
        if (protocol == kProtocolVN1500) {
            if (b[0] != 0x00)
                return false;
            // A 0x90 where the roll begins may be a start out of step.
            const auto heading = static_cast<std::uint16_t>(s.heading);
            // The heading is taken unsigned, so a word of 0x8000 or more also counts as at or
            // beyond 36000. The test applies only when roll's first byte is 0x90, and then any one
            // value out of range refuses the telegram.
            if (b[2] == 0x90 && (std::abs(s.roll) > 999 || std::abs(s.pitch) > 999 || heading >= 36000))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// The analog input

void CHeave::AddAnalogSamples(const std::string& transceiverName, const AnalogMotionSample* samples, int count)
{
    if (!samples || count <= 0)
        return;
    DWORD pitchMode = 0, rollMode = 0, latency = 0;
    {
        std::lock_guard lock(m_settingsLock);
        // Samples from another transceiver, or arriving when the mode is not analog, are ignored.
        if (m_settings.Mode != kModeAnalog || transceiverName != m_settings.TransceiverSource)
            return;
        pitchMode = m_settings.AnalogModePitch;
        rollMode = m_settings.AnalogModeRoll;
        // A latency that is not switched on counts as zero.
        latency = m_settings.UseLatency ? m_settings.Latency : 0;
    }
    const bool visible = Monitor().IsVisible();
    // Only the batch's first sample is shown, in volts.
    if (visible) {
        char text[96];
        std::snprintf(text, sizeof text, "H= %.2f V;    R= %.2f V;    P= %.2f V\r\n", samples[0].heave / 100.0,
                      samples[0].roll / 100.0, samples[0].pitch / 100.0);
        Monitor().AppendText(text);
    }
    // The latency is in ms, and stamps count 10,000 to the ms: 50 ms subtracts 500,000 from each
    // time.
    const std::uint64_t late = static_cast<std::uint64_t>(latency) * 10'000;
    bool added = false;
    for (int i = 0; i < count; ++i) {
        const AnalogMotionSample& a = samples[i];
        // The sensor's output lags its motion by the latency.
        if (a.time <= late)
            continue;
        CHeaveRingBuffer::Sample s;
        s.stamp = a.time - late;
        s.heave = a.heave;  // +1 V a metre: hundredths of a volt are cm
        s.roll = Angle(a.roll, rollMode);
        s.pitch = Angle(a.pitch, pitchMode);
        // Add is evaluated first, so it runs for every sample; added stays true once any sample
        // was taken.
        added = m_ring.Add(s) || added;
    }
    if (added && visible && !m_busy.load())
        Monitor().NotifyValues();
}

// ---------------------------------------------------------------------------
// The ping's questions

double CHeave::RemoteHeave(double h, double roll, double pitch, const TransducerOffsets& t, double sensorAlong,
                           double sensorAthwart, double sensorDepth)
{
    // The athwart lever adds its roll share, the along lever subtracts its pitch share, and the
    // vertical lever subtracts what tilting shortens it by. Example: roll 0, pitch 1°, transducer
    // 10 m forward at the sensor's depth gives h − sin(1°)·10 ≈ h − 0.175 m.
    const double r = roll * kDegree;
    const double p = pitch * kDegree;
    return h + std::sin(r) * std::cos(p) * (t.TransducerAthwart - sensorAthwart) -
           std::sin(p) * (t.TransducerAlong - sensorAlong) -
           (1.0 - std::cos(r) * std::cos(p)) * (t.TransducerDown - sensorDepth);
}

bool CHeave::GetMotionAtTime(std::uint64_t time, const TransducerOffsets& transducer, double out[4])
{
    // A time of 0 gives zeros and false without asking the ring.
    if (time == 0) {
        std::fill_n(out, 4, 0.0);
        return false;
    }
    // The ring is read under its own lock before the settings lock is taken, so the two are never
    // held together.
    const CHeaveRingBuffer::Motion m = m_ring.ValueAt(time);
    // The ring holds cm and hundredths of a degree: a heave of 150 gives -1.5 m, and a roll of 250
    // gives 2.5 degrees. Heave's sign is turned here.
    out[0] = -m.heave / 100.0;
    out[1] = m.roll / 100.0;
    out[2] = m.pitch / 100.0;
    bool remote = false;
    double along = 0.0, athwart = 0.0, depth = 0.0;
    {
        std::lock_guard lock(m_settingsLock);
        remote = m_settings.CalcRemoteHeave != 0;
        along = m_settings.SensorAlong;
        athwart = m_settings.SensorAthwart;
        depth = m_settings.SensorDepth;
    }
    // Without remote heave, the heave at the transducer is the sensor's own heave.
    out[3] = remote ? RemoteHeave(out[0], out[1], out[2], transducer, along, athwart, depth) : out[0];
    return true;
}

int CHeave::SendDepthTelegram(const std::string& channelName, int channelIndex, std::uint64_t pingTime, double depth,
                              double transducerDepth, double second, double heave)
{
    CDepthLine::Settings depthOutput;
    {
        std::lock_guard lock(m_settingsLock);
        // Assigning to the base type copies only the depth output's part under the lock; the send
        // then runs without it.
        depthOutput = m_settings;
    }
    return m_depthLine.Send(depthOutput, channelName, channelIndex, pingTime, depth, transducerDepth, second, heave);
}

void CHeave::TakeDepth(const DepthReport& r)
{
    // Draught-and-offset goes in as the transducer depth and the bottom level as the second value.
    SendDepthTelegram(r.SourceName, r.ChannelId, r.PingTime, r.Depth, r.DraughtAndOffset, r.BottomLevel, r.Heave);
}
