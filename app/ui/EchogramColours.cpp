/*
 * Writes the echogram colours into the palettes held by a CPaletteControl. Apply writes either the
 * twelve fixed colours or, for Grey, grey levels computed per palette. It then overwrites the
 * first threshold echo entries with the current palette's background and reselects the current
 * palette so the change shows. ApplyGrey derives each palette's greys from the red channels of its
 * background and text entries. SelectPalette and GetPaletteBlock pass straight through to the
 * control.
 */
#include "app/ui/EchogramColours.h"

#include "display/GreyScale.h"
#include "display/PaletteControl.h"
#include "platform/MessageBox.h"

#include <array>
#include <cstdint>

namespace app {

namespace {

// The grey background scheme writes its greys into the raw entries 150..161.
constexpr int kGreyFirstEntry = 150;

// One palette entry: the name it is stored under and its colour.
struct EchogramColour
{
    const char* name;
    std::uint32_t rgb;  // 0xRRGGBB
};

// The echogram colours of the palette table. The models' two families draw
// with the same twelve: the colour tables give no other set.
constexpr std::array<EchogramColour, 12> kEchogramColours{{
    {"ECHOGRAM L GREY", 0x9C8AA8},
    {"ECHOGRAM D GREY", 0x4E4848},
    {"ECHOGRAM L BLUE", 0x006CFF},
    {"ECHOGRAM D BLUE", 0x240CAE},
    {"ECHOGRAM L GREEN", 0x2AD27E},
    {"ECHOGRAM D GREEN", 0x068460},
    {"ECHOGRAM YELLOW", 0xFFFF2A},
    {"ECHOGRAM ORANGE", 0xFC7830},
    {"ECHOGRAM MAGENTA", 0xFC5AA8},
    {"ECHOGRAM L RED", 0xFF1836},
    {"ECHOGRAM D RED", 0xB43C30},
    {"ECHOGRAM BROWN", 0x962A3C},
}};

// Splits 0xRRGGBB into bytes, each cast keeping the low eight bits. For example, 0x006CFF gives R
// 0x00, G 0x6C and B 0xFF.
constexpr COLORREF FromRgb(std::uint32_t rgb)
{
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

}  // namespace

void CEchogramColours::Apply(EchogramColourSet set, int threshold)
{
    // QY and TQ both take the same table; only Grey is handled differently.
    if (set == EchogramColourSet::Grey) {
        ApplyGrey();
    } else {
        // Entry k goes to echo index kFirstEchoIndex + k in every palette, under its table name.
        for (std::size_t k = 0; k < kEchogramColours.size(); ++k)
            m_palettes.SetEntryAllPalettes(PALETTEINDEX(CPaletteControl::kFirstEchoIndex + static_cast<unsigned>(k)),
                                           FromRgb(kEchogramColours[k].rgb), kEchogramColours[k].name);
    }
    // The background is read from the current palette only, then copied into all palettes.
    const int current = m_palettes.GetCurrentPalette();
    COLORREF background = 0;
    // Thresholds outside 1..11 hide nothing, and at most eleven entries are hidden, so the last
    // echo colour always keeps its own value. For example, threshold 3 sets echo entries 0 to 2 to
    // the background. If the background cannot be read, nothing is hidden.
    if (threshold >= 1 && threshold <= 11 &&
        m_palettes.GetEntryColour(current, PALETTEINDEX(CPaletteControl::kBackgroundIndex), &background))
        for (int k = 0; k < threshold; ++k)
            m_palettes.SetEntryAllPalettes(PALETTEINDEX(CPaletteControl::kFirstEchoIndex + static_cast<unsigned>(k)),
                                           background, std::string());
    // A negative current palette is not reselected.
    if (current >= 0)
        m_palettes.SelectPalette(current);
}

// Returns what the control reports as current after the select, not the argument passed in.
int CEchogramColours::SelectPalette(int palette)
{
    m_palettes.SelectPalette(palette);
    return m_palettes.GetCurrentPalette();
}

LPARAM CEchogramColours::GetPaletteBlock(int palette) const
{
    // The control's logical palette pointer travels as the LPARAM that views receive.
    return reinterpret_cast<LPARAM>(m_palettes.GetLogPalette(palette));
}

void CEchogramColours::ApplyGrey()
{
    bool illegal = false;
    // A palette whose background or text entry cannot be read is skipped without any message.
    for (int p = 0; p < CPaletteControl::kPaletteCount; ++p) {
        COLORREF background = 0;
        COLORREF text = 0;
        if (!m_palettes.GetEntryColour(p, PALETTEINDEX(CPaletteControl::kBackgroundIndex), &background) ||
            !m_palettes.GetEntryColour(p, PALETTEINDEX(CPaletteControl::kTextIndex), &text))
            continue;
        const auto levels = GreyScale::FromBackground(GetRValue(background), GetRValue(text));
        // An empty result means the background and text give no usable grey scale.
        if (!levels) {
            illegal = true;  // this palette keeps its greys
            continue;
        }
        for (int k = 0; k < GreyScale::kLevelCount; ++k) {
            const BYTE level = (*levels)[static_cast<std::size_t>(k)];
            // These are raw entries kGreyFirstEntry + k, written without PALETTEINDEX, and only in
            // palette p.
            m_palettes.SetEntry(p, static_cast<COLORREF>(kGreyFirstEntry + k), std::string(), RGB(level, level, level));
        }
    }
    // Only one box is shown, however many palettes were illegal.
    if (illegal)
        ::MessageBox(0, "Illegal background color", "", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace app
