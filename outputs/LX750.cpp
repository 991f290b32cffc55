/*
 * Sends the sounder's pings, forwarded position telegrams and a vessel-log distance as datagrams
 * to the one destination held in the settings. The settings come from the registry at
 * construction, are saved on every apply and at destruction, and are read and written under
 * m_settingsLock. The distance and the replay and timer log state are kept under m_logLock. Each
 * ping yields, per channel that pinged, parameter texts, an echogram and echo traces. The vessel
 * log advances from the gaps between ping times during replay, and from a periodic timer that sums
 * the speed when live.
 */
#include "outputs/LX750.h"

#include "base/RegistrySupport.h"
#include "base/SettingsTable.h"
#include "outputs/EchoSounderPingSource.h"
#include "platform/ByteWriter.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"
#include "sensors/SpeedSource.h"

#include <algorithm>
#include <cmath>

namespace {

// A speed that moves the log: finite and not negative, else nothing.
double UsableKnots(const ISpeedSource& source)
{
    double knots = 0.0;
    if (!source.GetSpeedKnots(knots) || !std::isfinite(knots) || knots < 0.0)
        return 0.0;
    return knots;
}

using S = CLX750::Settings;
// Registry value names for the plain settings fields; the echogram fields are loaded and saved
// separately through CPingDatagrams::EchogramTable.
constexpr CSettingsTable<S>::Row kRows[] = {
    {"DestPort", &S::DestPort},
    {"DestAddr", &S::DestAddr},
    {"EchoTraceDatagram", &S::EchoTraceDatagram},
    {"EchogramDatagram", &S::EchogramDatagram},
    {"VesselLogDatagram", &S::VesselLogDatagram},
    {"NavigationDatagram", &S::NavigationDatagram},
    {"ParameterDatagram", &S::ParameterDatagram},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

CLX750::CLX750(HKEY root, const ISpeedSource& speed, const TRoleLink<ISensorHost>& replay)
    : m_root(root), m_speed(speed), m_replay(replay)
{
    // Settings are loaded first because the sender's destination is taken from them.
    LoadSettings();
    const Settings s = GetSettings();
    m_sender.SetDestination(s.DestAddr, s.DestPort);
    m_sender.Open();
    // The timer runs only when not replaying and a speed is available.
    UpdateVesselLogTimer();
}

CLX750::~CLX750()
{
    // Order: the timer stops, then settings and distance are saved, then the sender closes.
    m_timer.Stop();
    SaveSettings();
    m_sender.Close();
}

void CLX750::LoadSettings()
{
    Settings s;
    // Without a registry root the defaults stand and the distance starts at 0.
    double distance = 0.0;
    if (m_root) {
        kTable.Load(m_root, kSection, s);
        CPingDatagrams::EchogramTable().Load(m_root, kSection, s);
        CRegistrySupport().GetDouble(m_root, kSection, "Distance", distance, TRUE);
    }
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    // Goes through SetDistance so that a stored non-finite value becomes 0.
    SetDistance(distance);
}

void CLX750::SaveSettings() const
{
    // Without a registry root nothing is saved.
    if (!m_root)
        return;
    const Settings s = GetSettings();
    kTable.Save(m_root, kSection, s);
    CPingDatagrams::EchogramTable().Save(m_root, kSection, s);
    CRegistrySupport().SetDouble(m_root, kSection, "Distance", GetDistance());
}

CLX750::Settings CLX750::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

void CLX750::ApplySettings(const Settings& settings)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = settings;
    }
    // Redirects the sender at once, then saves everything, the distance included.
    m_sender.SetDestination(settings.DestAddr, settings.DestPort);
    SaveSettings();
}

double CLX750::GetDistance() const
{
    std::lock_guard lock(m_logLock);
    return m_distance;
}

void CLX750::SetDistance(double nauticalMiles)
{
    std::lock_guard lock(m_logLock);
    // A NaN or infinite distance is stored as 0.
    m_distance = std::isfinite(nauticalMiles) ? nauticalMiles : 0.0;
}

CLX750::DialogValues CLX750::GetDialogValues() const
{
    const Settings s = GetSettings();
    DialogValues v;
    // An address that does not parse shows as 0.0.0.0 and stays as it is
    // unless it is edited.
    std::uint32_t ip = 0;
    if (SocketAddress::ParseIp(s.DestAddr, ip))
        v.address = {int(ip >> 24), int((ip >> 16) & 0xFF), int((ip >> 8) & 0xFF), int(ip & 0xFF)};
    v.port = s.DestPort;
    v.distance = GetDistance();
    v.echoTrace = s.EchoTraceDatagram != 0;
    v.echogram = s.EchogramDatagram != 0;
    v.navigation = s.NavigationDatagram != 0;
    v.vesselLog = s.VesselLogDatagram != 0;
    v.parameter = s.ParameterDatagram != 0;
    v.surfaceCount = s.EchogramSurfaceCount;
    v.bottomCount = s.EchogramBottomCount;
    v.rangeSurface = s.EchogramRangeSurface;
    v.rangeSurfaceStart = s.EchogramRangeSurfaceStart;
    v.rangeBottom = s.EchogramRangeBottom;
    v.rangeBottomStart = s.EchogramRangeBottomStart;
    return v;
}

void CLX750::ApplyDialogValues(const DialogValues& opened, const DialogValues& edited)
{
    Settings s = GetSettings();
    s.EchogramRangeSurface = edited.rangeSurface;
    s.EchogramRangeSurfaceStart = edited.rangeSurfaceStart;
    s.EchogramRangeBottom = edited.rangeBottom;
    s.EchogramRangeBottomStart = edited.rangeBottomStart;
    s.EchogramSurfaceCount = edited.surfaceCount;
    s.EchogramBottomCount = edited.bottomCount;
    s.EchoTraceDatagram = edited.echoTrace;
    s.EchogramDatagram = edited.echogram;
    s.NavigationDatagram = edited.navigation;
    s.VesselLogDatagram = edited.vesselLog;
    s.ParameterDatagram = edited.parameter;
    // Address, port and distance are taken only when edited, so an address that did not parse
    // keeps its text; every other field takes the edited value.
    if (edited.address != opened.address)
        s.DestAddr = CNumberText::Format("%d.%d.%d.%d", edited.address[0], edited.address[1], edited.address[2],
                                         edited.address[3]);
    if (edited.port != opened.port)
        s.DestPort = edited.port;
    // Set before ApplySettings, which then saves the new distance.
    if (edited.distance != opened.distance)
        SetDistance(edited.distance);
    ApplySettings(s);
}

bool CLX750::IsReady() const
{
    return m_sender.IsReady();
}

bool CLX750::SendDatagram(std::span<const std::uint8_t> bytes)
{
    // A short send is not told apart.
    return m_sender.Send(bytes.data(), bytes.size()) >= 0;
}

bool CLX750::SendText(const std::string& text)
{
    // The size includes the terminating NUL, which is sent too.
    return SendDatagram(std::span(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1));
}

std::string CLX750::TimeText(std::uint64_t fileTime)
{
    return CPingDatagrams::TimeText(fileTime);
}

std::vector<std::uint8_t> CLX750::BuildEchogramDatagram(int channel, const std::string& time, const Settings& s,
                                                        float bottomDepth, std::span<const std::int16_t> surface,
                                                        std::span<const std::int16_t> bottom)
{
    // Too many samples builds nothing, and the caller then sends nothing.
    if (surface.size() + bottom.size() > kMaxEchogramSamples)
        return {};
    // TVG type 1 is passed on as 0, any other type as 2.
    return CPingDatagrams::Echogram(channel, time, s.TVGType == 1 ? 0u : 2u, bottomDepth, s, surface, bottom);
}

std::vector<std::uint8_t> CLX750::BuildEchoTraceDatagram(int channel, const std::string& time,
                                                         std::span<const std::array<float, 5>> targets)
{
    return CPingDatagrams::EchoTrace(channel, time, targets);
}

// VL,hhmmsscc,yyMMdd, <f32 distance>
std::vector<std::uint8_t> CLX750::BuildVesselLog(std::uint64_t fileTime, double distance)
{
    SYSTEMTIME st{};
    CFileTime::ToSystemTime(fileTime, st);
    // Two-digit year, month and day, e.g. "yyMMdd"; the head fills bytes 0-11.
    const std::string date = CNumberText::Format("%02u%02u%02u", st.wYear % 100u, st.wMonth, st.wDay);
    std::vector<std::uint8_t> b(24, 0);
    CByteWriter w = CPingDatagrams::Head(b, "VL,", TimeText(fileTime));
    w.Bytes(12, date.data(), 6);
    w.U8(18, ',');
    w.U8(19, ' ');
    // The distance sits at bytes 20-23 as a 32-bit float, so double precision is lost.
    w.F32(20, static_cast<float>(distance));
    return b;
}

std::string CLX750::FrequencyParameter(const std::string& time, int channel, double hertz)
{
    return CPingDatagrams::FrequencyParameter(time, channel, hertz);
}

std::string CLX750::PulseLengthParameter(const std::string& time, int channel, double seconds)
{
    return CPingDatagrams::PulseLengthParameter(time, channel, seconds);
}

std::string CLX750::SoundVelocityParameter(const std::string& time, double metresPerSecond)
{
    return CPingDatagrams::SoundVelocityParameter(time, metresPerSecond);
}

std::string CLX750::TransducerTypeParameter(const std::string& time, int channel, const std::string& name)
{
    return CPingDatagrams::TransducerTypeParameter(time, channel, name);
}

std::vector<std::uint8_t> CLX750::BuildNavigation(const std::string& text)
{
    if (text.empty())
        return {};
    // Room for every character and at least one NUL, to a multiple of 4;
    // the longest text keeps its first 79 characters.
    const std::size_t length = std::min((text.size() + 1 + 3) / 4 * 4, kNavigationBuffer);
    std::vector<std::uint8_t> b(length, 0);
    // Leaves at least the last byte NUL, even for a capped text.
    std::copy_n(text.begin(), std::min(text.size(), length - 1), b.begin());
    return b;
}

void CLX750::SendPingDatagrams(IQYNetPingSource& ping)
{
    const Settings s = GetSettings();
    const int count = ping.GetChannelCount();
    const CPingRound& round = ping.GetRound();
    const std::uint64_t pingTime = CQYNet::PingTime(round);
    const std::string time = TimeText(pingTime);

    if (m_replay->IsReplaying()) {
        AdvanceReplayLog(pingTime);
    } else {
        std::lock_guard lock(m_logLock);
        // Live pings clear the previous time, so the first replayed ping after live operation
        // restarts the log at zero.
        m_previousPingTime = 0;
    }

    bool soundVelocitySent = false;
    std::vector<std::int16_t> surface, bottom;
    std::vector<std::array<float, 5>> targets;
    // Channels are numbered from 1 in the datagrams and indexed from 0 in the ping source.
    for (int n = 1; n <= count; ++n) {
        SQYNetChannelPing c;
        // A channel whose unit made no ping in this round sends nothing.
        if (!round.Pinged(n - 1) || !ping.GetChannelPing(n - 1, c))
            continue;
        if (s.ParameterDatagram) {
            // Sound velocity is sent once per ping, taken from the first channel that pinged.
            if (!soundVelocitySent) {
                SendText(SoundVelocityParameter(time, c.transceiverSoundVelocity));
                soundVelocitySent = true;
            }
            SendText(FrequencyParameter(time, n, c.frequency));
            SendText(PulseLengthParameter(time, n, c.pulseLength));
            SendText(TransducerTypeParameter(time, n, c.transducer));
        }
        if (s.EchogramDatagram &&
            s.EchogramSurfaceCount + std::uint64_t(s.EchogramBottomCount) <= kMaxEchogramSamples) {
            surface.assign(s.EchogramSurfaceCount, 0);
            bottom.assign(s.EchogramBottomCount, 0);
            if (!surface.empty())
                ping.GetSamples(n - 1, surface.data(), int(surface.size()), s.EchogramRangeSurface,
                                s.EchogramRangeSurfaceStart, int(s.TVGType), 0);
            if (!bottom.empty())
                ping.GetSamples(n - 1, bottom.data(), int(bottom.size()), s.EchogramRangeBottom,
                                s.EchogramRangeBottomStart, int(s.TVGType), 1);
            const auto q = BuildEchogramDatagram(n, time, s, static_cast<float>(c.depth), surface, bottom);
            if (!q.empty())
                SendDatagram(q);
        }
        // Echo traces are sent only when the source reports targets and the list holds any.
        if (s.EchoTraceDatagram && ping.GetSingleTargets(n - 1, targets) > 0 && !targets.empty())
            SendDatagram(BuildEchoTraceDatagram(n, time, targets));
    }
}

void CLX750::AdvanceReplayLog(std::uint64_t pingTime)
{
    const double knots = UsableKnots(m_speed);
    const bool send = GetSettings().VesselLogDatagram != 0;
    std::lock_guard lock(m_logLock);
    const std::uint64_t previous = m_previousPingTime;
    m_previousPingTime = pingTime;
    // A first ping, or a time that stands still or goes back, resets the remainder and the
    // distance to 0.
    if (previous == 0 || pingTime <= previous) {
        m_replayRemainder = 0.0;
        m_distance = 0.0;
        return;
    }
    const double seconds = double(pingTime - previous) / double(CFileTime::kTicksPerSecond);
    // Metres run: 10 s at 10 knots gives 10 × 10 × 0.5144 ≈ 51.44 m.
    m_replayRemainder += seconds * knots * (1852.0 / 3600.0);
    // Steps of 1852 / 200 m, counted in 64 bits: a replay whose files span
    // days jumps by more steps than a 32-bit count holds.
    const double whole = std::floor(m_replayRemainder * 200.0 / 1852.0);
    // Clamped so that the conversion to int64 stays in range.
    const std::int64_t steps = whole < 4.0e18 ? static_cast<std::int64_t>(whole) : std::int64_t(4e18);
    if (steps <= 0)
        return;
    // In the 51.44 m example, floor(51.44 × 200 / 1852) = 5 steps, leaving 51.44 − 46.3 = 5.14 m
    // for the next ping.
    m_replayRemainder = std::max(0.0, m_replayRemainder - double(steps) * 1852.0 / 200.0);
    const std::int64_t single = std::min(steps, kMaxVesselLogStepsPerPing);
    // Up to kMaxVesselLogStepsPerPing single steps each send a datagram; the rest is added in one
    // step with one datagram.
    for (std::int64_t i = 0; i < single; ++i)
        Step(1.0, pingTime, send);
    if (steps > single)
        Step(double(steps - single), pingTime, send);
}

void CLX750::Step(double steps, std::uint64_t time, bool send)
{
    // Called with m_logLock held by both callers.
    m_distance += steps * kVesselLogStep;
    if (send)
        SendDatagram(BuildVesselLog(time, m_distance));
}

void CLX750::OnVesselLogTimer()
{
    double knots = 0.0;
    if (m_replay->IsReplaying() || !m_speed.GetSpeedKnots(knots)) {
        // Replaying, or no navigation input: nothing to tick for.
        m_timer.Stop();
        return;
    }
    if (!std::isfinite(knots) || knots < 0.0)
        knots = 0.0;
    const bool send = GetSettings().VesselLogDatagram != 0;
    std::lock_guard lock(m_logLock);
    // Nautical miles per tick: 10 knots with a 1000 ms period adds 10 × 1000 / 3,600,000 ≈
    // 0.00278.
    m_timerDistance += knots * kVesselLogPeriodMs / 3'600'000.0;
    // One step a tick at most: a backlog is worked off one step per tick.
    if (m_timerDistance * 200.0 < double(m_timerStep))
        return;
    const std::uint64_t now = CFileTime::Now();
    if (now != 0)
        Step(1.0, now, send);
    ++m_timerStep;
}

void CLX750::UpdateVesselLogTimer()
{
    double knots = 0.0;
    if (!m_replay->IsReplaying() && m_speed.GetSpeedKnots(knots))
        m_timer.Start(kVesselLogPeriodMs);
    else
        m_timer.Stop();
}

void CLX750::ForwardTelegram(const std::string& text)
{
    if (!GetSettings().NavigationDatagram)
        return;
    // An empty text builds nothing and so sends nothing.
    const auto b = BuildNavigation(text);
    if (!b.empty())
        SendDatagram(b);
}

void CLX750::TakePing(const OutputPing& ping)
{
    // Adapts the output ping to the ping-source interface that SendPingDatagrams reads.
    CEchoSounderPingSource source(ping);
    SendPingDatagrams(source);
}

void CLX750::TakeText(const OutputText& text)
{
    // Only position-forward texts are sent on; other kinds are ignored.
    if (text.kind == OutputTextKind::PositionForward)
        ForwardTelegram(text.text);
}

void CLX750::RestoreDefaults()
{
    // The distance is zeroed before ApplySettings, so that zero is what gets saved.
    SetDistance(0.0);
    ApplySettings(Settings{});  // which saves them
}
