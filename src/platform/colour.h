/*
 * Packs and unpacks the platform's colours, with red in the low byte, green in the next and blue
 * in the third; RGBColor always leaves the top byte zero.
 */
#pragma once

#include <cstdint>

namespace cirrel {

// A colour as the platform stores it: 0x00BBGGRR.
using ColourRef = std::uint32_t;

inline constexpr ColourRef kBlack = 0x000000;
inline constexpr ColourRef kWhite = 0xFFFFFF;

constexpr std::uint8_t RedOf(ColourRef c) {
  return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t GreenOf(ColourRef c) {
  return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t BlueOf(ColourRef c) {
  return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}
// RGBColor(0x12, 0x34, 0x56) gives 0x563412.
constexpr ColourRef RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<ColourRef>(r) | (static_cast<ColourRef>(g) << 8) |
         (static_cast<ColourRef>(b) << 16);
}

}  // namespace cirrel
