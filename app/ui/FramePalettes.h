// The palettes as the main frame switches them: the palette its commands
// select, the block views read with WM_ES_BACKGROUNDCOLOR, and the echogram
// colours of the colour set in force.
#pragma once

#include "app/ui/EchogramColourSet.h"
#include "platform/WinTypes.h"

namespace app {

class IFramePalettes
{
public:
    virtual ~IFramePalettes() = default;
    // Selects the palette; the palette value its broadcast carries.
    virtual int SelectPalette(int palette) = 0;
    // What views take with WM_ES_BACKGROUNDCOLOR for the palette; 0: none.
    virtual LPARAM GetPaletteBlock(int palette) const = 0;
    // Writes the colour set into the palettes, with the first `threshold`
    // echogram colours given the background.
    virtual void ApplyEchogramColours(EchogramColourSet set, int threshold) = 0;
};

// No palette control: a palette is its own value, views get no block.
class CNoFramePalettes final : public IFramePalettes
{
public:
    int SelectPalette(int palette) override { return palette; }
    LPARAM GetPaletteBlock(int) const override { return 0; }
    void ApplyEchogramColours(EchogramColourSet, int) override {}
};

}  // namespace app
