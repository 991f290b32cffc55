/*
 * Sends the bottom depth of one chosen channel to a serial depth display and keeps its three
 * settings in a registry key. Settings arrive through SetSettingsKey or ApplySettings and are held
 * under m_lock. Each settings path ends in SetTransmitProtocol, so the link's protocol follows
 * OutputEnabled. Pings enter through TakePing as a ping source for SendDepth, which takes a copy
 * of the settings, thins pings by time under the same lock, formats them with DepthText and passes
 * non-empty text to SendText.
 */
#include "outputs/RDDialog.h"

#include "base/RegistrySupport.h"
#include "outputs/EchoSounderPingSource.h"
#include "serialcom/device/DepthTelegram.h"
#include "serialcom/device/DepthTelegramSources.h"

#include <cstdio>

CRDDialog::CRDDialog(const TRoleLink<ISensorHost>& replay) : CSerialDeviceLink(kSettingId, "", ""), m_replay(replay) {}

CRDDialog::~CRDDialog()
{
    ClosePort();
    if (m_key)
        RegCloseKey(m_key);
}

long CRDDialog::OpenPort()
{
    // A port that does not open keeps the component, whose port dialog is
    // where the operator picks another.
    const HRESULT result = OpenSerial();
    // The protocol is set only after a successful open; a failed open just returns its result.
    if (result == 0)
        SetTransmitProtocol();
    return result;
}

void CRDDialog::ClosePort()
{
    CloseSerial();
}

BOOL CRDDialog::SetSettingsKey(HKEY key)
{
    // A handle of our own: the caller closes the one it hands over.
    HKEY own = nullptr;
    // An empty subkey opens a second handle to the same key. With a null key or a failed open the
    // object keeps no key, so WriteSettings skips the registry and ReadSettings leaves the current
    // settings as they are.
    if (key && RegOpenKeyEx(key, "", 0, KEY_READ | KEY_WRITE, &own) != ERROR_SUCCESS)
        own = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_key)
            RegCloseKey(m_key);
        m_key = own;
    }
    ReadSettings(own);
    SetTransmitProtocol();
    return TRUE;
}

void CRDDialog::ReadSettings(HKEY key)
{
    if (!key)
        return;
    CRegistrySupport reg;
    // Values are read into a local copy and stored in one step under the lock, so the ping thread
    // never sees a half-updated set.
    Settings s;
    reg.GetDword(key, "", "OutputEnabled", s.OutputEnabled, TRUE);
    reg.GetDword(key, "", "RemoteFormat", s.RemoteFormat, TRUE);
    reg.GetDword(key, "", "RemoteChannel", s.RemoteChannel, TRUE);
    std::lock_guard lock(m_lock);
    m_settings = s;
}

void CRDDialog::WriteSettings(HKEY key)
{
    // This writes the settings held in memory, not new ones, and switches the protocol even when
    // there is no key.
    const Settings s = GetSettings();
    if (key) {
        CRegistrySupport reg;
        reg.SetDword(key, "", "OutputEnabled", s.OutputEnabled);
        reg.SetDword(key, "", "RemoteFormat", s.RemoteFormat);
        reg.SetDword(key, "", "RemoteChannel", s.RemoteChannel);
    }
    SetTransmitProtocol();
}

CRDDialog::Settings CRDDialog::GetSettings() const
{
    std::lock_guard lock(m_lock);
    return m_settings;
}

void CRDDialog::ApplySettings(const Settings& settings)
{
    HKEY key;
    {
        std::lock_guard lock(m_lock);
        m_settings = settings;
        // The key is copied under the lock and written outside it, so registry access does not
        // hold the lock that SendDepth takes.
        key = m_key;
    }
    WriteSettings(key);
}

void CRDDialog::Reset()
{
    ApplySettings(Settings{});
}

std::string CRDDialog::TransmitProtocol(const Settings& settings)
{
    // Only the value 1 selects ASCII; 0 or any other value gives an empty protocol.
    return settings.OutputEnabled == 1 ? "ASCII" : "";
}

void CRDDialog::SetTransmitProtocol()
{
    SetTxProtocol(TransmitProtocol(GetSettings()));
}

std::string CRDDialog::DepthText(DWORD format, int channel, std::uint64_t pingTime, double depth,
                                 double transducerDepth, double second, double heave)
{
    switch (format) {
    case kRD1: {
        char text[64];
        // Width 6 with one decimal: a depth of 12.34 becomes "  12.3\r\n".
        std::snprintf(text, sizeof text, "%6.1f\r\n", depth);
        return text;
    }
    case kNMEA:
        return FormatDepthTelegram(CNoDepthTelegramSources(), 1, 1, channel, pingTime, depth, transducerDepth, second,
                                   heave);
    default:
        // Unknown formats give empty text, which SendDepth does not send.
        return {};
    }
}

void CRDDialog::SendDepth(IQYNetPingSource& ping)
{
    const Settings s = GetSettings();
    if (s.OutputEnabled == 0)
        return;
    // The round times it: a channel whose unit made no ping in it holds the
    // time of a ping long past.
    const CPingRound& round = ping.GetRound();
    const std::uint64_t time = round.GetTime();
    // A round time of 0 sends nothing and leaves the spacing state untouched.
    if (time == 0)
        return;
    {
        std::lock_guard lock(m_lock);
        // A ping earlier than the last output (a replay wound back) counts
        // as new.
        if (time >= m_lastOutput && time - m_lastOutput < kMinimumSpacing && m_lastOutput != 0)
            return;
        // The time is recorded before the channel checks below, so a ping whose channel turns out
        // unusable still uses up the slot.
        m_lastOutput = time;
        m_replayPingTime = m_replay->IsReplaying() ? time : 0;
    }
    // The range test comes before Pinged and GetChannelPing, so neither is asked about a channel
    // that does not exist.
    const int channel = static_cast<int>(s.RemoteChannel);
    SQYNetChannelPing c;
    if (channel < 0 || channel >= ping.GetChannelCount() || !round.Pinged(channel) || !ping.GetChannelPing(channel, c))
        return;
    const std::string text =
        DepthText(s.RemoteFormat, channel, c.pingTime, c.depth, c.transducerDepth, c.second, c.heave);
    if (!text.empty())
        SendText(text);
}

std::uint64_t CRDDialog::GetReplayPingTime() const
{
    std::lock_guard lock(m_lock);
    return m_replayPingTime;
}

void CRDDialog::TakePing(const OutputPing& ping)
{
    CEchoSounderPingSource source(ping);
    SendDepth(source);
}

void CRDDialog::SendText(const std::string& text)
{
    // This is virtual so that a derived class can take the text in place of the line.
    SendTelegram(text);
}
