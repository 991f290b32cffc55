/*
 * Answers the menu-path commands of a serial remote interface and formats echo-trace telegrams for
 * the same line. HandleCommand passes each command to Reply, which picks the reply by the
 * command's leading path and sends it only when one was built. A "/SER/Telegram" Echo-Trace
 * command sets the atomic echo-trace flag, and SendTelegram checks that flag on the target thread.
 * The serial reader hands each received line to ParseTelegram, which passes it to TakeLine;
 * TakeLine adds the line to the monitor under m_monitorLock and posts it with its time to the main
 * window.
 */
#include "outputs/Lobe.h"

#include "base/AppIds.h"
#include "base/FramePayloads.h"
#include "engine/TSDetection.h"
#include "platform/FileTime.h"
#include "platform/MessageDispatcher.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace {

// Where a text stands in the command, when it stands after its first
// character.
bool ContainsAfterStart(const std::string& command, const char* text)
{
    // Only the first occurrence counts, so a text that first occurs at position 0 gives false even
    // if it occurs again later.
    const auto at = command.find(text);
    return at != std::string::npos && at != 0;
}

bool StartsWith(const std::string& command, const char* text)
{
    // Searching backwards from position 0 matches only at the very start.
    return command.rfind(text, 0) == 0;
}

// A "/TRANSCEIVER" item: the name looked for in the command and the function that formats its
// value from the channel's items.
struct SItem
{
    const char* name;
    std::string (*value)(const CLobe::SChannelItems&);
};

// In the order they are looked for.
const std::array<SItem, 10> kItems{{
    {"Pulse Length",
     [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.3f", c.pulseLength * 1000.0) + " ms"; }},
    {"Bandwidth", [](const CLobe::SChannelItems&) { return std::string("Unknown"); }},
    {"Max. Power", [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.0f", c.maxPower) + " W"; }},
    {"TS Transd. Gain", [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.2f", c.gain) + " dB"; }},
    {"Angle Sens.Along",
     [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.2f", c.angleSensitivityAlongship); }},
    {"Angle Sens.Athw.",
     [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.2f", c.angleSensitivityAthwartship); }},
    {"3 dB Beamw.Along",
     [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.2f", c.beamWidthAlongship) + " dg"; }},
    {"3 dB Beamw.Athw.",
     [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.2f", c.beamWidthAthwartship) + " dg"; }},
    {"Alongship Offset",
     [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.2f", c.offsetAlongship) + " dg"; }},
    {"Athw.ship Offset",
     [](const CLobe::SChannelItems& c) { return CNumberText::Format("%.2f", c.offsetAthwartship) + " dg"; }},
}};

// Ends every reply and the last target line of an echo-trace telegram.
constexpr const char* kEnd = "\r\r\n";

}  // namespace

CLobe::CLobe(const TRoleLink<ILobeQueries>& queries)
    : CSerialDeviceLink(kSettingId, "ASCII_CR", "ASCII"), m_queries(queries)
{}

CLobe::~CLobe()
{
    // The reader calls ParseTelegram until the device is closed.
    ClosePort();
}

long CLobe::OpenPort()
{
    return OpenSerial();
}

void CLobe::ClosePort()
{
    CloseSerial();
}

std::string CLobe::TimeField(std::uint64_t fileTime)
{
    // Seconds since 1970 and hundredths.
    constexpr std::uint64_t kUnixEpoch = 116'444'736'000'000'000ULL;
    // File times count 100 ns ticks from 1601, and kUnixEpoch is 1970 in those ticks; earlier
    // times clamp to 0.
    const std::uint64_t since = fileTime > kUnixEpoch ? fileTime - kUnixEpoch : 0;
    const std::time_t seconds = static_cast<std::time_t>(since / 10'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    // 100'000 ticks are 10 ms, so since = 12'345'678'901 gives 123'456 and a hundredths field of
    // 56.
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(since / 100'000 % 100));
    return text;
}

std::string CLobe::Reply(const std::string& k, std::uint64_t time)
{
    // A command of four characters or fewer, or one not starting with '/', gets no reply.
    if (k.size() <= 4 || k[0] != '/')
        return {};
    const std::string t = TimeField(time);
    if (StartsWith(k, "/TEST") && ContainsAfterStart(k, "/Version"))
        return "PR," + t + ",/TEST MENU/Version=TQ250 " + m_queries->FileVersion() + kEnd;
    // The reply echoes the command directly behind the time with no comma, because the command
    // starts with '/'.
    if (StartsWith(k, "/SER") && ContainsAfterStart(k, "/Telegram")) {
        // A "/SER" telegram command without '=' gets no reply at all.
        if (!ContainsAfterStart(k, "="))
            return {};
        if (ContainsAfterStart(k, "Echo-Trace")) {
            const auto eq = k.find('=');
            // Only '1', '2' or '3' right after the first '=' turns echo-trace output on; any other
            // character, or nothing, turns it off.
            const char on = eq + 1 < k.size() ? k[eq + 1] : '\0';
            m_echoTrace = on == '1' || on == '2' || on == '3';
        }
        return "PE," + t + k + kEnd;
    }
    if (StartsWith(k, "/TRANSCEIVER")) {
        // The digits are tested in the order 1, 2, 3, not by position, and a command with none of
        // them addresses channel 0.
        const int index = ContainsAfterStart(k, "1")   ? 0
                          : ContainsAfterStart(k, "2") ? 1
                          : ContainsAfterStart(k, "3") ? 2
                                                       : 0;
        const std::optional<SChannelItems> items = m_queries->ChannelItems(index);
        // Without items, for example when CNoLobeQueries is used, the command gets no reply.
        if (!items)
            return {};
        // The first entry of kItems whose name is in the command answers, and the reply names
        // Transceiver-(index+1). A command that matches no name falls through to an empty reply.
        for (const SItem& item : kItems) {
            if (!ContainsAfterStart(k, item.name))
                continue;
            char head[96];
            std::snprintf(head, sizeof head, "PR,%s,/TRANSCEIVER MENU/Transceiver-%d Menu/", t.c_str(), index + 1);
            // For example, a pulse length of 0.001024 s gives "Pulse Length=1.024 ms".
            return head + std::string(item.name) + "=" + item.value(*items) + kEnd;
        }
    }
    return {};
}

void CLobe::HandleCommand(const std::string& command, std::uint64_t time)
{
    const std::string reply = Reply(command, time);
    if (!reply.empty())
        SendText(reply);
}

std::string CLobe::EchoTraceTelegram(int channel, std::uint64_t pingTime, const SingleTargetRecord& record)
{
    // The count is clamped to the record's capacity. A negative channel or no targets gives an
    // empty text.
    const int n = std::min<int>(record.Count, SingleTargetRecord::kCapacity);
    if (channel < 0 || n <= 0)
        return {};
    char line[96];
    // The header names the channel as index+1 and right-aligns the count in two characters, for
    // example "E1,13040525, 2,".
    std::snprintf(line, sizeof line, "E%d,%s,%2d,\r\n", channel + 1, TimeField(pingTime).c_str(), n);
    std::string text = line;
    for (int i = 0; i < n; ++i) {
        const TSTarget& t = record.Targets[static_cast<std::size_t>(i)];
        std::snprintf(line, sizeof line, "%7.2f,%5.1f,%5.1f,%6.2f,%6.2f,", t.Range, t.TS, t.TSUncompensated,
                      t.AlongAngle, t.AthwartAngle);
        text += line;
        // Target lines are separated by "\r\n", and only the last one ends with kEnd.
        text += i + 1 < n ? "\r\n" : kEnd;
    }
    return text;
}

void CLobe::SendTelegram(int channelIndex, std::uint64_t pingTime, const SingleTargetRecord& record)
{
    // The flag and the port are checked before formatting, so no telegram is built when it could
    // not go out.
    if (!m_echoTrace.load() || !IsOpen())
        return;
    const std::string text = EchoTraceTelegram(channelIndex, pingTime, record);
    if (!text.empty())
        SendText(text);
}

void CLobe::SetMonitorVisible(bool visible)
{
    std::lock_guard lock(m_monitorLock);
    m_monitorVisible = visible;
}

std::string CLobe::GetMonitorText() const
{
    std::lock_guard lock(m_monitorLock);
    return m_monitor;
}

std::uint64_t CLobe::GetMonitorRevision() const
{
    std::lock_guard lock(m_monitorLock);
    return m_monitorRevision;
}

void CLobe::ClearMonitor()
{
    std::lock_guard lock(m_monitorLock);
    m_monitor.clear();
    ++m_monitorRevision;
}

void CLobe::TakeLine(const std::string& text, std::uint64_t time)
{
    {
        std::lock_guard lock(m_monitorLock);
        // Lines are kept only while the monitor is visible, but they are posted to the main window
        // either way.
        if (m_monitorVisible) {
            m_monitor += text;
            // A line of more than one character gets "\r\n" unless the monitor already ends with
            // '\n'.
            if (text.size() > 1 && (m_monitor.empty() || m_monitor.back() != '\n'))
                m_monitor += "\r\n";
            // Cut here, not when the dialog gets round to it: lines arrive
            // faster than a busy dialog refreshes.
            if (m_monitor.size() > kMonitorLimit)
                m_monitor.erase(0, m_monitor.size() - kMonitorKeep);
            ++m_monitorRevision;
        }
    }
    // Posting happens outside the lock, and only when a main window exists. The payload carries
    // the text together with its time.
    if (HWND frame = ::GetMainWindow())
        ::PostMessage(frame, app::WM_ES_LOBECOMMAND, 0, 0, MakePayload<app::TimedText>(app::TimedText{text, time}));
}

void CLobe::ParseTelegram(const CTarnMessage& message)
{
    const char* data = reinterpret_cast<const char*>(message.GetDataPtr());
    std::string text(data, message.GetSize());
    // The text is cut at the first NUL; without one, find gives npos and the whole text is kept.
    text = text.substr(0, text.find('\0'));
    // The message's own time stamp, taken when its first byte came.
    TakeLine(text, const_cast<CTarnMessage&>(message).GetTime());
}

void CLobe::SendText(const std::string& text)
{
    CSerialDeviceLink::SendTelegram(text);
}
