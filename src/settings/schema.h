#pragma once

// The stored settings: one registry key of the current user, its value names, the cell-size table
// and the saver's reading rules.

#include <array>
#include <cstdint>

namespace cirrel {

inline constexpr const char* kSettingsKey = "Software\\Cirrel200";

// Value names, in the order the dialog writes them and the saver reads them.
namespace value {
inline constexpr const char* FirstUse = "FirstUse";
inline constexpr const char* Speed = "Speed";
inline constexpr const char* Tracers = "Tracers";
inline constexpr const char* Erasers = "Erasers";
inline constexpr const char* Density = "Density";
inline constexpr const char* Scrolling = "Scrolling";
inline constexpr const char* Shocks = "Shocks";
inline constexpr const char* CustomSubtle = "CustomSubtle";
inline constexpr const char* CustomOften = "CustomOften";
inline constexpr const char* CellSize = "CellSize";
inline constexpr const char* CustomText = "CustomText";
inline constexpr const char* FontName = "FontName";
inline constexpr const char* FontBold = "FontBold";
inline constexpr const char* FontMirror = "FontMirror";
inline constexpr const char* FontFlash = "FontFlash";
inline constexpr const char* TextA1 = "TextA1";
inline constexpr const char* TextA2 = "TextA2";
inline constexpr const char* TextA3 = "TextA3";
inline constexpr const char* TextA4 = "TextA4";
inline constexpr const char* TextA5 = "TextA5";
inline constexpr const char* TextA6 = "TextA6";
inline constexpr const char* TextA7 = "TextA7";
inline constexpr const char* Idle = "Idle";
// Read by the saver alone, before its windows are made: which monitors get a rain.
inline constexpr const char* Monitors = "Monitors";
// Read by the saver on their own, whatever else is stored; the dialog leaves them alone: what is
// drawn for the grid's bytes (0 the font's glyphs, 1 katakana, 2 binary, 3 hex) and the brightest
// shade of the rain (0x00RRGGBB; 0 the greens).
inline constexpr const char* GlyphSet = "GlyphSet";
inline constexpr const char* RainColour = "RainColour";
}  // namespace value

inline constexpr std::array<std::int32_t, 8> CellSizes = {8, 12, 16, 24, 36, 48, 72, 90};

// The cell size in force when the reading stops before "CellSize": the first-use size.
inline constexpr std::int32_t kCellSizeWhenUnread = 24;

inline constexpr const char* kDefaultCustomText = "CIRREL";
inline constexpr const char* kDefaultFontName = "Courier New";

// The saver's reading rules for each stored value.
constexpr std::int32_t ClampTo(std::int32_t v, std::int32_t low, std::int32_t high) {
  return v < low ? low : (v > high ? high : v);
}
constexpr std::int32_t SleepTimeForSpeed(std::int32_t speed) {
  constexpr std::array<std::int32_t, 4> kSleep = {300, 50, 10, 0};
  return kSleep[static_cast<std::size_t>(ClampTo(speed, 0, 3))];
}
constexpr std::int32_t SaverStreamLevel(std::int32_t v) { return ClampTo(v, 0, 5); }
constexpr std::int32_t SaverEffectLevel(std::int32_t v) { return ClampTo(v, 0, 9); }
constexpr std::int32_t SaverCustomSubtle(std::int32_t v) { return (v < 0 || v > 9) ? 9 : v; }
constexpr std::int32_t SaverCustomOften(std::int32_t v) { return v < 0 ? 3 : (v > 9 ? 9 : v); }
constexpr std::int32_t SaverCellSize(std::int32_t index) {
  return CellSizes[static_cast<std::size_t>(ClampTo(index, 0, 7))];
}

// The other way, to store what a reading gave: the first "Speed" whose step is no longer than
// `sleep_ms` (3 when none is), and the first "CellSize" whose cell is no smaller than `pixels` (7
// when none is).
constexpr std::int32_t SpeedForSleepTime(std::int32_t sleep_ms) {
  std::int32_t speed = 0;
  while (speed < 3 && SleepTimeForSpeed(speed) > sleep_ms)
    ++speed;
  return speed;
}
constexpr std::int32_t CellSizeIndexFor(std::int32_t pixels) {
  std::int32_t index = 0;
  while (index < 7 && SaverCellSize(index) < pixels)
    ++index;
  return index;
}

}  // namespace cirrel
