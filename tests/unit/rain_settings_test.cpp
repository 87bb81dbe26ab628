// The saver's one reading of the stored settings, and the first-use settings it falls back to.

#include <gtest/gtest.h>

#include "memory_registry.h"
#include "settings/rain_settings.h"
#include "settings/schema.h"
#include "settings/setting_options.h"
#include "test_support.h"

namespace cirrel {

// Lets gtest print a RainSettings field by field, including each of the seven class flags, when a
// comparison fails.
void PrintTo(const RainSettings& s, std::ostream* out) {
  *out << "first_use " << s.first_use << " sleep " << s.sleep_time_ms << " tracers " << s.tracers
       << " erasers " << s.erasers << " density " << s.density << " scrolling " << s.scrolling
       << " shocks " << s.shocks << " subtle " << s.custom_subtle << " often " << s.custom_often
       << " cell " << s.cell_size << " text '" << s.custom_text << "' font '" << s.font_name
       << "' bold " << s.font_bold << " mirrored " << s.mirrored << " flash " << s.font_flash
       << " classes";
  for (bool c : s.classes)
    *out << ' ' << c;
  *out << " idle " << s.idle << " read " << s.values_read << " glyphs "
       << static_cast<int>(s.glyph_set) << " colour " << s.rain_colour;
}

namespace test::reading {

namespace {

using Change = std::function<void(RainSettings&)>;

// Takes the settings by value, so a base such as kStored is never changed.
RainSettings With(RainSettings s, const Change& change) {
  change(s);
  return s;
}

// The settings read from a settings file of these lines; no file at all for "<none>".
RainSettings ReadFrom(const std::string& text) {
  // A fresh directory on each call keeps one case's file from reaching the next.
  TempDir dir;
  if (text != "<none>") dir.Write("settings.reg", text);
  SettingsFileRegistry registry(dir.Path());
  return ReadRainSettings(registry);
}

// The first-use values as the dialog stores them, read with "FirstUse" 0.
const RainSettings kStored =
    With(FirstUseRainSettings(), [](RainSettings& s) { s.first_use = false; });

// The settings of a reading that stopped after `read` values: what was read is the stored base.
RainSettings StoppedAfter(
    int read, const Change& change = [](RainSettings&) {}) {
  // StoppedAfter(3) keeps kStored's sleep time, tracers and erasers and leaves density and every
  // later field as a default-built RainSettings has them.
  RainSettings s;
  const RainSettings& base = kStored;
  s.values_read = read;
  if (read > 0) s.sleep_time_ms = base.sleep_time_ms;
  if (read > 1) s.tracers = base.tracers;
  if (read > 2) s.erasers = base.erasers;
  if (read > 3) s.density = base.density;
  if (read > 4) s.scrolling = base.scrolling;
  if (read > 5) s.shocks = base.shocks;
  if (read > 6) s.custom_subtle = base.custom_subtle;
  if (read > 7) s.custom_often = base.custom_often;
  if (read > 8) s.cell_size = base.cell_size;
  if (read > 9) s.custom_text = base.custom_text;
  if (read > 10) s.font_name = base.font_name;
  if (read > 11) s.font_bold = base.font_bold;
  if (read > 12) s.mirrored = base.mirrored;
  if (read > 13) s.font_flash = base.font_flash;
  // The seven class flags are values 14 to 20 of the order, so read = 21 copies all of them and
  // leaves out only Idle.
  for (int i = 0; i < 7; ++i) {
    if (read > 14 + i)
      s.classes[static_cast<std::size_t>(i)] = base.classes[static_cast<std::size_t>(i)];
  }
  // The change runs last, so it can set values stored apart from the base, such as the tracers of
  // the FontMirror case.
  change(s);
  return s;
}

// One settings file and the settings that reading it should give.
struct ReadCase {
  const char* what;
  std::string text;
  RainSettings expect;
};

class ReadRainSettingsFrom : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadRainSettingsFrom, StoredKey) {
  EXPECT_EQ(ReadFrom(GetParam().text), GetParam().expect) << GetParam().what;
}

// Builds a file of every stored value, with the named ones replaced; "<absent>" leaves a value
// out, as the cases below rely on.
std::string Stored(const std::vector<std::pair<std::string, std::string>>& changes) {
  return SettingsText(StoredValues(changes));
}

const RainSettings kFirstUse = FirstUseRainSettings();
const RainSettings kKatakanaFirstUse = With(kFirstUse, [](RainSettings& s) {
  s.glyph_set = GlyphSet::kKatakana;
  s.rain_colour = 0xFF8000;
});

// Only a FirstUse dword of 0 lets the other values be read. A FirstUse of 1, a FirstUse stored as
// text or no FirstUse at all gives the first-use settings whatever else is stored, yet GlyphSet
// and RainColour are read even then. Numbers out of range are held in: Tracers 9 becomes 5, Shocks
// 12 becomes 9, and a Speed of -2 gives 300 ms. An empty CustomText and a missing FontName keep
// kStored's values. A value of the wrong type or size ends the reading just before it.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadRainSettingsFrom,
    testing::Values(
        ReadCase{"no file", "<none>", kFirstUse}, ReadCase{"no key", "REGEDIT4\r\n", kFirstUse},
        ReadCase{"FirstUse 1", Stored({{"FirstUse", "dword:00000001"}, {"Tracers", "dword:0"}}),
                 kFirstUse},
        ReadCase{"FirstUse as text", Stored({{"FirstUse", "\"0\""}}), kFirstUse},
        ReadCase{"FirstUse absent", Stored({{"FirstUse", "<absent>"}, {"CellSize", "dword:0"}}),
                 kFirstUse},
        ReadCase{"first use keeps the glyph set and colour",
                 Stored({{"FirstUse", "dword:00000001"},
                         {"GlyphSet", "dword:00000001"},
                         {"RainColour", "dword:00ff8000"}}),
                 kKatakanaFirstUse},
        ReadCase{"every value stored", Stored({}), kStored},
        ReadCase{"clamped and replaced",
                 Stored({{"Speed", "dword:fffffffe"},
                         {"Tracers", "dword:00000009"},
                         {"Shocks", "dword:0000000c"},
                         {"CustomSubtle", "dword:ffffffff"},
                         {"CustomOften", "dword:ffffffff"},
                         {"CellSize", "dword:fffffffc"},
                         {"CustomText", "\"\""},
                         {"FontName", "<absent>"}}),
                 With(kStored,
                      [](RainSettings& s) {
                        s.sleep_time_ms = 300;
                        s.tracers = 5;
                        s.shocks = 9;
                        s.custom_subtle = 9;
                        s.custom_often = 3;
                        s.cell_size = 8;
                      })},
        ReadCase{"a glyph set of another type stops nothing",
                 Stored({{"GlyphSet", "\"1\""}, {"RainColour", "dword:00000080"}}),
                 With(kStored, [](RainSettings& s) { s.rain_colour = 0x80; })},
        ReadCase{"FirstUse 0 alone stops at Speed", SettingsText({"\"FirstUse\"=dword:00000000"}),
                 StoppedAfter(0)},
        ReadCase{"Density too long for a dword", Stored({{"Density", "hex(4):01,00,00,00,00"}}),
                 StoppedAfter(3)},
        ReadCase{"CustomText stored as a number", Stored({{"CustomText", "dword:00000001"}}),
                 StoppedAfter(9)},
        ReadCase{"FontMirror stored as text",
                 Stored({{"FontMirror", "\"1\""}, {"Tracers", "dword:00000002"}}),
                 StoppedAfter(12, [](RainSettings& s) { s.tracers = 2; })},
        ReadCase{"Idle absent", Stored({{"Idle", "<absent>"}}), StoppedAfter(21)}));

// Each value of the saver's order, left out, ends the reading just before it.
TEST(ReadRainSettings, EachMissingValueStopsTheReadingThere) {
  // The 22 values in the order the reading takes them; values_read counts how many of these it got
  // through.
  const char* order[] = {"Speed",    "Tracers",      "Erasers",     "Density",   "Scrolling",
                         "Shocks",   "CustomSubtle", "CustomOften", "CellSize",  "CustomText",
                         "FontName", "FontBold",     "FontMirror",  "FontFlash", "TextA1",
                         "TextA2",   "TextA3",       "TextA4",      "TextA5",    "TextA6",
                         "TextA7",   "Idle"};
  for (int i = 0; i < 22; ++i) {
    // A text that is missing reads as the empty text: stored as a number, it stops the reading.
    const bool text = i == 9 || i == 10;
    const RainSettings read = ReadFrom(Stored({{order[i], text ? "dword:0" : "<absent>"}}));
    // Leaving out value i means exactly the i values before it were read, while FirstUse 0 still
    // holds.
    EXPECT_EQ(read.values_read, i) << order[i];
    EXPECT_FALSE(read.first_use) << order[i];
    EXPECT_FALSE(WasRead(read, order[i])) << order[i];
    if (i > 0) {
      EXPECT_TRUE(WasRead(read, order[i - 1])) << order[i];
    }
  }
  // The first-use settings count every value of the order as read, Idle included.
  EXPECT_TRUE(WasRead(kFirstUse, "Idle"));
  EXPECT_FALSE(WasRead(kFirstUse, "GlyphSet")) << "read on its own, not in the order";
}

TEST(ReadRainSettings, FirstUseValuesAreTheFirstUseSettingsStored) {
  MemoryRegistry registry;
  // Writes each first-use value straight into the key the reading opens, with no settings file in
  // between.
  auto& key = registry.hive.keys["Software\\Cirrel200"];
  for (const auto& item : FirstUseValues())
    key[item.name] = item.value;
  EXPECT_EQ(ReadRainSettings(registry), kStored);
  // The count pins the list, so a value added to it or dropped from it fails here.
  EXPECT_EQ(FirstUseValues().size(), 23u);
}

TEST(ReadRainSettings, StoredSettingsReadBackTheSame) {
  // Most fields move away from kStored, so a value stored or read back wrongly cannot match by
  // chance.
  RainSettings s = kStored;
  s.sleep_time_ms = 0;
  s.tracers = 1;
  s.erasers = 5;
  s.density = 9;
  s.scrolling = 2;
  s.shocks = 4;
  s.custom_subtle = 0;
  s.custom_often = 8;
  s.cell_size = 90;
  s.custom_text = "a b";
  s.font_name = "Arial";
  s.font_bold = false;
  s.mirrored = false;
  s.font_flash = false;
  s.classes = {false, true, false, true, false, true, true};
  s.idle = false;
  MemoryRegistry registry;
  auto& key = registry.hive.keys["Software\\Cirrel200"];
  for (const auto& item : StoredRainSettings(s))
    key[item.name] = item.value;
  EXPECT_EQ(ReadRainSettings(registry), s);
}

TEST(ReadRainSettings, SpeedAndCellSizeStoredAsTheirSteps) {
  // Speed steps 0 to 3 are sleep times of 300, 50, 10 and 0 ms; a time between steps still lands
  // on one, as 100 ms gives step 1 and -5 gives step 3.
  const std::pair<int, int> speeds[] = {{300, 0}, {50, 1}, {10, 2}, {0, 3}, {100, 1}, {-5, 3}};
  for (const auto& [sleep, speed] : speeds)
    EXPECT_EQ(SpeedForSleepTime(sleep), speed) << sleep;
  // Cell indexes run 0 to 7 (8 to 90 pixels). 20 pixels gives index 3, the 24-pixel step, and 0
  // and 200 give the two ends.
  const std::pair<int, int> cells[] = {{8, 0}, {24, 3}, {90, 7}, {0, 0}, {20, 3}, {200, 7}};
  for (const auto& [pixels, index] : cells)
    EXPECT_EQ(CellSizeIndexFor(pixels), index) << pixels;
}

}  // namespace

}  // namespace test::reading
}  // namespace cirrel
