// A scale of twelve greys for the echo levels, made from the red of the
// echogram background and of the echogram text: it starts near the
// background and steps by a seventh of the way to the text per level. Both
// the grey background scheme and the side-scan grey scale use it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace GreyScale {

inline constexpr int kLevelCount = 12;
using Levels = std::array<std::uint8_t, kLevelCount>;

// The grey of echo levels 1 to 12; nullopt for a background red of 1 to
// 200, which has no base grey ("Illegal background color").
std::optional<Levels> FromBackground(std::uint8_t backgroundRed, std::uint8_t textRed);

}  // namespace GreyScale
