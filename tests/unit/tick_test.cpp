// One tick: the first clearing, the order and counts of its random draws, the flash clock.

#include <gtest/gtest.h>

#include "engine_rig.h"

namespace cirrel::test {

// The first tick blacks out only the square from the origin to 2099 on each axis, so a 2200-pixel
// screen shows where the clearing stops; the refill afterwards checks that needs_clear, once
// false, leaves later ticks alone.
TEST(Tick, FirstTickBlacksOutTheSquareUpTo2099) {
  EngineRig rig({}, 2200, 2200);
  MemoryCanvas& screen = rig.host.Surface();
  screen.Brush.Color = kDimGreen;
  screen.FillRect(Rect{0, 0, 2200, 2200});
  rig.form->Tick();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {2099, 2099}, {1000, 2099}}) {
    EXPECT_EQ(rig.Colour(x, y), kBlack) << x << ',' << y;
  }
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2100, 0}, {0, 2100}, {2199, 2199}}) {
    EXPECT_EQ(rig.Colour(x, y), kDimGreen) << x << ',' << y;
  }
  EXPECT_FALSE(rig.form->rain().State().needs_clear);
  screen.Brush.Color = kDimGreen;
  screen.FillRect(Rect{0, 0, 2200, 2200});
  rig.form->Tick();
  EXPECT_EQ(rig.Colour(5, 5), kDimGreen) << "later ticks do not clear";
}

// A quiet rain on an empty grid draws: flicker count, two per flicker attempt, scroll count, then
// the feed chance and the feed column.
TEST(Tick, DrawsInOrderAndSetsOneColumnFeed) {
  // Each tick is replayed on a copy of the generator to learn the feed decision and column before
  // the real tick draws them.
  EngineRig rig({{"Density", Dword(4)}});
  for (int tick = 0; tick < 30; ++tick) {
    RandomGenerator replay = rig.Replay();
    const int attempts = replay.Random(43);
    for (int i = 0; i < attempts; ++i) {
      replay.Random(200);
      replay.Random(150);
    }
    // The scroll count is drawn with bound 0 here and must come out 0, so no scroll-column draws
    // follow before the feed chance.
    EXPECT_EQ(replay.Random(0), 0);
    const bool feed = replay.Random(10) < 5;
    const int column = replay.Random(43);
    // The column is set to the opposite of the expected result, so the check below only passes if
    // the tick writes it.
    EditState(rig.form->rain(), [&](RainState& state) { state.column_feed[column] = !feed; });
    rig.form->Tick();
    // Equal seeds mean the tick made exactly the replayed draws; ASSERT stops the loop, since
    // every later replay would start from the wrong state.
    ASSERT_EQ(rig.random.Seed(), replay.Seed()) << "tick " << tick;
    EXPECT_EQ(rig.form->rain().State().column_feed[column], feed);
  }
}

// With every feed cleared before each tick, Density 9 must set exactly one column on each of 50
// ticks.
TEST(Tick, DensityNineAlwaysFeeds) {
  EngineRig rig({{"Density", Dword(9)}});
  for (int tick = 0; tick < 50; ++tick) {
    EditState(rig.form->rain(), [](RainState& state) { state.column_feed.fill(false); });
    rig.form->Tick();
    EXPECT_EQ(std::count(rig.form->rain().State().column_feed.begin(),
                         rig.form->rain().State().column_feed.end(), true),
              1);
  }
}

// The scroll count is Random(n) with n by Scrolling and the last column.
struct ScrollCountCase {
  int scrolling;
  int width;
  // The CellSize setting as stored, which with the width decides the column count.
  int cell_index;
  // The expected bound of the scroll-count draw.
  int n;
};

class ScrollCount : public testing::TestWithParam<ScrollCountCase> {};

TEST_P(ScrollCount, DrawsFromTheTable) {
  const ScrollCountCase& c = GetParam();
  EngineRig rig({{"Scrolling", Dword(c.scrolling)}, {"CellSize", Dword(c.cell_index)}}, c.width,
                1200);
  // The column count bounds the flicker count, each scroll's column draw and the feed column.
  const int cols = rig.form->rain().State().col_max + 1;
  for (int tick = 0; tick < 5; ++tick) {
    EditState(rig.form->rain(), [](RainState& state) { state.column_feed.fill(false); });
    RandomGenerator replay = rig.Replay();
    const int attempts = replay.Random(cols);
    for (int i = 0; i < attempts; ++i) {
      replay.Random(200);
      replay.Random(150);
    }
    const int scrolls = replay.Random(c.n);
    for (int i = 0; i < scrolls; ++i)
      replay.Random(cols);
    replay.Random(10);
    replay.Random(cols);
    rig.form->Tick();
    ASSERT_EQ(rig.random.Seed(), replay.Seed()) << "tick " << tick;
  }
}

// At width 1024 with CellSize 3, Scrolling 5 draws from 42; at 1600 with CellSize 0 the bounds are
// larger, as in Scrolling 9 drawing from 648.
INSTANTIATE_TEST_SUITE_P(
    Table, ScrollCount,
    testing::Values(ScrollCountCase{0, 1024, 3, 0}, ScrollCountCase{1, 1024, 3, 2},
                    ScrollCountCase{2, 1024, 3, 7}, ScrollCountCase{3, 1024, 3, 16},
                    ScrollCountCase{5, 1024, 3, 42}, ScrollCountCase{7, 1024, 3, 83},
                    ScrollCountCase{9, 1024, 3, 137}, ScrollCountCase{1, 1600, 0, 8},
                    ScrollCountCase{4, 1600, 0, 128}, ScrollCountCase{6, 1600, 0, 288},
                    ScrollCountCase{9, 1600, 0, 648}));

// The ticks on which the flash clock turns the flash, by SleepTime.
struct FlashCase {
  int speed;
  std::vector<int> toggles;  // the first toggling ticks, counted from 1
  int ticks;
};

class FlashClock : public testing::TestWithParam<FlashCase> {};

// A toggle is any tick after which flash_on differs from its value after the tick before.
TEST_P(FlashClock, TogglesOnTheseTicks) {
  EngineRig rig({{"Speed", Dword(GetParam().speed)}});
  std::vector<int> toggles;
  bool on = rig.form->rain().State().flash_on;
  EXPECT_FALSE(on);
  for (int tick = 1; tick <= GetParam().ticks; ++tick) {
    rig.form->Tick();
    if (rig.form->rain().State().flash_on != on) toggles.push_back(tick);
    on = rig.form->rain().State().flash_on;
  }
  EXPECT_EQ(toggles, GetParam().toggles);
}

// Speed 0 toggles every three or four ticks, Speed 1 every 20, Speed 2 every 100, and Speed 3 not
// within 300 ticks.
INSTANTIATE_TEST_SUITE_P(Speeds, FlashClock,
                         testing::Values(FlashCase{0, {4, 7, 11, 14, 17, 21, 24}, 25},
                                         FlashCase{1, {21, 41, 61}, 70},
                                         FlashCase{2, {101, 201}, 250}, FlashCase{3, {}, 300}));

// At Speed 0 the clock gains 300 a tick and toggles only when it passes 1000, keeping the excess:
// 300, 600, 900, 1200 toggles at tick 4 leaving 200, matching the table above.
TEST(FlashClock, ExactlyAThousandDoesNotToggle) {
  EngineRig rig({{"Speed", Dword(0)}});
  for (int tick = 1; tick <= 3; ++tick)
    rig.form->Tick();
  EXPECT_EQ(rig.form->rain().State().flash_clock, 900);
  EditState(rig.form->rain(), [&](RainState& state) { state.flash_clock = 700; });
  rig.form->Tick();
  EXPECT_EQ(rig.form->rain().State().flash_clock, 1000);
  EXPECT_FALSE(rig.form->rain().State().flash_on);
  rig.form->Tick();
  // The clock was 1000, so this tick reached 1300: it toggled and kept 300.
  EXPECT_EQ(rig.form->rain().State().flash_clock, 300);
  EXPECT_TRUE(rig.form->rain().State().flash_on);
}

}  // namespace cirrel::test
