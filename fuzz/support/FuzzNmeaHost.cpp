/*
 * Builds the telegram decoder's surroundings from four input bytes and one line, then gives the
 * decoder those fixed choices whenever it asks. QueryHistory afterwards reads back from the
 * geographic history and the external depth what the decoder put there.
 */
#include "fuzz/support/FuzzNmeaHost.h"

#include "fuzz/support/FuzzInput.h"

#include <string>

CFuzzNmeaHost::CFuzzNmeaHost(CFuzzInput& input)
{
    const std::uint8_t sources = input.Byte();
    const std::uint8_t flags = input.Byte();
    const std::uint8_t fields = input.Byte();
    const std::uint8_t limits = input.Byte();
    // Base-3 digits of one byte: sources 40 gives position 40 % 3 = 1, clock 13 % 3 = 1 and speed
    // 4 % 3 = 1. The top bit alone sets automatic ZDA, so bytes from 128 up also move the first
    // three.
    m_settings.PositionSource = sources % 3;
    m_settings.ClockSource = sources / 3 % 3;
    m_settings.SpeedType = sources / 9 % 3;
    m_settings.UseAutoZda = sources >> 7;
    m_sounder = flags & 1;
    m_recorder = flags & 2;
    m_clockRequest = flags & 4;
    m_annotations = flags & 8;
    // QYNVU's code as it stands, any other as one of the first four.
    const int code = flags >> 4 & 7;
    m_model = static_cast<SounderModel>(code == static_cast<int>(SounderModel::QYNVU) ? code : code & 3);
    m_settings.FieldSeparator = flags & 0x80 ? ";" : ",";
    // Low nibble is the start field and high nibble the field count, so each ranges over 0 to 15.
    m_settings.StartField = fields & 15;
    m_settings.NoOfFields = fields >> 4;
    m_settings.GGA_QI = limits & 3;
    m_settings.GGA_NoOfSat = limits >> 2 & 7;
    m_settings.GGA_HorDil = limits >> 5;
    // Latency takes the whole byte, so it shares its bits with the three GGA limits above.
    m_settings.Latency = limits;
    m_settings.AntennaHeight = 12.5;
    m_settings.StartSequence = std::string(input.Until('\n'));
    m_external.SetSourceName(0, CExternalDepth::kGeoSource);
    m_geographic.EnsureHistoryLength(50);
}

bool CFuzzNmeaHost::GetNavigationSettings(SNavigationSettings& settings)
{
    settings = m_settings;
    return true;
}

bool CFuzzNmeaHost::GetNavigationAnnotation(std::uint32_t& interval)
{
    interval = 2;
    return m_annotations;
}

void CFuzzNmeaHost::QueryHistory(std::uint64_t from, std::uint64_t to)
{
    // The +1 keeps the step above zero when from equals to, so the loop always advances. From 0 to
    // 80 gives step 11 and times 0, 11 and so on up to 88, which is nine pings, the last beyond
    // to.
    const std::uint64_t step = (to - from) / 8 + 1;
    for (std::uint64_t t = from; t <= to + step; t += step) {
        m_geographic.AddPing(t);
        double first = 0.0, second = 0.0;
        // The results are thrown away; the calls only drive the lookups over what the decoder
        // stored.
        m_geographic.GetHeadingAtTime(t);
        m_geographic.GetPositionAtTime(t, first, second);
    }
    std::string name;
    m_external.GetSourceDepth(0, name);
    m_external.GetCurrentDepth();
}
