/*
 * Reads the rain's settings from the stored key in one pass. The glyph set and colour are read
 * first, each with its own fallback. FirstUse then decides between the first-use settings and the
 * stored ones. Stored values are read in kReadingOrder, clamped, and counted in values_read until
 * a read fails. WasRead checks that count against the same order to tell which values came from
 * storage.
 */
#include "settings/rain_settings.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "settings/schema.h"

namespace cirrel {

namespace {

// The values after "FirstUse", in the order the saver reads them.
constexpr const char* kReadingOrder[] = {
    value::Speed,    value::Tracers,      value::Erasers,     value::Density,   value::Scrolling,
    value::Shocks,   value::CustomSubtle, value::CustomOften, value::CellSize,  value::CustomText,
    value::FontName, value::FontBold,     value::FontMirror,  value::FontFlash, value::TextA1,
    value::TextA2,   value::TextA3,       value::TextA4,      value::TextA5,    value::TextA6,
    value::TextA7,   value::Idle};

// In the order of RainSettings::classes: entry i fills classes[i].
constexpr const char* kClassValues[] = {value::TextA1, value::TextA2, value::TextA3, value::TextA4,
                                        value::TextA5, value::TextA6, value::TextA7};

// Each on its own: a value missing or of another type is the default, and stops nothing.
void ReadGlyphsAndColour(Registry& reg, RainSettings& settings) {
  // Only RegistryError is caught, and it gives 0: the font's glyphs and the greens.
  const auto dword = [&reg](const char* name) -> std::int32_t {
    try {
      return reg.ReadInteger(name);
    } catch (const RegistryError&) {
      return 0;
    }
  };
  settings.glyph_set = GlyphSetFromStored(dword(value::GlyphSet));
  settings.rain_colour = static_cast<std::uint32_t>(dword(value::RainColour));
}

// "FirstUse", then the other values in turn until one cannot be read.
void ReadInForce(Registry& reg, RainSettings& s) {
  // values_read rises only after a read returns, so it counts the values actually read, however
  // they are then clamped.
  const auto integer = [&](const char* name) {
    const std::int32_t stored = reg.ReadInteger(name);
    ++s.values_read;
    return stored;
  };
  const auto flag = [&](const char* name) { return integer(name) != 0; };
  const auto text = [&](const char* name, const char* when_empty) {
    std::string stored = reg.ReadString(name);
    ++s.values_read;
    // An empty string still counts as read, and takes the default text.
    return stored.empty() ? std::string(when_empty) : stored;
  };
  try {
    // If FirstUse cannot be read, first_use keeps the true that ReadRainSettings set, and nothing
    // else is read.
    s.first_use = reg.ReadBool(value::FirstUse);
    if (s.first_use) return;
    s.sleep_time_ms = SleepTimeForSpeed(integer(value::Speed));
    s.tracers = SaverStreamLevel(integer(value::Tracers));
    s.erasers = SaverStreamLevel(integer(value::Erasers));
    s.density = SaverEffectLevel(integer(value::Density));
    s.scrolling = SaverEffectLevel(integer(value::Scrolling));
    s.shocks = SaverEffectLevel(integer(value::Shocks));
    s.custom_subtle = SaverCustomSubtle(integer(value::CustomSubtle));
    s.custom_often = SaverCustomOften(integer(value::CustomOften));
    s.cell_size = SaverCellSize(integer(value::CellSize));
    s.custom_text = text(value::CustomText, kDefaultCustomText);
    s.font_name = text(value::FontName, kDefaultFontName);
    s.font_bold = flag(value::FontBold);
    s.mirrored = flag(value::FontMirror);
    s.font_flash = flag(value::FontFlash);
    for (std::size_t i = 0; i < s.classes.size(); ++i)
      s.classes[i] = flag(kClassValues[i]);
    s.idle = flag(value::Idle);
  } catch (...) {
    // The first bad value ends the reading; what was read before it stays in force.
  }
}

}  // namespace

RainSettings FirstUseRainSettings() {
  RainSettings s;
  s.first_use = true;
  s.sleep_time_ms = SleepTimeForSpeed(1);
  s.tracers = 4;
  s.erasers = 3;
  s.density = 7;
  s.scrolling = 5;
  s.shocks = 0;
  s.custom_subtle = 9;
  s.custom_often = 3;
  s.cell_size = CellSizes[3];
  s.custom_text = kDefaultCustomText;
  s.font_name = kDefaultFontName;
  s.font_bold = true;
  s.mirrored = true;
  s.font_flash = true;
  s.classes = {true, true, true, false, true, true, false};
  s.idle = true;
  // All 22 names count as read, so WasRead is true for each of them.
  s.values_read = static_cast<std::int32_t>(std::size(kReadingOrder));
  return s;
}

RainSettings ReadRainSettings(RegistryFactory& registry) {
  RainSettings read;
  // Starts as first use, so a missing key or an unreadable FirstUse leads to the first-use
  // settings below.
  read.first_use = true;
  {
    const auto reg = registry.Create();
    if (reg->OpenKey(kSettingsKey, false)) {
      ReadGlyphsAndColour(*reg, read);
      ReadInForce(*reg, read);
    }
  }
  // A reading that stopped early keeps RainSettings' starting values from the failed value on,
  // e.g. a cell_size of 0 when it stopped before CellSize.
  if (!read.first_use) return read;
  RainSettings first_use = FirstUseRainSettings();
  first_use.glyph_set = read.glyph_set;
  first_use.rain_colour = read.rain_colour;
  return first_use;
}

bool WasRead(const RainSettings& settings, const char* name) {
  const auto* found = std::find_if(std::begin(kReadingOrder), std::end(kReadingOrder),
                                   [name](const char* v) { return std::string_view(v) == name; });
  // A name outside the list gives 22, which values_read never exceeds, so the result is false;
  // e.g. "Density" is index 3 and needs values_read of at least 4.
  return found - std::begin(kReadingOrder) < settings.values_read;
}

}  // namespace cirrel
