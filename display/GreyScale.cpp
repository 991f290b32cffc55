#include "display/GreyScale.h"

#include <algorithm>

namespace GreyScale {

std::optional<Levels> FromBackground(std::uint8_t backgroundRed, std::uint8_t textRed)
{
    if (backgroundRed >= 1 && backgroundRed <= 200)
        return std::nullopt;
    // Signed: a light background steps down towards dark text.
    const int step = (static_cast<int>(textRed) - static_cast<int>(backgroundRed)) / 7;
    const int base = backgroundRed == 0 ? 3 : 255;
    Levels levels{};
    // Limited to the grey range: wrapping would turn the strongest echoes
    // into the weakest.
    for (int k = 1; k <= kLevelCount; ++k)
        levels[static_cast<std::size_t>(k - 1)] = static_cast<std::uint8_t>(std::clamp(base + k * step, 0, 255));
    return levels;
}

}  // namespace GreyScale
