/*
 * Builds sound-velocity profile texts in five formats from a probe scene and sends them as UDP
 * datagrams to a loopback port. ProfilePoints samples the scene's velocity at even depth steps,
 * and EncodeProfileText renders those points in the chosen kind, stamped with the local time.
 * ProfileDatagrams cuts the text into datagrams and SendToLoopback sends them in order. Each
 * format helper writes CRLF-ended lines, and Lines splits them back apart, so only S10 and CALC
 * texts are spread over several datagrams.
 */
#include "sim/sensors/ProfileTexts.h"

#include "platform/NumberText.h"
#include "platform/Socket.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace zv::sim {

namespace {

// Local time, so the profile stamps follow the machine's time zone.
std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// Indexed by tm_mon, which runs from 0 to 11.
const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The header holds the point count, the time as hhmmss and the date as day, month and two-digit
// year. The temperature falls 0.05 a metre from 10, so a point at 20 m reads 9.00.
std::string S10(const std::vector<std::pair<double, double>>& points, const std::tm& t)
{
    std::string text = CNumberText::Format("$ZVS10,0001,%zu,%02d%02d%02d,%02d,%02d,%02d\r\n", points.size(), t.tm_hour,
                                           t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    // Depth, velocity, then temperature, salinity and a spare the receiver
    // skips.
    for (const auto& [depth, velocity] : points)
        text += CNumberText::Format("%.2f,%.2f,%.2f,35.00,0\r\n", depth, velocity, 10.0 - 0.05 * depth);
    // A fixed position line and a line holding only a backslash close the text; ProfileDatagrams
    // keeps this last line in the last datagram.
    return text + "5957.1234,N,01043.5678,E\r\n\\\r\n";
}

// CALC: the date as dd/mm/yyyy, the time as hh:mm, a column-title line, one line per point, and a
// closing line of three zeros.
std::string Calc(const std::vector<std::pair<double, double>>& points, const std::tm& t)
{
    std::string text =
        CNumberText::Format("CALC,0001,%02d/%02d/%04d,PROBE\r\nTIME:%02d:%02d\r\nDEPTH (M)  VELOCITY (M/S)\r\n",
                            t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min);
    for (const auto& [depth, velocity] : points)
        text += CNumberText::Format("%.2f  %.2f\r\n", depth, velocity);
    return text + "0  0  0\r\n";
}

// Every point line repeats the cast time. std::lround rounds halves away from zero, so 12.34 m and
// 1490.25 m/s become 123 and 149025.
std::string SvPlus(const std::vector<std::pair<double, double>>& points, const std::tm& t)
{
    // Depth in decimetres and velocity in cm/s, as whole numbers.
    std::string text = "* SvPlus cast\r\n* instrument 0001\r\n* date time depth temp sal Sound pres flag\r\n";
    for (const auto& [depth, velocity] : points)
        text += CNumberText::Format("%02d/%02d/%04d %02d:%02d:%02d %ld 100 350 %ld 0 0\r\n", t.tm_mday, t.tm_mon + 1,
                                    t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, std::lround(depth * 10.0),
                                    std::lround(velocity * 100.0));
    return text;
}

// The points are numbered from 1 as "n 0.00 depth temperature velocity", with the same temperature
// rule as S10, after fixed latitude and longitude lines.
std::string ProfileHeader(const std::vector<std::pair<double, double>>& points, const std::tm& t)
{
    std::string text = "PROFILE_HEADER\r\n";
    text += CNumberText::Format("Last_State_Change_Time : %02d/%s/%04d %02d:%02d:%02d\r\n", t.tm_mday,
                                kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    text += "Latitude  : 59 57.12N\r\nLongitude : 010 43.56E\r\n";
    text += CNumberText::Format("No_of_Breakpoints : %zu\r\nDeglitch_Filter_Order : 2\r\n", points.size());
    std::size_t n = 0;
    for (const auto& [depth, velocity] : points)
        text += CNumberText::Format("%zu 0.00 %.2f %.2f %.2f\r\n", ++n, depth, 10.0 - 0.05 * depth, velocity);
    return text;
}

// SV puts the whole profile on one line: the time, the count, then depth,velocity pairs.
std::string Sv(const std::vector<std::pair<double, double>>& points, const std::tm& t)
{
    std::string text = CNumberText::Format("SV,%02d%02d%02d,%zu", t.tm_hour, t.tm_min, t.tm_sec, points.size());
    for (const auto& [depth, velocity] : points)
        text += CNumberText::Format(",%.2f,%.2f", depth, velocity);
    return text + "\r\n";
}

// Splits on CRLF. A final CRLF adds no empty line, so "a\r\nb\r\n" gives two lines, an empty text
// gives none and a text without CRLF gives one.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Skips the two-byte separator; past the end, this ends the loop.
        start = end + 2;
    }
    return lines;
}

}  // namespace

const std::vector<std::string>& ProfileKinds()
{
    static const std::vector<std::string> kinds = {"S10", "CALC", "SvPlus", "PROFILE_HEADER", "SV"};
    return kinds;
}

std::vector<std::pair<double, double>> ProfilePoints(const SProbeScene& scene, double spacing)
{
    std::vector<std::pair<double, double>> points;
    // The negated test also catches NaN, which fails every comparison, and keeps a zero or
    // negative spacing from looping forever.
    if (!(spacing > 0.0))
        return points;
    for (int i = 0;; ++i) {
        // Multiplying rather than adding keeps rounding from drifting over many steps.
        const double depth = i * spacing;
        // The 1e-9 slack keeps the cast depth itself when it is a multiple of the spacing: depth
        // 10 with spacing 2.5 gives 0, 2.5, 5, 7.5 and 10, five points.
        if (depth > scene.castDepth + 1e-9)
            break;
        points.emplace_back(depth, scene.VelocityAt(depth));
    }
    return points;
}

std::optional<std::string> EncodeProfileText(const std::string& kind,
                                             const std::vector<std::pair<double, double>>& points)
{
    // One clock reading for the whole text, so all of its time fields agree.
    const std::tm now = LocalNow();
    if (kind == "S10")
        return S10(points, now);
    if (kind == "CALC")
        return Calc(points, now);
    if (kind == "SvPlus")
        return SvPlus(points, now);
    if (kind == "PROFILE_HEADER")
        return ProfileHeader(points, now);
    if (kind == "SV")
        return Sv(points, now);
    // An unknown kind gives no text.
    return std::nullopt;
}

std::vector<std::string> ProfileDatagrams(const std::string& kind, const std::string& text, unsigned pieces)
{
    const std::vector<std::string> lines = Lines(text);
    // Only S10 and CALC texts end with a closing line and may be spread; every other kind goes as
    // one datagram.
    const bool ended = kind == "S10" || kind == "CALC";
    // The piece count is clamped to between 1 and the line count; with 0 pieces, or with no lines,
    // it is 1.
    const std::size_t count = ended ? std::max<std::size_t>(1, std::min<std::size_t>(pieces, lines.size())) : 1;
    std::vector<std::string> datagrams;
    for (std::size_t piece = 0, line = 0; piece < count; ++piece) {
        // Runs as even as the lines allow; the last holds the end mark.
        const std::size_t until = (piece + 1) * lines.size() / count;
        std::string datagram;
        for (; line < until; ++line)
            datagram += (datagram.empty() ? "" : "\r\n") + lines[line];
        datagrams.push_back(datagram);
    }
    return datagrams;
}

// The first failed or short send stops the loop and names the destination; datagrams before it
// have already gone.
bool SendToLoopback(std::uint16_t port, const std::vector<std::string>& datagrams, std::string& error)
{
    CSocket socket;
    if (!socket.Create(CSocket::Udp)) {
        error = "no socket";
        return false;
    }
    const SocketAddress to(SocketAddress::kLoopback, port);
    for (const std::string& datagram : datagrams)
        if (socket.SendTo(datagram.data(), datagram.size(), to) != static_cast<int>(datagram.size())) {
            error = "cannot send to " + to.Text();
            return false;
        }
    return true;
}

}  // namespace zv::sim
