/*
 * Builds the datagrams sent per ping. The binary echogram (Q) and echo-trace (E) datagrams share a
 * 12-byte head: a tag of up to 3 bytes, a time of up to 8 bytes and a comma. CByteWriter then
 * writes the remaining fields at fixed offsets into a zero-filled buffer. The PR parameter
 * datagrams are menu-path texts. The echogram settings come with a table that names each stored
 * value.
 */
#include "outputs/PingDatagrams.h"

#include "platform/FileTime.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <limits>

namespace {

// The channel number goes in as given; no 1 is added here.
std::string TransceiverMenu(const std::string& time, int channel)
{
    return "PR," + time + ",/TRANSCEIVER MENU/Transceiver-" + std::to_string(channel) + " Menu/";
}

using E = CPingDatagrams::EchogramSettings;
// Each row pairs a stored value's name with the EchogramSettings field it fills; callers reach the
// table through EchogramTable.
constexpr CSettingsTable<E>::Row kEchogramRows[] = {
    {"EchogramRangeSurface", &E::EchogramRangeSurface},
    {"EchogramRangeSurfaceStart", &E::EchogramRangeSurfaceStart},
    {"EchogramRangeBottom", &E::EchogramRangeBottom},
    {"EchogramRangeBottomStart", &E::EchogramRangeBottomStart},
    {"EchogramSurfaceCount", &E::EchogramSurfaceCount},
    {"EchogramBottomCount", &E::EchogramBottomCount},
    {"TVGType", &E::TVGType},
};
constexpr CSettingsTable<E> kEchogramTable(kEchogramRows);

}  // namespace

const CSettingsTable<E>& CPingDatagrams::EchogramTable()
{
    return kEchogramTable;
}

std::string CPingDatagrams::TimeText(std::uint64_t fileTime)
{
    SYSTEMTIME st{};
    CFileTime::ToSystemTime(fileTime, st);
    // Milliseconds divided by 10 give hundredths, so 987 ms gives "98".
    return CNumberText::Format("%02u%02u%02u%02u", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds / 10u);
}

std::int32_t CPingDatagrams::Whole(double v)
{
    // Only NaN compares unequal to itself, and NaN gives 0.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    // Values beyond the int32 range clamp to its limits; values inside it are truncated toward
    // zero, so -3.7 gives -3.
    return static_cast<std::int32_t>(v);
}

std::string CPingDatagrams::Tag(char letter, int channelNumber)
{
    // Only the first character of the number is kept, so channel 12 gives "Q1,".
    return std::string(1, letter) + std::to_string(channelNumber).substr(0, 1) + ",";
}

CByteWriter CPingDatagrams::Head(std::vector<std::uint8_t>& b, const std::string& tag, const std::string& time)
{
    CByteWriter w(b);
    // Shorter tag or time texts leave the remaining head bytes zero, because the buffer is
    // zero-filled.
    w.Bytes(0, tag.data(), std::min<std::size_t>(tag.size(), 3));
    w.Bytes(3, time.data(), std::min<std::size_t>(time.size(), 8));
    w.U8(11, ',');
    return w;
}

std::vector<std::uint8_t> CPingDatagrams::Echogram(int channel, const std::string& time, std::uint32_t tvgField,
                                                   float bottomDepth, const EchogramSettings& s,
                                                   std::span<const std::int16_t> surface,
                                                   std::span<const std::int16_t> bottom)
{
    const std::size_t S = surface.size(), B = bottom.size();
    // Samples are 16-bit, so the size is the header plus 2 bytes per surface and bottom sample.
    std::vector<std::uint8_t> b(kQHeader + 2 * (S + B), 0);
    CByteWriter w = Head(b, Tag('Q', channel), time);
    w.U32(12, tvgField);
    w.F32(16, bottomDepth);
    w.F32(20, static_cast<float>(s.EchogramRangeSurfaceStart));
    // The surface window is written as its start and start plus range.
    w.F32(24, static_cast<float>(s.EchogramRangeSurfaceStart + s.EchogramRangeSurface));
    w.U32(28, static_cast<std::uint32_t>(S));
    w.F32(32, static_cast<float>(s.EchogramRangeBottomStart));
    // The bottom window's second value is start minus range; for example, start 0.5 and range 10
    // give 0.5 and -9.5.
    w.F32(36, static_cast<float>(s.EchogramRangeBottomStart - s.EchogramRangeBottom));
    w.U32(40, static_cast<std::uint32_t>(B));
    w.Array(kQHeader, surface);
    // The bottom samples follow directly after the surface samples.
    w.Array(kQHeader + 2 * S, bottom);
    return b;
}

std::vector<std::uint8_t> CPingDatagrams::EchoTrace(int channel, const std::string& time,
                                                    std::span<const std::array<float, 5>> targets)
{
    const std::size_t n = std::min(targets.size(), kMaxTargets);
    // The datagram has the 12-byte head and a 4-byte count, then 20 bytes (five floats) per
    // target, so 3 targets give 76 bytes.
    std::vector<std::uint8_t> b(16 + 20 * n, 0);
    CByteWriter w = Head(b, Tag('E', channel), time);
    w.U32(12, static_cast<std::uint32_t>(n));
    for (std::size_t t = 0; t < n; ++t)
        w.Array(16 + 20 * t, std::span<const float>(targets[t]));
    return b;
}

std::string CPingDatagrams::FrequencyParameter(const std::string& time, int channel, double hertz)
{
    // Hertz are shown as whole kHz, so 38000 gives "38 kHz".
    return TransceiverMenu(time, channel) + "Frequency=" + CNumberText::Format("%.0f", hertz / 1000.0) + " kHz";
}

std::string CPingDatagrams::PulseLengthParameter(const std::string& time, int channel, double seconds)
{
    return TransceiverMenu(time, channel) + "Pulse Length=" + CNumberText::Format("%.3f", seconds * 1000.0) + " ms";
}

std::string CPingDatagrams::SoundVelocityParameter(const std::string& time, double metresPerSecond)
{
    // This is the one parameter without a channel; it sits under the UTILITY menu.
    return "PR," + time + ",/UTILITY MENU/Sound Velocity=" + CNumberText::Format("%.0f", metresPerSecond) + " m/s";
}

std::string CPingDatagrams::TransducerTypeParameter(const std::string& time, int channel, const std::string& name)
{
    return TransceiverMenu(time, channel) + "Transducer Type=" + name;
}
