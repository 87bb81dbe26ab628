// Columns sliding down with their feed, and flickering cells.

#include <gtest/gtest.h>

#include "engine_rig.h"

namespace cirrel::test {

namespace {

// Collects the colour of every pixel in screen column x from y = 0 down to height - 1, top first,
// so whole strips can be compared before and after a scroll.
std::vector<ColourRef> ColumnPixels(const SaverRig& rig, int x, int height) {
  std::vector<ColourRef> pixels;
  for (int y = 0; y < height; ++y)
    pixels.push_back(rig.Colour(x, y));
  return pixels;
}

// Writes every row from 0 to row_max of one column into the grid and onto the screen, with letters
// cycling from 'A' (row 0 is 'A', row 1 is 'B', row 26 is 'A' again). Even rows are heads and odd
// rows are trails, so the column shows more than one colour.
void FillColumn(EngineRig& rig, int col) {
  for (int row = 0; row <= rig.form->rain().State().row_max; ++row) {
    rig.form->rain().PaintCell(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row),
                               static_cast<std::uint8_t>('A' + row % 26),
                               row % 2 ? PaintKind::kTrail : PaintKind::kHead);
  }
}

}  // namespace

// A count of zero or less must change nothing, and must not even use a random draw, which the
// unchanged seed proves.
TEST(ScrollColumns, CountOfZeroOrLessDoesNothing) {
  EngineRig rig;
  FillColumn(rig, 3);
  const auto grid = rig.form->rain().State().glyphs;
  // One row moves 24 pixels in the scroll tests, so cells here are 24 pixels wide and x = 3 * 24 +
  // 10 = 82 falls inside column 3.
  const auto pixels = ColumnPixels(rig, 3 * 24 + 10, 768);
  const std::uint32_t seed = rig.random.Seed();
  rig.form->rain().ScrollColumns(0);
  rig.form->rain().ScrollColumns(-4);
  rig.form->rain().FlickerCells(0);
  rig.form->rain().FlickerCells(-1);
  EXPECT_EQ(rig.form->rain().State().glyphs, grid);
  EXPECT_EQ(ColumnPixels(rig, 3 * 24 + 10, 768), pixels);
  EXPECT_EQ(rig.random.Seed(), seed);
}

TEST(ScrollColumn, MovesGridAndScreenOneCellDown) {
  EngineRig rig;
  FillColumn(rig, 5);
  auto& f = rig.form->rain();
  const auto before_grid = f.State().glyphs[5];
  const int x = 5 * 24 + 12;
  const auto before = ColumnPixels(rig, x, 768);
  // With the feed off, the top cell left behind stays empty instead of taking a new glyph.
  EditState(f, [&](RainState& state) { state.column_feed[5] = false; });
  f.ScrollColumn(5);
  for (int row = 1; row <= f.State().row_max; ++row)
    EXPECT_EQ(f.State().glyphs[5][row], before_grid[row - 1]);
  // 32 is a space, which marks an empty cell in the grid.
  EXPECT_EQ(f.State().glyphs[5][0], 32);
  EXPECT_EQ(f.State().glyphs[5][f.State().row_max + 1], 32) << "nothing is written below the grid";
  const auto after = ColumnPixels(rig, x, 768);
  // Every pixel shifts by one cell height: y = 24 now holds what y = 0 held, and the bottom 24
  // pixels of the old strip fall off the screen.
  for (int y = 24; y < 768; ++y)
    ASSERT_EQ(after[y], before[y - 24]) << y;
  for (int y = 0; y < 24; ++y)
    ASSERT_EQ(after[y], kBlack) << "top cell blacked out " << y;
  EXPECT_EQ(rig.CellColour(4, 0), kBlack) << "neighbouring columns untouched";
}

// With EmptyPool the glyph fed into the column is '0', as the expectations show, and it is drawn
// in trail green rather than as a head.
TEST(ScrollColumn, FedColumnTakesANewGlyphInTrailGreen) {
  EngineRig rig(EmptyPool());
  auto& f = rig.form->rain();
  EditState(f, [&](RainState& state) { state.column_feed[2] = true; });
  f.ScrollColumn(2);
  EXPECT_EQ(f.State().glyphs[2][0], '0');
  EXPECT_EQ(rig.CellColour(2, 0), kTrailGreen);
}

TEST(ScrollColumn, TwiceMovesTwoRowsOnScreenAndInTheGrid) {
  EngineRig rig;
  auto& f = rig.form->rain();
  // A shock is painted only on the screen, so after two scrolls it shows at row 5 while the grid
  // there still holds a space.
  f.PaintCell(6, 3, 'X', PaintKind::kShock);  // on screen only
  f.PaintCell(6, 4, 'Y', PaintKind::kTrail);
  const int x = 6 * 24;
  const auto before = ColumnPixels(rig, x + 11, 768);
  EditState(f, [&](RainState& state) { state.column_feed[6] = false; });
  f.ScrollColumn(6);
  f.ScrollColumn(6);
  EXPECT_EQ(f.State().glyphs[6][6], 'Y');
  EXPECT_EQ(f.State().glyphs[6][5], 32) << "the shock glyph was never in the grid";
  EXPECT_EQ(rig.CellColour(6, 5), kBrightGreen) << "but its pixels moved with the strip";
  EXPECT_EQ(rig.CellColour(6, 6), kTrailGreen);
  const auto after = ColumnPixels(rig, x + 11, 768);
  // Two scrolls shift the strip by 2 * 24 = 48 pixels.
  for (int y = 48; y < 768; ++y)
    ASSERT_EQ(after[y], before[y - 48]) << y;
}

TEST(ScrollColumns, SameColumnDrawnTwiceMovesTwice) {
  EngineRig rig;
  auto& f = rig.form->rain();
  // Find a seed whose two column draws over 43 columns are equal, then check that column moved
  // two rows.
  std::uint32_t seed = 1;
  // Tries seeds in order until one makes the two draws over 43 columns equal. The loop has no
  // other exit.
  for (;; ++seed) {
    const auto d = Draws(seed, {43, 43});
    if (d[0] == d[1]) break;
  }
  const int column = Draws(seed, {43})[0];
  f.PaintCell(static_cast<std::int16_t>(column), 1, 'Q', PaintKind::kTrail);
  // All feeds are off, so the scrolled tops stay blank and only the painted 'Q' moves.
  EditState(f, [](RainState& state) { state.column_feed.fill(false); });
  // The seed is set just before the call, so the call's draws are the ones Draws predicted for it.
  rig.random.SetSeed(seed);
  f.ScrollColumns(2);
  // Two scrolls of the same column move 'Q' from row 1 to row 3.
  EXPECT_EQ(f.State().glyphs[column][3], 'Q');
  EXPECT_EQ(rig.CellColour(column, 3), kTrailGreen);
}

TEST(FlickerCells, FixedBoundsNeverReachColumn200OrRow150) {
  // With CellSize 0 at 1600x1200 the grid reaches column 200 and row 150, one past the range that
  // flicker draws (Random(200) and Random(150), as EmptyCellsCostTwoDrawsAndNoPick shows).
  EngineRig rig({{"CellSize", Dword(0)}}, 1600, 1200);
  auto& f = rig.form->rain();
  ASSERT_EQ(f.State().col_max, 200);
  ASSERT_EQ(f.State().row_max, 150);
  EditState(f, [](RainState& state) {
    for (auto& column : state.glyphs)
      column.fill(1);  // a glyph the pool does not hold
  });
  // 400000 attempts make it all but certain that most cells of column 199 and row 149 are hit,
  // while column 200 and row 150 can never be drawn.
  f.FlickerCells(400000);
  int changed_last_col = 0, changed_last_row = 0;
  for (int row = 0; row <= 150; ++row) {
    EXPECT_EQ(f.State().glyphs[200][row], 1);
    changed_last_col += f.State().glyphs[199][row] != 1;
  }
  for (int col = 0; col <= 200; ++col) {
    EXPECT_EQ(f.State().glyphs[col][150], 1);
    changed_last_row += f.State().glyphs[col][149] != 1;
  }
  EXPECT_GT(changed_last_col, 100);
  EXPECT_GT(changed_last_row, 150);
}

TEST(FlickerCells, ActsOnTheGridNotTheScreen) {
  EngineRig rig(EmptyPool());
  auto& f = rig.form->rain();
  // A seed whose next attempt lands on cell (7, 5).
  std::uint32_t seed = 1;
  // Searches for the seed whose next two draws give column 7 and row 5.
  while (Draws(seed, {200, 150}) != std::vector<std::int32_t>{7, 5})
    ++seed;
  f.PaintCell(7, 5, 'S', PaintKind::kShock);  // shows, but the grid holds a space
  rig.random.SetSeed(seed);
  f.FlickerCells(1);
  EXPECT_EQ(rig.CellColour(7, 5), kBrightGreen) << "an empty grid cell is skipped";
  EXPECT_EQ(f.State().glyphs[7][5], 32);
  // Now the grid holds a glyph while the screen is blank, so the same attempt picks '0' and
  // redraws the cell.
  EditState(f, [&](RainState& state) { state.glyphs[7][5] = 'S'; });
  f.PaintCell(7, 5, 32, PaintKind::kShockErase);  // blank on screen, glyph in the grid
  rig.random.SetSeed(seed);
  f.FlickerCells(1);
  EXPECT_EQ(f.State().glyphs[7][5], '0');
  EXPECT_EQ(rig.CellColour(7, 5), kTrailGreen) << "a blanked cell with a glyph is redrawn";
}

// On an empty grid each attempt costs exactly one Random(200) and one Random(150). The replay
// makes the same 100 pairs of draws, so equal seeds mean no glyph was picked.
TEST(FlickerCells, EmptyCellsCostTwoDrawsAndNoPick) {
  EngineRig rig;
  RandomGenerator replay = rig.Replay();
  for (int i = 0; i < 100; ++i) {
    replay.Random(200);
    replay.Random(150);
  }
  rig.form->rain().FlickerCells(100);
  EXPECT_EQ(rig.random.Seed(), replay.Seed());
}

TEST(FlickerCells, RedrawsAHeadInTrailGreen) {
  EngineRig rig(EmptyPool());
  auto& f = rig.form->rain();
  for (std::int16_t col = 0; col <= f.State().col_max; ++col) {
    for (std::int16_t row = 0; row <= f.State().row_max; ++row)
      f.PaintCell(col, row, 'B', PaintKind::kHead);
  }
  // Any cell that now holds '0' was redrawn by flicker, and each must be in trail green, not in
  // the head colour it was painted with.
  f.FlickerCells(5000);
  int redrawn = 0;
  for (int col = 0; col <= f.State().col_max; ++col) {
    for (int row = 0; row < f.State().row_max; ++row) {
      if (f.State().glyphs[col][row] == '0') {
        ++redrawn;
        ASSERT_EQ(rig.CellColour(col, row), kTrailGreen);
      }
    }
  }
  EXPECT_GT(redrawn, 100);
}

}  // namespace cirrel::test
