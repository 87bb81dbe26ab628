// Drawing one cell: colours, the glyph's place in the cell, mirroring, the grid, clipping.

#include <gtest/gtest.h>

#include <set>

#include "test_support.h"

namespace cirrel::test {

namespace {

// Rig for painting single cells on a 1024 by 768 canvas unless told otherwise. The CellSize and
// FontMirror settings are written to settings.reg before form->Create(), so they are already in
// place when the form is created. FontMirror is stored as 0, so a test gets mirroring only by
// calling SetFlipped itself.
struct PainterRig : SaverRig {
  // cell_index is passed through unchanged as the stored CellSize value. The default index, with a
  // width of 1024, gives 24-pixel cells in the tests below, such as column 42 starting at x =
  // 1008.
  explicit PainterRig(const char* cell_index = "dword:00000003", int width = 1024)
      : SaverRig(width, 768) {
    dir.Write(
        "settings.reg",
        SettingsText(StoredValues({{"CellSize", cell_index}, {"FontMirror", "dword:00000000"}})));
    form->Create();
  }
  // Collects every distinct colour in the s by s pixel square of cell (col, row), where s comes
  // from the painter's CellSize. With s = 24, cell (5, 6) covers x 120..143 and y 144..167.
  std::set<ColourRef> CellColours(int col, int row) const {
    std::set<ColourRef> colours;
    const int s = form->rain().CellSize();
    for (int y = row * s; y < row * s + s; ++y) {
      for (int x = col * s; x < col * s + s; ++x)
        colours.insert(Colour(x, y));
    }
    return colours;
  }
};

}  // namespace

// One painted case: the paint kind, the flash state set before painting, the one colour expected
// beside black, and whether PaintCell writes the glyph into the grid.
struct KindCase {
  PaintKind kind;
  bool flash;
  ColourRef colour;
  bool stores;
};

class PaintKinds : public testing::TestWithParam<KindCase> {};

// Grid cell [5][6] is set to 'Z' first, so the test can tell whether painting 'W' stored it. The
// cell must hold exactly black and the kind's colour; any other shade fails the set comparison.
TEST_P(PaintKinds, ColourAndGridWrite) {
  const KindCase& c = GetParam();
  PainterRig rig;
  rig.Edit([&](RainState& state) {
    state.flash_on = c.flash;
    state.glyphs[5][6] = 'Z';
  });
  rig.form->rain().PaintCell(5, 6, 'W', c.kind);
  EXPECT_EQ(rig.CellColours(5, 6), (std::set<ColourRef>{kBlack, c.colour}));
  EXPECT_EQ(rig.form->rain().State().glyphs[5][6], c.stores ? 'W' : 'Z');
  // Column 4 is the left neighbour; it is checked to be all black.
  EXPECT_EQ(rig.CellColours(4, 6), std::set<ColourRef>{kBlack}) << "neighbours untouched";
}

// kHead is listed twice because its colour depends on flash_on. The kShock rows expect the same
// colour with flash on and off, and none of the shock kinds store the glyph.
INSTANTIATE_TEST_SUITE_P(Kinds, PaintKinds,
                         testing::Values(KindCase{PaintKind::kDim, false, 0x004400, true},
                                         KindCase{PaintKind::kTrail, false, 0x008800, true},
                                         KindCase{PaintKind::kHead, false, 0x88FF88, true},
                                         KindCase{PaintKind::kHead, true, 0x55BB55, true},
                                         KindCase{PaintKind::kShock, false, 0x88FF88, false},
                                         KindCase{PaintKind::kShock, true, 0x88FF88, false},
                                         KindCase{PaintKind::kShockErase, false, 0x008800, false}));

// kBlank clears a painted cell to black but still stores its glyph. kShockErase given 32, a space,
// also leaves black and keeps the glyph painted before it.
TEST(PaintCell, BlankAndSpaceLeaveABlackCell) {
  PainterRig rig;
  rig.form->rain().PaintCell(2, 2, 'W', PaintKind::kHead);
  // This makes sure the head paint lit the cell first, so the later all-black result shows a clear
  // and not a cell that was never drawn.
  ASSERT_EQ(rig.CellColours(2, 2).size(), 2u);
  rig.form->rain().PaintCell(2, 2, 'M', PaintKind::kBlank);
  EXPECT_EQ(rig.CellColours(2, 2), std::set<ColourRef>{kBlack});
  EXPECT_EQ(rig.form->rain().State().glyphs[2][2], 'M')
      << "a blank still stores the glyph it is given";
  rig.form->rain().PaintCell(3, 2, 'W', PaintKind::kTrail);
  rig.form->rain().PaintCell(3, 2, 32, PaintKind::kShockErase);
  EXPECT_EQ(rig.CellColours(3, 2), std::set<ColourRef>{kBlack});
  EXPECT_EQ(rig.form->rain().State().glyphs[3][2], 'W');
}

// The glyph lands where the font's mask puts it, drawn from y = -(font size div 4) - 1 and cut at
// the cell's edges.
class GlyphPlacement : public testing::TestWithParam<std::pair<const char*, int>> {};

// For each glyph, every pixel of cell (1, 1) must be trail green exactly where the font's mask has
// a bit set, after shifting by the mask's left and top and by the vertical offset. For example,
// with offset -6 and mask.top 3, pixel row y reads mask row y + 3.
TEST_P(GlyphPlacement, MatchesTheMaskAtTheOffset) {
  PainterRig rig(GetParam().first);
  const int offset = GetParam().second;
  auto& f = rig.form->rain();
  const int s = f.CellSize();
  // The three glyphs are an upper-case letter, a letter with a descender, and a byte above 127.
  for (const std::uint8_t glyph : {std::uint8_t{'W'}, std::uint8_t{'g'}, std::uint8_t{0xC9}}) {
    f.PaintCell(1, 1, glyph, PaintKind::kTrail);
    // The mask is looked up in the fake backend's glyph store with the same font name and the
    // FontSize the painter reports.
    const GlyphMask& mask = rig.backend.glyphs.Glyph("Courier New", true, f.FontSize(), glyph);
    int lit = 0;
    for (int y = 0; y < s; ++y) {
      for (int x = 0; x < s; ++x) {
        const int mx = x - mask.left;
        const int my = y - offset - mask.top;
        // The bounds are checked before indexing the mask, so pixels left of the mask, above it,
        // or beyond its width or height are expected black. This is the clip at the cell's edges.
        const bool on = mx >= 0 && my >= 0 && mx < mask.width && my < mask.height &&
                        mask.bits[static_cast<std::size_t>(my * mask.width + mx)];
        ASSERT_EQ(rig.Colour(s + x, s + y), on ? kTrailGreen : kBlack)
            << "glyph " << int{glyph} << " at " << x << ',' << y;
        lit += on;
      }
    }
    // Needing some lit pixels stops an empty mask or a fully clipped glyph from passing as a
    // match.
    EXPECT_GT(lit, 0) << "glyph " << int{glyph} << " shows";
  }
}

// Each stored CellSize value is paired with the vertical offset that the formula in the comment
// above gives for its font size.
INSTANTIATE_TEST_SUITE_P(CellSizes, GlyphPlacement,
                         testing::Values(std::make_pair("dword:00000000", -2),
                                         std::make_pair("dword:00000003", -6),
                                         std::make_pair("dword:00000007", -23)));

// Two rigs paint 'F', the plain one in column 1 and the flipped one in column 3. Pixel x of the
// plain cell must equal pixel s - 1 - x of the mirrored cell. With s = 24, x = 0 pairs with 3 * 24
// + 23 = 95.
TEST(PaintCell, MirroredCellIsTheCellReversed) {
  PainterRig rig;
  PainterRig mirrored;
  mirrored.form->rain().SetFlipped(true);
  const int s = rig.form->rain().CellSize();
  rig.form->rain().PaintCell(1, 1, 'F', PaintKind::kTrail);
  mirrored.form->rain().PaintCell(3, 1, 'F', PaintKind::kTrail);
  int differ = 0;
  for (int y = 0; y < s; ++y) {
    for (int x = 0; x < s; ++x) {
      ASSERT_EQ(mirrored.Colour(3 * s + s - 1 - x, s + y), rig.Colour(s + x, s + y))
          << x << ',' << y;
      // This counts the places where the mirrored cell read left to right differs from the plain
      // one, to show that the flip changed something.
      differ += mirrored.Colour(3 * s + x, s + y) != rig.Colour(s + x, s + y);
    }
  }
  EXPECT_GT(differ, 0) << "'F' is not symmetric, so the mirror shows";
}

// A width of 1020 still gives 43 columns, the last numbered 42. That column spans x 1008..1031, so
// only 12 of its pixel columns are on the canvas.
TEST(PaintCell, ClipsAtTheWindowEdge) {
  PainterRig rig("dword:00000003", 1020);
  auto& f = rig.form->rain();
  ASSERT_EQ(f.State().col_max, 42);
  f.PaintCell(42, 32, 'M', PaintKind::kHead);  // 1008..1031 across, 768..791 down: mostly outside
  f.PaintCell(42, 3, 'M', PaintKind::kHead);
  std::set<ColourRef> seen;
  // Row 3 spans y 72..95, and the loop covers the 12 visible columns of cell 42.
  for (int y = 72; y < 96; ++y) {
    for (int x = 1008; x < 1020; ++x)
      seen.insert(rig.Colour(x, y));
  }
  EXPECT_TRUE(seen.count(kBrightGreen));
  // The cell below the canvas is drawn nowhere, yet its glyph is still stored in the grid.
  EXPECT_EQ(f.State().glyphs[42][32], 'M');
}

}  // namespace cirrel::test
