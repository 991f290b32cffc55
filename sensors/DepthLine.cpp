/*
 * Decides whether one channel's depth of one ping goes out as a telegram on a serial line, sends
 * it, and loads and stores the four depth-output settings through a table. Send runs Decide first.
 * It formats and hands a telegram to the line only when Decide allows it, and returns the answer
 * Decide chose either way. The channel names are kept apart under their own lock.
 */
#include "sensors/DepthLine.h"

#include "base/SettingsTable.h"
#include "serialcom/device/DepthTelegram.h"
#include "serialcom/device/SerialDeviceLink.h"

CDepthLine::CDepthLine(CSerialDeviceLink& line, const IDepthTelegramSources& sources, Answers answers)
    : m_line(line), m_sources(sources), m_answers(answers)
{}

bool CDepthLine::Chooses(const Settings& s, const std::string& channelName)
{
    // The fixed and by-channel telegram types pass for any name. Any other type passes only for
    // the name stored as ChannelSource.
    return s.DepthTelegram == kDepthTelegramFixed || s.DepthTelegram == kDepthTelegramByChannel ||
           channelName == s.ChannelSource;
}

CDepthLine::Outcome CDepthLine::Decide(const Settings& s, const std::string& channelName, int channelIndex,
                                       double depth, bool lineOpen) const
{
    // The first refusal wins, in this order: output off or channel not chosen (answer 0), then
    // depth, channel index, line.
    if (!s.DepthOutput || !Chooses(s, channelName))
        return {0, false};
    // Not a number fails the test as a negative depth does.
    if (!(depth >= 0.0))
        return {m_answers.badDepth, false};
    if (m_answers.badChannel && channelIndex < 0)
        return {*m_answers.badChannel, false};
    if (m_answers.closedLine && !lineOpen)
        return {*m_answers.closedLine, false};
    return {0, true};
}

int CDepthLine::Send(const Settings& s, const std::string& channelName, int channelIndex, std::uint64_t pingTime,
                     double depth, double transducerDepth, double second, double heave)
{
    // Without a closed-line answer the line counts as open and IsOpen is never asked. Example:
    // answers {1, none, 2}, depth 12.5, index -1, line closed gives {2, false}, because the
    // channel check is skipped.
    const Outcome outcome = Decide(s, channelName, channelIndex, depth, !m_answers.closedLine || m_line.IsOpen());
    if (!outcome.send)
        return outcome.answer;
    const std::string telegram = FormatDepthTelegram(m_sources, s.DepthTelegram, static_cast<std::int32_t>(s.CheckSum),
                                                     channelIndex, pingTime, depth, transducerDepth, second, heave);
    // An empty formatted telegram sends nothing, yet the allowed answer is still returned.
    if (!telegram.empty())
        m_line.SendTelegram(telegram);
    return outcome.answer;
}

void CDepthLine::FollowSwitch(bool on)
{
    if (m_line.IsOpen())
        m_line.SetTxProtocol(on ? "ASCII" : "");
}

namespace {

using S = CDepthLine::Settings;
constexpr CSettingsTable<S>::Row kRows[] = {
    {"DepthOutput", &S::DepthOutput},
    {"DepthTelegram", &S::DepthTelegram},
    {"CheckSum", &S::CheckSum},
    {"ChannelSource", &S::ChannelSource},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

void CDepthLine::Read(HKEY key, Settings& s)
{
    kTable.Load(key, "", s);
}

bool CDepthLine::Write(HKEY key, const Settings& s)
{
    return kTable.Save(key, "", s);
}

void CDepthLine::SetChannels(const std::vector<std::string>& names)
{
    std::lock_guard lock(m_channelsLock);
    m_channels = names;
}

std::vector<std::string> CDepthLine::Channels() const
{
    std::lock_guard lock(m_channelsLock);
    return m_channels;
}
