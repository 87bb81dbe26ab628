// Glyph sets and the rain's colour: what is drawn for the grid's bytes and in which shades, while
// the rain itself stays the same.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "engine_rig.h"
#include "platform/display_scale.h"
#include "saver/glyph_sets.h"
#include "saver/grid_dump.h"
#include "saver/rain_colours.h"
#include "settings/schema.h"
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
  const int s = rig.form->rain().CellSize();
  CellMask mask;
  for (int x = col * s; x < col * s + s; ++x) {
    for (int y = row * s; y < row * s + s; ++y)
      mask.push_back(rig.Colour(x, y) != kBlack);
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
    rig.form->rain().PaintCell(0, 0, static_cast<std::uint8_t>(byte), PaintKind::kTrail);
    alone[drawn] = MaskOf(rig, 0, 0);
  }
  return alone;
}

std::string HeadlessOutput(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.end(), {"--ticks", "40", "--seed", "5", "--size", "480x320"});
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(InFolder(ParseCommandLine(args), dir), out, err, false), 0) << err.str();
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
    SaverRig rig(480, 336, RunMode::kSaver, 7);
    WithStored(rig, {{"GlyphSet", Dword(stored_set)}, {"Shocks", Dword(5)}}).Start();
    for (int tick = 0; tick < 80; ++tick)
      rig.form->Tick();
    std::set<CellMask> seen;
    for (int row = 0; row <= rig.form->rain().State().row_max - 1; ++row) {
      for (int col = 0; col <= rig.form->rain().State().col_max - 1; ++col) {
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

struct ShadesCase {
  const char* label;
  std::uint32_t stored;             // 0x00RRGGBB
  std::array<ColourRef, 4> shades;  // dim, trail, flash, bright as RGB triples
};

class RainColours : public testing::TestWithParam<ShadesCase> {};

// The two dim shades are the colour darkened in the greens' ratios; the two bright ones carry
// the white the greens' bright shades carry (85 and 136 of 255), so heads glow in any colour.
TEST_P(RainColours, DimShadesDarkenAndBrightShadesCarryTheGreensWhite) {
  const ShadesCase& c = GetParam();
  const RainShades shades = RainShadesFor(c.stored);
  EXPECT_EQ(shades.dim, c.shades[0]) << std::hex << shades.dim;
  EXPECT_EQ(shades.trail, c.shades[1]) << std::hex << shades.trail;
  EXPECT_EQ(shades.flash, c.shades[2]) << std::hex << shades.flash;
  EXPECT_EQ(shades.bright, c.shades[3]) << std::hex << shades.bright;
  const auto with_black = shades.WithBlack();
  EXPECT_EQ(std::set<ColourRef>(with_black.begin(), with_black.end()).size(), 5u)
      << "black and four shades, each distinct";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RainColours,
    testing::Values(ShadesCase{"green_is_the_greens",
                               0x00FF00,
                               {kDimGreen, kTrailGreen, kFlashGreen, kBrightGreen}},
                    ShadesCase{"red",
                               0xFF0000,
                               {RGBColor(68, 0, 0), RGBColor(136, 0, 0), RGBColor(187, 85, 85),
                                RGBColor(255, 136, 136)}},
                    ShadesCase{"blue",
                               0x0000FF,
                               {RGBColor(0, 0, 68), RGBColor(0, 0, 136), RGBColor(85, 85, 187),
                                RGBColor(136, 136, 255)}},
                    ShadesCase{"amber",
                               0xFF8800,
                               {RGBColor(68, 36, 0), RGBColor(136, 73, 0), RGBColor(187, 139, 85),
                                RGBColor(255, 199, 136)}},
                    ShadesCase{"white",
                               0xFFFFFF,
                               {RGBColor(68, 68, 68), RGBColor(136, 136, 136),
                                RGBColor(187, 187, 187), RGBColor(255, 255, 255)}},
                    ShadesCase{"dark_teal",
                               0x006666,
                               {RGBColor(0, 27, 27), RGBColor(0, 54, 54), RGBColor(85, 126, 126),
                                RGBColor(136, 184, 184)}}),
    [](const auto& info) { return std::string(info.param.label); });

// A rain in a colour shows black and exactly the four shades of that colour.
TEST(RainColour, AColourGivesBlackAndItsFourShadesInTheFrames) {
  constexpr std::uint32_t kStored = 0x3399FF;  // 0x00RRGGBB
  const RainShades shades = RainShadesFor(kStored);
  const std::set<ColourRef> expected = {kBlack, shades.dim, shades.trail, shades.flash,
                                        shades.bright};
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(shades.dim, RGBColor(14, 41, 68));
  ASSERT_EQ(shades.bright, RGBColor(160, 207, 255));

  EngineRig rig({{"RainColour", Dword(kStored)},
                 {"Speed", Dword(0)},
                 {"Tracers", Dword(5)},
                 {"Erasers", Dword(5)},
                 {"Scrolling", Dword(5)},
                 {"Shocks", Dword(9)}},
                480, 320, 3);
  std::set<ColourRef> seen;
  for (int tick = 0; tick < 60; ++tick) {
    rig.form->Tick();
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
  rig.form->Create();
  EXPECT_EQ(rig.form->rain().ShownGlyphSet(), c.set);
  EXPECT_EQ(rig.form->rain().Shades(), c.shades);
  EXPECT_EQ(rig.form->rain().Settings().tracers, c.tracers);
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

// The lit pixels of a surface: where they reach and how many there are.
struct Ink {
  int left = std::numeric_limits<int>::max();
  int top = std::numeric_limits<int>::max();
  int right = -1;  // the last lit column
  int bottom = -1;
  std::size_t pixels = 0;

  bool Inside(const Rect& box) const {
    return pixels == 0 ||
           (left >= box.Left && top >= box.Top && right < box.Right && bottom < box.Bottom);
  }
};

Ink InkOf(const MemoryCanvas& surface, const Rect& area) {
  Ink ink;
  for (int y = area.Top; y < area.Bottom; ++y) {
    for (int x = area.Left; x < area.Right; ++x) {
      if (surface.Pixel(x, y) == kBlack) continue;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x);
      ink.bottom = std::max(ink.bottom, y);
      ++ink.pixels;
    }
  }
  return ink;
}

// A rain of the set at a cell size (its index) and display scale, bold or not.
std::unique_ptr<SaverRig> SetRain(GlyphSet set, int size_index, double scale, bool bold) {
  auto rig = std::make_unique<SaverRig>(400, 400, RunMode::kSaver, 1, scale);
  rig->dir.Write("settings.reg",
                 SettingsText(StoredValues({{"GlyphSet", Dword(static_cast<std::int32_t>(set))},
                                            {"CellSize", Dword(size_index)},
                                            {"FontBold", Dword(bold ? 1 : 0)}})));
  rig->Start();
  return rig;
}

// Each glyph of every set is drawn with room all round it, in the box the rain fits the set into,
// with the rain's font: its ink stays inside the box, the box inside the cell, and the set as a
// whole is as large as the box lets it be, across or down.
TEST(SetGlyphsFit, EveryGlyphOfEverySetIsWholeInsideItsCellAtEveryCellSizeAndScale) {
  for (const SetCase& c : Sets()) {
    for (const double scale : {1.0, 1.5, 2.0}) {
      for (int size_index = 0; size_index < 8; ++size_index) {
        for (const bool bold : {false, true}) {
          const auto rig = SetRain(c.set, size_index, scale, bold);
          SaverWindow& form = *rig->form;
          const int s = form.rain().CellSize();
          const Rect box = form.rain().GlyphBox();
          const std::string label = std::string(c.name) + " cell " + std::to_string(s) +
                                    (bold ? " bold" : "") + " at scale " + std::to_string(scale);
          ASSERT_EQ(s, ScaledCellEdge(CellSizes[static_cast<std::size_t>(size_index)], scale));
          ASSERT_TRUE(box.Left >= 0 && box.Top >= 0 && box.Right <= s && box.Bottom < s)
              << label << ": the box leaves a gap below it";

          MemoryBitmap roomy(rig->backend);
          roomy.SetWidth(3 * s);
          roomy.SetHeight(3 * s);
          PaintCanvas& canvas = roomy.Canvas();
          canvas.Font = form.rain().GlyphBitmap()->Canvas().Font;
          canvas.Font.Color = kBrightGreen;
          const Rect at{s + box.Left, s + box.Top, s + box.Right, s + box.Bottom};
          Ink all;
          for (const char32_t code : c.characters) {
            canvas.Brush.Style = BrushStyle::kSolid;
            canvas.Brush.Color = kBlack;
            canvas.FillRect(Rect{0, 0, 3 * s, 3 * s});
            canvas.Brush.Style = BrushStyle::kClear;
            canvas.GlyphOut(at, code, GlyphSetCharacters(c.set));
            const Ink ink = InkOf(roomy.Surface(), Rect{0, 0, 3 * s, 3 * s});
            ASSERT_GT(ink.pixels, 0u) << label << " U+" << std::hex << unsigned(code);
            ASSERT_TRUE(ink.Inside(at))
                << label << " U+" << std::hex << unsigned(code) << ": ink " << std::dec
                << ink.left - s << "," << ink.top - s << " to " << ink.right - s << ","
                << ink.bottom - s << " outside the box";
            all.left = std::min(all.left, ink.left);
            all.top = std::min(all.top, ink.top);
            all.right = std::max(all.right, ink.right);
            all.bottom = std::max(all.bottom, ink.bottom);
          }
          const int across = all.right - all.left + 1;
          const int down = all.bottom - all.top + 1;
          const int box_width = box.Right - box.Left;
          const int box_height = box.Bottom - box.Top;
          // A pixel smaller than the box lets it be is the most hinting should cost.
          EXPECT_TRUE(across >= box_width - 1 - box_width / 10 ||
                      down >= box_height - 1 - box_height / 10)
              << label << ": the set fills " << across << "x" << down << " of " << box_width << "x"
              << box_height;
        }
      }
    }
  }
}

// The rain paints each glyph of a set as it is drawn alone with room round it: nothing is cut.
TEST(SetGlyphsFit, TheRainPaintsEachGlyphWholeInItsBox) {
  for (const SetCase& c : Sets()) {
    for (const int size_index : {3, 7}) {
      const auto rig = SetRain(c.set, size_index, 1.0, true);
      SaverWindow& form = *rig->form;
      const int s = form.rain().CellSize();
      MemoryBitmap roomy(rig->backend);
      roomy.SetWidth(3 * s);
      roomy.SetHeight(3 * s);
      for (int byte = 33; byte < 256; ++byte) {
        const char32_t code = GlyphSetCharacter(c.set, static_cast<std::uint8_t>(byte));
        form.rain().PaintCell(0, 0, static_cast<std::uint8_t>(byte), PaintKind::kTrail);
        PaintCanvas& canvas = roomy.Canvas();
        canvas.Brush.Style = BrushStyle::kSolid;
        canvas.Brush.Color = kBlack;
        canvas.FillRect(Rect{0, 0, 3 * s, 3 * s});
        canvas.Font = form.rain().GlyphBitmap()->Canvas().Font;
        canvas.Font.Color = form.rain().Shades().trail;
        canvas.Brush.Style = BrushStyle::kClear;
        const Rect box = form.rain().GlyphBox();
        canvas.GlyphOut(Rect{s + box.Left, s + box.Top, s + box.Right, s + box.Bottom}, code,
                        GlyphSetCharacters(c.set));
        // The rain mirrors its cells by default.
        const bool mirrored = form.rain().Flipped();
        std::size_t differ = 0;
        for (int y = 0; y < s; ++y) {
          for (int x = 0; x < s; ++x) {
            const int from = mirrored ? s - 1 - x : x;
            differ += rig->Colour(x, y) != roomy.Surface().Pixel(s + from, s + y);
          }
        }
        EXPECT_EQ(differ, 0u) << c.name << " cell " << s << " byte " << byte;
        EXPECT_EQ(InkOf(roomy.Surface(), Rect{0, 0, 3 * s, 3 * s}).pixels,
                  InkOf(roomy.Surface(), Rect{s, s, 2 * s, 2 * s}).pixels);
      }
    }
  }
}

// Bold katakana are heavier: the fallback face has no bold design of its own, so it is
// emboldened, at the small cell and the large one.
TEST(SetGlyphsFit, BoldKatakanaHaveMoreInk) {
  for (const int size_index : {3, 7}) {
    std::array<std::size_t, 2> ink{};
    for (const bool bold : {false, true}) {
      const auto rig = SetRain(GlyphSet::kKatakana, size_index, 1.0, bold);
      const int s = rig->form->rain().CellSize();
      for (int k = 0; k < 56; ++k) {
        // A byte of each katakana: the set steps through them by a stride of 23.
        for (int byte = 'A'; byte < 256; ++byte) {
          if (GlyphSetCharacter(GlyphSet::kKatakana, static_cast<std::uint8_t>(byte)) !=
              static_cast<char32_t>(0xFF66 + k)) {
            continue;
          }
          rig->form->rain().PaintCell(0, 0, static_cast<std::uint8_t>(byte), PaintKind::kTrail);
          ink[bold] += InkOf(rig->host.Surface(), Rect{0, 0, s, s}).pixels;
          break;
        }
      }
    }
    EXPECT_GT(ink[1] * 100, ink[0] * 115)
        << "cell index " << size_index << ": " << ink[0] << " pixels plain, " << ink[1] << " bold";
  }
}

}  // namespace cirrel::test
