#pragma once

// The settings a rain is built from, as the saver reads them from the stored key: clamped to what
// the rain accepts, or the first-use settings when none are in force.

#include <array>
#include <cstdint>
#include <string>

#include "platform/stored/registry.h"
#include "settings/glyph_set.h"

namespace cirrel {

// A new value holds what the saver starts from before anything is read: 50 ms per step and
// nothing else (0, false, empty; no cell size yet).
struct RainSettings {
  bool first_use = false;           // no stored settings in force: these are the first-use ones
  std::int32_t sleep_time_ms = 50;  // from "Speed"
  std::int32_t tracers = 0;         // 0 to 5
  std::int32_t erasers = 0;         // 0 to 5
  std::int32_t density = 0;         // 0 to 9
  std::int32_t scrolling = 0;       // 0 to 9
  std::int32_t shocks = 0;          // 0 to 9
  std::int32_t custom_subtle = 0;   // 0 to 9
  std::int32_t custom_often = 0;    // 0 to 9
  std::int32_t cell_size = 0;       // a CellSizes entry in pixels; 0 while unread
  std::string custom_text;
  std::string font_name;
  bool font_bold = false;
  bool mirrored = false;
  bool font_flash = false;
  // "TextA1" to "TextA7": the digits, A to Z, a to z, the codes 1 to 31, 33 to 95 and 128 to 255,
  // and the custom characters.
  std::array<bool, 7> classes{};
  bool idle = false;
  // How many of the values after "FirstUse" were read, in the saver's order ("Speed" first,
  // "Idle" last): the reading ends at the first value it cannot read, and every value after it
  // keeps its starting value. All of them for the first-use settings.
  std::int32_t values_read = 0;
  // Read on their own, whatever else is stored: what is drawn for the grid's bytes, and the
  // brightest shade as stored in "RainColour" (0x00RRGGBB; 0 the greens).
  GlyphSet glyph_set = GlyphSet::kFont;
  std::uint32_t rain_colour = 0;

  friend bool operator==(const RainSettings&, const RainSettings&) = default;
};

// The settings the saver runs with while none are stored: the one copy of them.
RainSettings FirstUseRainSettings();

// The settings as the saver reads them, in one pass over the stored key. A key that is missing,
// or whose "FirstUse" is not 0 or cannot be read, gives the first-use settings (with the glyph
// set and colour as stored). Otherwise each value is read in turn and clamped; the first one that
// is missing or of another type ends the reading, and what was read before it stays.
RainSettings ReadRainSettings(RegistryFactory& registry);

// Whether the reading got as far as the value `name` ("Speed" to "Idle") and read it.
bool WasRead(const RainSettings& settings, const char* name);

}  // namespace cirrel
