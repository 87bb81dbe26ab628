// Shock waves: start, the bright rings, the erase ring catching up, and the grid left alone.

#include <gtest/gtest.h>

#include <set>

#include "engine_rig.h"

namespace cirrel::test {

namespace {

// A rain whose glyph choice draws nothing, so StepShock's own draws are all there is.
struct ShockRig : EngineRig {
  // The rain's glyph pool is empty and the Shocks setting holds the given level; with the default
  // 0 no shock starts by itself, so tests start one with Begin.
  explicit ShockRig(int shocks = 0) : EngineRig(EmptyPool({{"Shocks", Dword(shocks)}})) {}

  // Starts a shock by hand as step 1 would, before the erase and grow steps of the same call.
  void Begin(int col, int row, int delay) {
    // Marks the shock live and growing with ring 1 next and sets the erase radius to minus the
    // delay, so it climbs one per StepShock before the erase ring reaches radius 0.
    Edit([&](RainState& state) {
      state.shock.col = static_cast<std::int16_t>(col);
      state.shock.row = static_cast<std::int16_t>(row);
      state.shock.live = state.shock.growing = true;
      state.shock.radius = 1;
      state.shock.erase_radius = static_cast<std::int16_t>(-delay);
    });
  }

  // True when every cell at Chebyshev distance radius from the centre has the colour; radius 1
  // checks the 8 cells around the centre, radius 2 the 16 around those.
  bool RingIs(int radius, ColourRef colour) const {
    const RainShock& shock = form->rain().State().shock;
    for (int x = shock.col - radius; x <= shock.col + radius; ++x) {
      for (int y = shock.row - radius; y <= shock.row + radius; ++y) {
        const bool on_ring = std::max(std::abs(x - shock.col), std::abs(y - shock.row)) == radius;
        if (on_ring && CellColour(x, y) != colour) return false;
      }
    }
    return true;
  }
};

// The first seed whose next n draws of Random(10) are all non-zero.
std::uint32_t SeedGrowingFor(int n) {
  // Searches seeds upward from 1; a Random(10) draw of 0 stops a shock's growth, so a seed with n
  // non-zero draws lets n rings grow.
  for (std::uint32_t seed = 1;; ++seed) {
    const auto d = Draws(seed, std::vector<std::int32_t>(static_cast<std::size_t>(n), 10));
    if (std::count(d.begin(), d.end(), 0) == 0) return seed;
  }
}

}  // namespace

// An unchanged seed shows StepShock made no random draw at level 0.
TEST(StepShock, LevelZeroNeverStartsAndDrawsNothing) {
  ShockRig rig(0);
  const std::uint32_t seed = rig.random.Seed();
  for (int i = 0; i < 100; ++i)
    rig.form->rain().StepShock();
  EXPECT_FALSE(rig.form->rain().State().shock.live);
  EXPECT_EQ(rig.random.Seed(), seed);
}

// The replay makes StepShock's starting draws in order: the chance, the column, the row, and a
// delay of 2 to 5.
TEST(StepShock, LevelNineStartsAtOnceWithDrawsInOrder) {
  ShockRig rig(9);
  RandomGenerator replay = rig.Replay();
  EXPECT_LT(replay.Random(3645), 3645);
  const int col = replay.Random(43);
  const int row = replay.Random(33);
  const int delay = 2 + replay.Random(4);
  rig.form->rain().StepShock();
  const auto& f = rig.form->rain();
  EXPECT_TRUE(f.State().shock.live);
  EXPECT_EQ(f.State().shock.col, col);
  EXPECT_EQ(f.State().shock.row, row);
  EXPECT_EQ(f.State().shock.radius, 2) << "ring 1 drawn in the starting tick";
  EXPECT_EQ(f.State().shock.erase_radius, -delay + 1)
      << "the erase radius rises in the starting tick";
}

// For each of 60 shocks, d is the delay read back after the start tick; the erase radius stays
// below 1 for d - 1 more ticks and is 1 after the next unless the shock ended, and all four delays
// occur.
TEST(StepShock, FirstErasePaintComesTwoToFiveTicksAfterTheStart) {
  ShockRig rig(9);
  std::set<int> delays;
  for (int shock = 0; shock < 60; ++shock) {
    rig.form->rain().StepShock();
    ASSERT_TRUE(rig.form->rain().State().shock.live);
    const int d = 1 - rig.form->rain().State().shock.erase_radius;
    delays.insert(d);
    for (int t = 1; t < d; ++t) {
      rig.form->rain().StepShock();
      ASSERT_LT(rig.form->rain().State().shock.erase_radius, 1)
          << "no erase paint before tick " << d;
    }
    rig.form->rain().StepShock();
    EXPECT_TRUE(!rig.form->rain().State().shock.live ||
                rig.form->rain().State().shock.erase_radius == 1)
        << "radius 0 painted at " << d;
    while (rig.form->rain().State().shock.live)
      rig.form->rain().StepShock();
  }
  EXPECT_EQ(delays, (std::set<int>{2, 3, 4, 5}));
}

// With no growth stopped by chance, rings 1 to 7 are drawn bright one per tick; ring 8 would cross
// the top row, so growth stops and the erase ring blackens the square out to radius 8 while the
// glyph grid stays unchanged.
TEST(StepShock, InteriorCentreGrowsToTheNearestEdgeThenTheEraseRingCatchesUp) {
  ShockRig rig;
  auto& f = rig.form->rain();
  // Fill the grid and screen around the centre with ordinary rain.
  for (std::int16_t col = 0; col <= f.State().col_max; ++col) {
    for (std::int16_t row = 0; row <= f.State().row_max; ++row)
      f.PaintCell(col, row, 'R', PaintKind::kDim);
  }
  const auto grid = f.State().glyphs;
  const int col = 10, row = 7;  // nearest edge: the top, 7 rows away
  rig.random.SetSeed(SeedGrowingFor(7));
  rig.Begin(col, row, 3);
  std::vector<int> bright;
  int ticks = 0;
  while (f.State().shock.live) {
    const bool growing = f.State().shock.growing;
    const int radius = f.State().shock.radius;
    f.StepShock();
    ++ticks;
    if (growing) {
      bright.push_back(radius);
      EXPECT_TRUE(rig.RingIs(radius, kBrightGreen)) << "ring " << radius;
    }
    ASSERT_LT(ticks, 100);
  }
  EXPECT_EQ(bright, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(ticks, 3 + 8 + 1) << "the erase ring paints radius 8 in tick 3 + 8";
  for (int x = col - 8; x <= col + 8; ++x) {
    // Rows above row 0 lie off the grid, so the check starts at row 0.
    for (int y = std::max(0, row - 8); y <= row + 8; ++y) {
      ASSERT_EQ(rig.CellColour(x, y), kBlack) << x << ',' << y;
    }
  }
  EXPECT_EQ(rig.CellColour(col + 9, row), kDimGreen) << "rain beyond the square stays";
  EXPECT_EQ(f.State().glyphs, grid) << "the rings never touch the grid";
  EXPECT_FALSE(f.State().shock.growing);
  EXPECT_EQ(f.State().shock.radius, 0);
  EXPECT_EQ(f.State().shock.erase_radius, 0);
}

// A centre in column 0 clips ring 1 to columns 0 and 1 and paints the centre bright too; growth
// stops at once since ring 2 would leave the grid.
TEST(StepShock, CentreOnTheEdgeGetsOneClampedRing) {
  ShockRig rig;
  auto& f = rig.form->rain();
  rig.random.SetSeed(SeedGrowingFor(1));
  rig.Begin(0, 12, 2);
  f.StepShock();
  EXPECT_FALSE(f.State().shock.growing) << "ring 2 would leave the grid";
  for (int x = 0; x <= 1; ++x) {
    for (int y = 11; y <= 13; ++y)
      EXPECT_EQ(rig.CellColour(x, y), kBrightGreen) << x << ',' << y;
  }
  EXPECT_EQ(rig.CellColour(2, 12), kBlack);
}

// Away from the edge, ring 1 leaves the centre cell unpainted.
TEST(StepShock, CentreCellIsBrightOnlyOnTheEdge) {
  ShockRig rig;
  auto& f = rig.form->rain();
  rig.random.SetSeed(SeedGrowingFor(3));
  rig.Begin(20, 15, 5);
  f.StepShock();
  EXPECT_EQ(rig.CellColour(20, 15), kBlack);
  EXPECT_EQ(rig.CellColour(21, 16), kBrightGreen);
}

// A seed whose first Random(10) draw is 0 stops growth after ring 1; the shock stays live until
// the erase ring passes radius 2, five ticks with delay 2, and level 9 starts a new shock at the
// next call.
TEST(StepShock, RandomZeroStopsGrowthAndNextShockWaitsUntilTheEnd) {
  ShockRig rig(9);
  auto& f = rig.form->rain();
  std::uint32_t seed = 1;
  while (Draws(seed, {10})[0] != 0)
    ++seed;
  rig.random.SetSeed(seed);
  rig.Begin(20, 15, 2);
  f.StepShock();
  EXPECT_FALSE(f.State().shock.growing);
  EXPECT_TRUE(f.State().shock.live);
  EXPECT_EQ(f.State().shock.radius, 2);
  int ticks = 1;
  while (f.State().shock.live) {
    f.StepShock();
    ++ticks;
  }
  EXPECT_EQ(ticks, 2 + 2 + 1);
  f.StepShock();
  EXPECT_TRUE(f.State().shock.live) << "level 9 starts again in the very next tick";
}

}  // namespace cirrel::test
