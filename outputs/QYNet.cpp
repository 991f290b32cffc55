/*
 * Turns each ping the output list hands on into UDP datagrams and text telegrams, each kind behind
 * its own settings switch, and relays single texts by their kind. The settings are loaded from the
 * registry section when the output is built and kept under a lock. Each send path copies them once
 * through GetSettings, so a concurrent ApplySettings cannot change them partway through a ping.
 * TakePing wraps the ping in a ping source. SendPingDatagrams then gathers the channels once and
 * sends the depth, NMEA depth, parameter, echogram, echo-trace, motion and temperature datagrams
 * in that order, and the "$," telegram follows. Every send goes through SendDatagram, which drops
 * anything larger than one UDP payload.
 */
#include "outputs/QYNet.h"

#include "base/SettingsTable.h"
#include "outputs/EchoSounderPingSource.h"
#include "platform/ByteWriter.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"
#include "serialcom/device/DepthTelegram.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

using P = CPingDatagrams;

using S = CQYNet::Settings;
// Maps each stored value name to its Settings member. The echogram window fields are not listed
// here; the shared echogram table loads and saves them under the same section.
constexpr CSettingsTable<S>::Row kRows[] = {
    {"DestPort", &S::DestPort},
    {"DestAddr", &S::DestAddr},
    {"LocalPort", &S::LocalPort},
    {"EchoTraceDatagram", &S::EchoTraceDatagram},
    {"NavigationDatagram", &S::NavigationDatagram},
    {"RelayNavigation", &S::RelayNavigation},
    {"ParameterDatagram", &S::ParameterDatagram},
    {"AnnotationDatagram", &S::AnnotationDatagram},
    {"DepthDatagram", &S::DepthDatagram},
    {"DepthNMEADatagramDBS", &S::DepthNMEADatagramDBS},
    {"DepthNMEADatagramDPT", &S::DepthNMEADatagramDPT},
    {"DepthNMEADatagramDBT", &S::DepthNMEADatagramDBT},
    {"DepthNMEADatagram", &S::DepthNMEADatagram},
    {"NMEAsource", &S::NMEAsource},
    {"DepthHymas", &S::DepthHymas},
    {"SoundVelDatagram", &S::SoundVelDatagram},
    {"StatusDatagram", &S::StatusDatagram},
    {"MotionSensorDatagram", &S::MotionSensorDatagram},
    {"TemperatureSensorDatagram", &S::TemperatureSensorDatagram},
    {"KWP470Datagram", &S::KWP470Datagram},
    {"Echogram", &S::Echogram},
    {"AddFrequency", &S::AddFrequency},
    {"ZelvarFormat", &S::ZelvarFormat},
    {"ZelvarFormatWithoutHeave", &S::ZelvarFormatWithoutHeave},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

// m_geoFile is kept as a reference, so the link passed in must outlive this output.
CQYNet::CQYNet(HKEY root, const CQYNetPort::Links& links, const TRoleLink<IGeoFile>& geoFile,
               std::function<CSvpProfileQueue::Clock::time_point()> profileClock)
    : m_root(root), m_geoFile(geoFile), m_port(links, std::move(profileClock))
{
    // The settings are loaded before the destination is taken from them. The sending socket opens
    // here, but the receiving socket waits for CreateSocket.
    LoadSettings();
    const Settings s = GetSettings();
    m_sender.SetDestination(s.DestAddr, s.DestPort);
    m_sender.Open();
}

CQYNet::~CQYNet()
{
    // The receiving side is stopped and its reader joined first, so no datagram is handled while
    // the settings are saved and the sender is closed.
    m_port.Close();
    SaveSettings();
    m_sender.Close();
}

void CQYNet::LoadSettings()
{
    Settings s;
    // With a null root the Settings defaults stay. The lock covers only the assignment, so the
    // registry reads run unlocked.
    if (m_root) {
        kTable.Load(m_root, kSection, s);
        P::EchogramTable().Load(m_root, kSection, s);
    }
    std::lock_guard lock(m_settingsLock);
    m_settings = s;
}

void CQYNet::SaveSettings() const
{
    // Without a root nothing is written.
    if (!m_root)
        return;
    const Settings s = GetSettings();
    kTable.Save(m_root, kSection, s);
    P::EchogramTable().Save(m_root, kSection, s);
}

CQYNet::Settings CQYNet::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

void CQYNet::ApplySettings(const Settings& settings)
{
    // The old copy is kept only to compare LocalPort after the swap.
    const Settings old = GetSettings();
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = settings;
    }
    // The destination is set on every apply, changed or not.
    SetDestAddress(settings.DestAddr);
    // The port is cut to 16 bits, so a stored 70000 becomes 4464.
    SetDestPort(static_cast<std::uint16_t>(settings.DestPort));
    // The receiving socket is recreated only when it is open. A port changed before the first
    // CreateSocket is simply used by that call.
    if (settings.LocalPort != old.LocalPort && m_port.IsOpen())
        CreateSocket();
    SaveSettings();
}

bool CQYNet::CreateSocket()
{
    const Settings s = GetSettings();
    // Create closes any earlier socket first; on failure the reader is not started.
    if (!m_port.Create(static_cast<std::uint16_t>(s.LocalPort)))
        return false;
    m_port.StartReader();
    return true;
}

void CQYNet::SetDestPort(std::uint16_t port)
{
    m_sender.SetPort(port);
}

bool CQYNet::SetDestAddress(const std::string& dotted)
{
    return m_sender.SetAddress(dotted);
}

bool CQYNet::IsReady() const
{
    return m_sender.IsReady();
}

bool CQYNet::SendDatagram(const void* data, std::size_t length)
{
    // Too much for one datagram never reaches the socket, which stays open;
    // a short send is not told apart.
    if (length > CSocket::kMaxUdpPayload)
        return false;
    // Only a negative result from the sender counts as not sent.
    return m_sender.Send(data, length) >= 0;
}

std::string CQYNet::TimeText(std::uint64_t fileTime)
{
    return P::TimeText(fileTime);
}

std::uint64_t CQYNet::PingTime(const CPingRound& round)
{
    // A round time of 0 means the round has none, and the current time is used.
    return round.GetTime() != 0 ? round.GetTime() : CFileTime::Now();
}

void CQYNet::SendDepthDatagram(int n, const SQYNetChannelPing& c, const std::string& time, const Settings& s)
{
    double depth = c.depth;
    // Heave is taken off only when a bottom was found, so a depth of 0 stays 0. For example, 12.50
    // m with 0.30 m heave gives 12.20.
    if (depth != 0.0 && s.ZelvarFormatWithoutHeave)
        depth -= c.heave;
    // Truncated: 38000 Hz gives 38, and 38500 Hz gives 38 as well.
    const std::int32_t kHz = P::Whole(c.frequency / 1000.0);
    if (s.ZelvarFormat) {
        // D2,12345678,12.34,0,2,0.0
        std::string text;
        // With frequency, the text carries channel, time, depth, second result, channel again, a
        // 0, kHz, transducer depth and sound velocity. Without it, the text ends in a fixed "0.0".
        if (s.AddFrequency)
            text = CNumberText::Format("D%d,%s,%.2f,%d,%d,0,%d,%.2f,%.1f", n, time.c_str(), depth, P::Whole(c.second),
                                       n, kHz, c.transducerDepth, c.soundVelocity);
        else
            text = CNumberText::Format("D%d,%s,%.2f,%d,%d,0.0", n, time.c_str(), depth, P::Whole(c.second), n);
        SendText(text);
        return;
    }
    // Layout after the 12-byte head: depth at 12 and second result at 16. With frequency, kHz at
    // 20, sound velocity at 24 and transducer depth at 28, which fills 32 bytes exactly. Otherwise
    // the channel number at 20 and a zero at 24, which gives 28 bytes.
    std::vector<std::uint8_t> b(s.AddFrequency ? 32 : 28, 0);
    CByteWriter w = P::Head(b, P::Tag('D', n), time);
    w.F32(12, static_cast<float>(depth));
    w.F32(16, static_cast<float>(c.second));
    if (s.AddFrequency) {
        w.I32(20, kHz);
        w.F32(24, static_cast<float>(c.soundVelocity));
        w.F32(28, static_cast<float>(c.transducerDepth));
    } else {
        w.I32(20, n);
        w.F32(24, 0.0f);
    }
    SendDatagram(b.data(), b.size());
}

std::vector<std::uint8_t> CQYNet::BuildEchogramDatagram(int channel, const std::string& time, std::uint32_t tvg,
                                                        float bottom, const Settings& s,
                                                        const std::vector<std::int16_t>& surface,
                                                        const std::vector<std::int16_t>& bottomSamples)
{
    // Each sample takes two bytes. The default 500 surface and 150 bottom samples give 44 + 1300 =
    // 1344 bytes.
    if (kQHeader + 2 * (surface.size() + bottomSamples.size()) > CSocket::kMaxUdpPayload)
        return {};
    // The TVG field carries the type itself where the peer knows it.
    const std::uint32_t field = (tvg == 0 || tvg == 2 || tvg == 3 || tvg == 4) ? tvg : 0;
    return P::Echogram(channel, time, field, bottom, s, surface, bottomSamples);
}

CQYNet::PingChannels CQYNet::GatherChannels(IQYNetPingSource& ping)
{
    // Every channel of the ping: the parameter and echo-trace datagrams go
    // for each, the depth and echogram datagrams for the four that have
    // switches.
    PingChannels p;
    const CPingRound& round = ping.GetRound();
    // A negative channel count is taken as no channels.
    p.count = std::max(ping.GetChannelCount(), 0);
    p.ch.resize(static_cast<std::size_t>(p.count));
    p.found.assign(static_cast<std::size_t>(p.count), 0);
    p.pinged.assign(static_cast<std::size_t>(p.count), 0);
    for (std::size_t i = 0; i < p.ch.size(); ++i) {
        // found records whether the source returned the channel. pinged also needs the round to
        // show a ping on it, so a channel that is found but not pinged still gets parameter
        // datagrams.
        p.found[i] = ping.GetChannelPing(static_cast<int>(i), p.ch[i]) ? 1 : 0;
        p.pinged[i] = p.found[i] && round.Pinged(static_cast<int>(i)) ? 1 : 0;
    }
    // The time text is worked out once, so every datagram of the ping carries the same time.
    p.time = TimeText(PingTime(round));
    return p;
}

void CQYNet::SendPingDatagrams(IQYNetPingSource& ping)
{
    const Settings s = GetSettings();
    const PingChannels p = GatherChannels(ping);
    // Depth datagrams go only for channels 1 to 4, and each needs its own switch and a ping in the
    // round.
    for (int n = 1; n <= 4; ++n)
        if (s.DepthDatagram[static_cast<std::size_t>(n - 1)] && n <= p.count &&
            p.pinged[static_cast<std::size_t>(n - 1)])
            SendDepthDatagram(n, p.ch[static_cast<std::size_t>(n - 1)], p.time, s);
    SendNmeaDepths(ping, p.count, s);
    if (s.ParameterDatagram)
        SendParameters(p);
    SendEchograms(ping, p, s);
    if (s.EchoTraceDatagram)
        SendEchoTraces(ping, p);
    // The motion of the round's first ping, whose time it carries, as the
    // serial one.
    const int first = ping.GetRound().GetFirstPinged();
    // The first pinged index must lie within the gathered channels. Three motion floats after the
    // 12-byte head make 24 bytes.
    if (s.MotionSensorDatagram && first >= 0 && first < p.count && p.pinged[static_cast<std::size_t>(first)]) {
        std::vector<std::uint8_t> b(24, 0);
        P::Head(b, "MS,", p.time).Array(12, std::span<const float>(p.ch[static_cast<std::size_t>(first)].motion));
        SendDatagram(b.data(), b.size());
    }
    double celsius = 0.0;
    if (s.TemperatureSensorDatagram && ping.GetWaterTemperature(celsius)) {
        // A temperature of 12.5 gives "$SDMTW,12.50,C", and the checksum suffix is appended to
        // that.
        std::string t = CNumberText::Format("$SDMTW,%3.2f,C", celsius);
        SendText(t + NmeaChecksumSuffix(t));
    }
}

void CQYNet::SendNmeaDepths(IQYNetPingSource& ping, int count, const Settings& s)
{
    // Nothing is read from the source when all three NMEA switches are off.
    if (!s.DepthNMEADatagramDPT && !s.DepthNMEADatagramDBS && !s.DepthNMEADatagramDBT)
        return;
    SQYNetChannelPing c;
    // A source channel whose unit made no ping in this round has no depth
    // of it.
    const int source = static_cast<int>(s.NMEAsource);
    // The source channel must exist, must have pinged in this round and must be returned by the
    // source; otherwise no NMEA depth goes out.
    if (source >= count || !ping.GetRound().Pinged(source) || !ping.GetChannelPing(source, c))
        return;
    // The sentences always go in the order DPT, DBS, DBT, whatever order the switches were set in.
    const std::pair<std::uint32_t, std::uint32_t> order[] = {{s.DepthNMEADatagramDPT, kDepthTelegramDPT},
                                                             {s.DepthNMEADatagramDBS, kDepthTelegramDBS},
                                                             {s.DepthNMEADatagramDBT, kDepthTelegramDBT}};
    // None of these types reads the program's sources.
    for (const auto& [on, type] : order)
        if (on)
            SendText(FormatDepthTelegram(CNoDepthTelegramSources(), type, 1, 0, c.pingTime, c.depth, c.transducerDepth,
                                         0.0, c.heave));
}

void CQYNet::SendParameters(const PingChannels& p)
{
    // Texts with their terminating NUL. The sound velocity is the
    // transceiver's, once a ping before the first channel's frequency, as
    // the post-processing output sends it.
    auto sendZ = [this](const std::string& t) { SendDatagram(t.c_str(), t.size() + 1); };
    // The sound velocity goes once, taken from the first found channel. The parameters go for
    // every found channel, pinged or not, numbered from 1.
    bool soundVelocitySent = false;
    for (std::size_t i = 0; i < p.ch.size(); ++i) {
        if (!p.found[i])
            continue;
        const SQYNetChannelPing& c = p.ch[i];
        if (!soundVelocitySent) {
            sendZ(P::SoundVelocityParameter(p.time, c.transceiverSoundVelocity));
            soundVelocitySent = true;
        }
        const int n = static_cast<int>(i + 1);
        sendZ(P::FrequencyParameter(p.time, n, c.frequency));
        sendZ(P::PulseLengthParameter(p.time, n, c.pulseLength));
        sendZ(P::TransducerTypeParameter(p.time, n, c.transducer));
    }
}

void CQYNet::SendEchograms(IQYNetPingSource& ping, const PingChannels& p, const Settings& s)
{
    // Only the first four channels can carry echograms.
    for (int i = 0; i < 4 && i < p.count; ++i) {
        const SQYNetChannelPing& c = p.ch[static_cast<std::size_t>(i)];
        if (!s.Echogram[static_cast<std::size_t>(i)] || !p.pinged[static_cast<std::size_t>(i)])
            continue;
        const std::size_t S = s.EchogramSurfaceCount, B = s.EchogramBottomCount;
        // The window counts come from the settings, so a size that is too large skips every
        // channel's echogram without any notice.
        if (kQHeader + 2 * (S + B) > CSocket::kMaxUdpPayload)
            continue;  // would not fit one datagram
        // The sample vectors start zeroed. Reference 0 fetches the surface window and reference 1
        // the bottom window.
        std::vector<std::int16_t> surface(S), bottom(B);
        if (S)
            ping.GetSamples(i, surface.data(), static_cast<int>(S), s.EchogramRangeSurface, s.EchogramRangeSurfaceStart,
                            static_cast<int>(s.TVGType), 0);
        if (B)
            ping.GetSamples(i, bottom.data(), static_cast<int>(B), s.EchogramRangeBottom, s.EchogramRangeBottomStart,
                            static_cast<int>(s.TVGType), 1);
        const auto q = BuildEchogramDatagram(i + 1, p.time, s.TVGType, static_cast<float>(c.depth), s, surface, bottom);
        // BuildEchogramDatagram checks the size again; an empty result is not sent.
        if (!q.empty())
            SendDatagram(q.data(), q.size());
    }
}

void CQYNet::SendEchoTraces(IQYNetPingSource& ping, const PingChannels& p)
{
    for (int i = 0; i < p.count; ++i) {
        if (!p.pinged[static_cast<std::size_t>(i)])
            continue;
        std::vector<std::array<float, 5>> targets;
        // Capped at 30 targets, the datagram's limit.
        const int n = std::min(ping.GetSingleTargets(i, targets), static_cast<int>(P::kMaxTargets));
        if (n <= 0)
            continue;
        // Also bounded by the entries actually returned. A count of 40 with 40 entries sends 30,
        // and a count of 5 with only 3 entries sends 3.
        const std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(n), targets.size());
        const auto e = P::EchoTrace(i + 1, p.time, std::span(targets).first(used));
        SendDatagram(e.data(), e.size());
    }
}

void CQYNet::SendPingTelegram(IQYNetPingSource& ping)
{
    if (GetSettings().DepthHymas)
        SendText(PingTelegram(ping));
}

std::string CQYNet::PingTelegram(IQYNetPingSource& ping)
{
    const int count = ping.GetChannelCount();
    const CPingRound& round = ping.GetRound();
    // Four slots always follow the time, each holding the bottom and transducer depth in cm, or
    // "99999,99999," when the channel has no result. A depth of 12.345 m gives 1234 (truncated).
    std::string text = "$," + TimeText(PingTime(round)) + ",";
    for (int i = 0; i < 4; ++i) {
        // A channel that took no ping of the round has no depth of it.
        SQYNetChannelPing c;
        if (i < count && round.Pinged(i) && ping.GetChannelPing(i, c))
            text += CNumberText::Format("%d,%d,", P::Whole(c.depth * 100.0), P::Whole(c.transducerDepth * 100.0));
        else
            text += "99999,99999,";
    }
    // The sound velocity ends the text with one decimal, for example 1500.0.
    text += CNumberText::Format("%.1f", ping.GetEnvironmentSoundVelocity());
    return text;
}

void CQYNet::SendNavigation(const std::string& text, std::uint64_t time)
{
    const Settings s = GetSettings();
    // The verbatim relay and the GL datagram have separate switches, so one text can go out twice.
    if (s.RelayNavigation)
        SendText(text);
    // Headings and courses are no positions; every other text relayed is
    // sent on as a position.
    if (s.NavigationDatagram && text.find("HDT") == std::string::npos && text.find("HDR") == std::string::npos &&
        text.find("VTG") == std::string::npos)
        SendText("GL," + TimeText(time) + "," + text);
}

void CQYNet::SendCS(const std::string& text, std::uint64_t time)
{
    if (GetSettings().AnnotationDatagram)
        SendText("CS," + TimeText(time) + "," + text);
}

void CQYNet::SendST(const std::string& text)
{
    if (GetSettings().StatusDatagram)
        SendText("ST," + TimeText(CFileTime::Now()) + "," + text);
}

void CQYNet::SendSV(const std::string& text)
{
    if (GetSettings().SoundVelDatagram)
        SendText("SV," + TimeText(CFileTime::Now()) + "," + text);
}

void CQYNet::SendAnnotation(const std::string& prefix, const std::string& text)
{
    // The line is written to the geo file even when the annotation switch is off.
    const std::string line = prefix + "," + TimeText(CFileTime::Now()) + "," + text;
    if (GetSettings().AnnotationDatagram)
        SendText(line);
    m_geoFile->WriteGeoLine(line);
}

void CQYNet::TakePing(const OutputPing& ping)
{
    // The source wraps the ping only for the length of this call, for both senders.
    CEchoSounderPingSource source(ping);
    SendPingDatagrams(source);
    SendPingTelegram(source);
}

void CQYNet::TakeText(const OutputText& text)
{
    switch (text.kind) {
    case OutputTextKind::Status:
        SendST(text.text);
        break;
    case OutputTextKind::Annotation:
        SendCS(text.text, text.time);
        break;
    case OutputTextKind::ObjectInformation:
        SendAnnotation(std::string(text.prefix), text.text);
        break;
    case OutputTextKind::RecorderLine:
        SendText(text.text);
        break;
    case OutputTextKind::NavigationRelay:
        SendNavigation(text.text, text.time);
        break;
    case OutputTextKind::PositionForward:
    // These kinds are taken but nothing is sent for them.
    case OutputTextKind::RemoteCommand:
        break;  // post-processing's and remote control's
    }
}

// The profile's time is ignored; SV stamps the current time.
void CQYNet::TakeProfile(const std::string& text, std::uint64_t)
{
    SendSV(text);
}

void CQYNet::RestoreDefaults()
{
    // The defaults include the destination and local port, so the receiving socket is recreated
    // when its port changes.
    ApplySettings(Settings{});  // which saves them
}
