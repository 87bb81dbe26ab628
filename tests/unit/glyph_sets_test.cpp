// Glyph sets and the rain's colour: what is drawn for the grid's bytes and in which shades, while
// the rain itself stays the same.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "engine_rig.h"
#include "saver/glyph_sets.h"
#include "saver/grid_dump.h"
#include "saver/rain_colours.h"
#include "startup/command_line.h"
#include "startup/headless.h"

namespace cirrel::test {

struct SetCase {
  const char* name;
  GlyphSet set;
  std::u32string characters;  // every character the set draws
};

namespace {

std::u32string KatakanaAndDigits() {
  std::u32string all = U"0123456789";
  for (char32_t c = 0xFF66; c <= 0xFF9D; ++c)
    all += c;
  return all;
}

const std::vector<SetCase>& Sets() {
  static const std::vector<SetCase> sets = {
      {"katakana", GlyphSet::kKatakana, KatakanaAndDigits()},
      {"binary", GlyphSet::kBinary, U"01"},
      {"hex", GlyphSet::kHex, U"0123456789ABCDEF"},
  };
  return sets;
}

// A cell's lit pixels, column by column: what was drawn there, whatever its shade.
using CellMask = std::vector<bool>;

CellMask MaskOf(const SaverRig& rig, int col, int row) {
  const int s = rig.form->FCellSize;
  CellMask mask;
  for (int x = col * s; x < col * s + s; ++x) {
    for (int y = row * s; y < row * s + s; ++y)
      mask.push_back(rig.Colour(x, y) != clBlack);
  }
  return mask;
}

bool IsBlank(const CellMask& mask) {
  return std::find(mask.begin(), mask.end(), true) == mask.end();
}

// The first-use settings as stored, with the changes.
SaverRig& WithStored(SaverRig& rig,
                     const std::vector<std::pair<std::string, std::string>>& changes) {
  rig.dir.Write("settings.reg", SettingsText(StoredValues(changes)));
  return rig;
}

// Each character of the set drawn alone in cell (0, 0), through the byte that maps to it.
std::map<char32_t, CellMask> GlyphsAlone(const SetCase& c) {
  SaverRig rig(240, 240);
  WithStored(rig, {{"GlyphSet", Dword(static_cast<std::int32_t>(c.set))}}).Start();
  std::map<char32_t, CellMask> alone;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t drawn = GlyphSetCharacter(c.set, static_cast<std::uint8_t>(byte));
    if (drawn == 0 || alone.count(drawn)) continue;
    rig.form->PaintCell(0, 0, static_cast<std::uint8_t>(byte), pkTrail);
    alone[drawn] = MaskOf(rig, 0, 0);
  }
  return alone;
}

std::string HeadlessOutput(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.end(), {"--ticks", "40", "--seed", "5", "--size", "480x320"});
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(HeadlessOptionsFor(ParseCommandLine(args)), dir, out, err, false), 0)
      << err.str();
  return out.str();
}

}  // namespace

class GlyphSets : public testing::TestWithParam<SetCase> {};

TEST_P(GlyphSets, EveryByteMapsIntoTheSetAndEveryCharacterOfItIsSomeBytes) {
  const SetCase& c = GetParam();
  std::set<char32_t> reached;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t drawn = GlyphSetCharacter(c.set, static_cast<std::uint8_t>(byte));
    if (byte == ' ') {
      EXPECT_EQ(drawn, 0u) << "the space is an empty cell in every set";
      continue;
    }
    EXPECT_NE(c.characters.find(drawn), std::u32string::npos) << byte;
    const bool digit_of_the_set =
        c.characters.find(static_cast<char32_t>(byte)) != std::u32string::npos;
    if (byte >= '0' && byte <= '9' && digit_of_the_set) {
      EXPECT_EQ(drawn, static_cast<char32_t>(byte)) << "digits stay digits";
    }
    reached.insert(drawn);
  }
  EXPECT_EQ(reached, std::set<char32_t>(c.characters.begin(), c.characters.end()));
}

// The set's glyphs are told apart (not one box for all), and a rain of a fixed seed shows only
// them: every lit cell of the frame is one of the set's glyphs as drawn alone.
TEST_P(GlyphSets, TheFrameShowsOnlyTheSetsGlyphs) {
  const SetCase& c = GetParam();
  const auto alone = GlyphsAlone(c);
  std::set<CellMask> set_glyphs;
  for (const auto& [character, mask] : alone) {
    EXPECT_FALSE(IsBlank(mask)) << std::hex << static_cast<unsigned>(character);
    set_glyphs.insert(mask);
  }
  EXPECT_EQ(set_glyphs.size(), c.characters.size()) << "each character has a glyph of its own";

  const auto frame_glyphs = [](std::int32_t stored_set) {
    SaverRig rig(480, 336, rmSaver, 7);
    WithStored(rig, {{"GlyphSet", Dword(stored_set)}, {"Shocks", Dword(5)}}).Start();
    for (int tick = 0; tick < 80; ++tick)
      rig.form->Timer1Timer();
    std::set<CellMask> seen;
    for (int row = 0; row <= rig.form->FRowMax - 1; ++row) {
      for (int col = 0; col <= rig.form->FColMax - 1; ++col) {
        const CellMask mask = MaskOf(rig, col, row);
        if (!IsBlank(mask)) seen.insert(mask);
      }
    }
    return seen;
  };
  const std::set<CellMask> seen = frame_glyphs(static_cast<std::int32_t>(c.set));
  EXPECT_GE(seen.size(), std::min<std::size_t>(set_glyphs.size(), 20));
  for (const CellMask& mask : seen)
    EXPECT_TRUE(set_glyphs.count(mask)) << "a cell shows a glyph outside the set";
  // The font's own glyphs of the same rain are not the set's.
  std::size_t outside = 0;
  for (const CellMask& mask : frame_glyphs(0))
    outside += set_glyphs.count(mask) == 0;
  EXPECT_GT(outside, 10u);
}

INSTANTIATE_TEST_SUITE_P(Sets, GlyphSets, testing::ValuesIn(Sets()),
                         [](const auto& info) { return std::string(info.param.name); });

// The grid, its bytes and every random draw are the same whatever is drawn and in which colour.
TEST(GlyphSetsAndColour, TheRainItselfStaysTheSame) {
  TempDir dir;
  const std::string dump = HeadlessOutput(dir.Path(), {"--dump-grid"});
  for (const char* set : {"katakana", "binary", "hex"}) {
    EXPECT_EQ(HeadlessOutput(dir.Path(), {"--dump-grid", "--glyphs", set, "--colour", "3366cc"}),
              dump)
        << set;
  }
}

// Each shade is the brightest's colour in the ratio of brightness between today's greens.
TEST(RainColour, AColourGivesBlackAndFourShadesInTheGreensRatios) {
  constexpr std::uint32_t kStored = 0x3399FF;  // 0x00RRGGBB
  const std::array<TColor, 4> greens = {kDimGreen, kTrailGreen, kFlashGreen, kBrightGreen};
  std::set<TColor> expected = {clBlack};
  for (const TColor green : greens) {
    const auto shade = [&](std::uint32_t component) {
      return static_cast<std::uint8_t>(std::lround(component * GreenOf(green) / 255.0));
    };
    expected.insert(RGBColor(shade(0x33), shade(0x99), shade(0xFF)));
  }
  ASSERT_EQ(expected.size(), 5u);

  EngineRig rig({{"RainColour", Dword(kStored)},
                 {"Speed", Dword(0)},
                 {"Tracers", Dword(5)},
                 {"Erasers", Dword(5)},
                 {"Scrolling", Dword(5)},
                 {"Shocks", Dword(9)}},
                480, 320, 3);
  std::set<TColor> seen;
  for (int tick = 0; tick < 60; ++tick) {
    rig.form->Timer1Timer();
    for (int y = 0; y < 320; ++y) {
      for (int x = 0; x < 480; ++x)
        seen.insert(rig.Colour(x, y));
    }
  }
  EXPECT_EQ(seen, expected);
}

struct StoredCase {
  const char* label;
  std::vector<std::string> lines;  // settings.reg lines in the key
  GlyphSet set;
  RainShades shades;
  std::int32_t tracers;  // a value read after both: the reading went on
};

class GlyphsAndColourStored : public testing::TestWithParam<StoredCase> {};

TEST_P(GlyphsAndColourStored, ReadOnTheirOwnWithTheDefaultWhenMissingOrWrong) {
  const StoredCase& c = GetParam();
  SaverRig rig;
  rig.dir.Write("settings.reg", SettingsText(c.lines));
  rig.form->FormCreate();
  EXPECT_EQ(rig.form->FGlyphSet, c.set);
  EXPECT_EQ(rig.form->FShades, c.shades);
  EXPECT_EQ(rig.form->FTracers, c.tracers);
}

const RainShades kGreens{};
const RainShades kRed = RainShadesFor(0xFF0000);

INSTANTIATE_TEST_SUITE_P(
    Values, GlyphsAndColourStored,
    testing::Values(
        StoredCase{"nothing", StoredValues({}), GlyphSet::kFont, kGreens, 4},
        StoredCase{"katakana_red",
                   StoredValues({{"GlyphSet", Dword(1)}, {"RainColour", Dword(0xFF0000)}}),
                   GlyphSet::kKatakana, kRed, 4},
        StoredCase{"hex_zero_colour",
                   StoredValues({{"GlyphSet", Dword(3)}, {"RainColour", Dword(0)}}), GlyphSet::kHex,
                   kGreens, 4},
        StoredCase{"unknown_number", StoredValues({{"GlyphSet", Dword(7)}}), GlyphSet::kFont,
                   kGreens, 4},
        StoredCase{"top_byte_ignored", StoredValues({{"RainColour", Dword(0x7FFF0000)}}),
                   GlyphSet::kFont, kRed, 4},
        StoredCase{"text_stops_nothing",
                   StoredValues({{"GlyphSet", "\"2\""},
                                 {"RainColour", "\"ff0000\""},
                                 {"Tracers", Dword(2)}}),
                   GlyphSet::kFont, kGreens, 2},
        StoredCase{"without_other_settings",
                   {"\"GlyphSet\"=dword:00000002", "\"RainColour\"=dword:00ff0000"},
                   GlyphSet::kBinary,
                   kRed,
                   4}),
    [](const auto& info) { return std::string(info.param.label); });

// A glyph that fits is drawn as TextOut draws it; a wider one is narrowed into the width, never
// cut: every row it has is still there.
TEST(GlyphOut, AGlyphWiderThanItsWidthIsNarrowedIntoItNotCut) {
  MemoryBackend backend;
  const auto drawn = [&](int fit_width, bool text) {
    MemoryBitmap bitmap(backend);
    bitmap.SetWidth(60);
    bitmap.SetHeight(60);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font.Name = "Courier New";
    canvas.Font.Size = 35;
    canvas.Font.Color = kBrightGreen;
    canvas.Brush.Style = TBrushStyle::bsClear;
    if (text) {
      canvas.TextOut(2, 0, "W");
    } else {
      canvas.GlyphOut(2, 0, U'W', fit_width);
    }
    std::set<int> columns, rows;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 60; ++x) {
        if (bitmap.Surface().Pixel(x, y) == clBlack) continue;
        columns.insert(x);
        rows.insert(y);
      }
    }
    return std::pair{columns, rows};
  };
  const auto text = drawn(0, true);
  ASSERT_GT(text.first.size(), 20u);
  EXPECT_EQ(drawn(58, false), text) << "a glyph that fits";
  const auto narrowed = drawn(12, false);
  ASSERT_FALSE(narrowed.first.empty());
  EXPECT_GE(*narrowed.first.begin(), 2);
  EXPECT_LT(*narrowed.first.rbegin(), 2 + 12);
  EXPECT_EQ(narrowed.second, text.second) << "the same rows, none cut";
}

}  // namespace cirrel::test
