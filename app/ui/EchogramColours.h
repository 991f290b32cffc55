// The twelve echogram colours (palette indices 160 to 171) of the colour
// set in force, written into the six palettes: the colours of a model
// family, or the grey background scheme made from each palette's echogram
// background and text. The first `threshold` colours then take the
// background, so that weak echoes vanish.
//
// It is the main frame's palettes too: the palette its commands select and
// the block its views read.
#pragma once

#include "app/ui/EchogramColourSet.h"
#include "app/ui/FramePalettes.h"

class CPaletteControl;

namespace app {

class CEchogramColours final : public IFramePalettes
{
public:
    explicit CEchogramColours(CPaletteControl& palettes) : m_palettes(palettes) {}
    // Selects the current palette again, so that the screen shows the change.
    void Apply(EchogramColourSet set, int threshold);

    // IFramePalettes
    int SelectPalette(int palette) override;
    LPARAM GetPaletteBlock(int palette) const override;
    void ApplyEchogramColours(EchogramColourSet set, int threshold) override { Apply(set, threshold); }

private:
    void ApplyGrey();

    CPaletteControl& m_palettes;
};

}  // namespace app
