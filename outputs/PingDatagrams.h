// The per-ping datagrams the post-processing output defines and the network
// output sends too: the echogram datagram Q, the echo-trace datagram E and
// the parameter telegrams PR, with the time text and the whole numbers they
// carry. Each output keeps its own limits and TVG rule around them.
//
//   Q1,hhmmsscc,<u32 tvg><f32 bottom><f32 from><f32 to><u32 S><f32 start><f32 end><u32 B><S i16><B i16>
//   E1,hhmmsscc,<u32 n><n × 5 f32>
//   PR,hhmmsscc,/TRANSCEIVER MENU/Transceiver-1 Menu/Frequency=38 kHz
//
// Binary fields are little-endian; "Q1," is the type letter, the first digit
// of the 1-based channel number (channel 12 is tagged like channel 1) and a
// comma, and the time text follows at 3 with a comma at 11.
#pragma once

#include "base/SettingsTable.h"
#include "platform/ByteWriter.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CPingDatagrams
{
public:
    // The echogram windows of both outputs' settings (their stored names).
    struct EchogramSettings
    {
        double EchogramRangeSurface = 250.0, EchogramRangeSurfaceStart = 0.0, EchogramRangeBottom = 15.0,
               EchogramRangeBottomStart = 10.0;
        std::uint32_t EchogramSurfaceCount = 500, EchogramBottomCount = 150, TVGType = 1;
    };
    // Their rows, under each output's own section.
    static const CSettingsTable<EchogramSettings>& EchogramTable();

    static constexpr std::size_t kQHeader = 44;
    static constexpr std::size_t kMaxTargets = 30;

    // "HHMMSShh" of a file time, UTC.
    static std::string TimeText(std::uint64_t fileTime);
    // Truncated toward zero, clamped to 32 bits; 0 for what is no number.
    static std::int32_t Whole(double value);

    // A binary datagram's head: the 3-character tag ("Q1,", "VL,"), the
    // time text and a comma; its fields follow from 12.
    static CByteWriter Head(std::vector<std::uint8_t>& bytes, const std::string& tag, const std::string& time);
    // "Q1," and the like.
    static std::string Tag(char letter, int channelNumber);

    // Q with the given TVG field, of whatever size the samples make.
    static std::vector<std::uint8_t> Echogram(int channel, const std::string& time, std::uint32_t tvgField,
                                              float bottomDepth, const EchogramSettings& s,
                                              std::span<const std::int16_t> surface,
                                              std::span<const std::int16_t> bottom);
    // E with at most the first 30 targets.
    static std::vector<std::uint8_t> EchoTrace(int channel, const std::string& time,
                                               std::span<const std::array<float, 5>> targets);

    // The PR texts, without their NUL.
    static std::string FrequencyParameter(const std::string& time, int channel, double hertz);
    static std::string PulseLengthParameter(const std::string& time, int channel, double seconds);
    static std::string SoundVelocityParameter(const std::string& time, double metresPerSecond);
    static std::string TransducerTypeParameter(const std::string& time, int channel, const std::string& name);
};
