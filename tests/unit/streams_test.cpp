// Tracers and erasers: birth, the table, what each step draws and stores, retirement.

#include <gtest/gtest.h>

#include "engine_rig.h"

namespace cirrel::test {

namespace {

void AddStream(TSaverForm& f, int col, int row, TStreamKind kind) {
  const auto at = static_cast<std::size_t>(++f.FStreamTop);
  f.FStreamCol[at] = static_cast<std::uint8_t>(col);
  f.FStreamRow[at] = static_cast<std::uint8_t>(row);
  f.FStreamKind[at] = kind;
}

std::vector<std::tuple<int, int, int>> Table(const TSaverForm& f) {
  std::vector<std::tuple<int, int, int>> rows;
  for (int i = 0; i <= f.FStreamTop; ++i) {
    rows.emplace_back(f.FStreamCol[i], f.FStreamRow[i], f.FStreamKind[i]);
  }
  return rows;
}

}  // namespace

TEST(SpawnStream, LevelZeroDrawsNothing) {
  EngineRig rig;
  const std::uint32_t before = rig.random.Seed();
  rig.form->SpawnStream(0, skTracer);
  rig.form->SpawnStream(-3, skEraser);
  EXPECT_EQ(rig.random.Seed(), before);
  EXPECT_EQ(rig.form->FStreamTop, -1);
}

TEST(SpawnStream, ChanceByLevelThenColumn) {
  for (const int level : {1, 2, 3, 4, 5}) {
    EngineRig rig;
    TRandom replay = rig.Replay();
    std::vector<std::tuple<int, int, int>> expect;
    for (int i = 0; i < 40; ++i) {
      if (replay.Random(5 - level) == 0) expect.emplace_back(replay.Random(43), 0, skEraser);
      rig.form->SpawnStream(level, skEraser);
    }
    EXPECT_EQ(Table(*rig.form), expect) << "level " << level;
    if (level >= 4) {
      EXPECT_EQ(expect.size(), 40u) << "every call adds one";
    }
  }
}

TEST(SpawnStream, FullTableAddsNothingAndDrawsNoColumn) {
  EngineRig rig;
  for (int i = 0; i <= 256; ++i) AddStream(*rig.form, i % 43, 3, skTracer);
  ASSERT_EQ(rig.form->FStreamTop, 256);
  TRandom replay = rig.Replay();
  replay.Random(1);
  rig.form->SpawnStream(5, skTracer);
  EXPECT_EQ(rig.form->FStreamTop, 256);
  EXPECT_EQ(rig.random.Seed(), replay.Seed()) << "only the chance is drawn";
}

TEST(Streams, TableHoldsAtMost257UnderEveryTickSpawning) {
  EngineRig rig({{"Tracers", Dword(5)}, {"Erasers", Dword(5)}, {"CellSize", Dword(0)}}, 1600,
                1200);
  int most = 0;
  for (int tick = 0; tick < 400; ++tick) {
    rig.form->Timer1Timer();
    most = std::max<int>(most, rig.form->FStreamTop);
    ASSERT_LE(rig.form->FStreamTop, 256);
  }
  EXPECT_EQ(most, 256);
}

TEST(Streams, NewTracerIsDrawnAtRowOneInItsFirstTick) {
  EngineRig rig({{"Tracers", Dword(4)}});
  rig.EmptyPool();
  TRandom replay = rig.Replay();
  const int attempts = replay.Random(43);
  for (int i = 0; i < 2 * attempts; ++i) replay.Random(i % 2 ? 150 : 200);
  replay.Random(0);
  replay.Random(10);
  replay.Random(43);
  replay.Random(1);
  const int column = replay.Random(43);
  rig.form->Timer1Timer();
  ASSERT_EQ(Table(*rig.form), (std::vector<std::tuple<int, int, int>>{{column, 1, skTracer}}));
  EXPECT_EQ(rig.form->FGlyphs[column][1], '0') << "the empty head cell got a picked glyph";
  EXPECT_EQ(rig.CellColour(column, 1), kBrightGreen);
  EXPECT_EQ(rig.CellColour(column, 0), clBlack) << "row 0 was a space, drawn as trail";
  EXPECT_EQ(rig.form->FGlyphs[column][0], 32);
}

TEST(Streams, TracerFillsEmptyCellsAndKeepsFullOnes) {
  EngineRig rig;
  rig.EmptyPool();
  auto& f = *rig.form;
  f.FGlyphs[7][4] = 'K';
  AddStream(f, 7, 2, skTracer);
  f.AdvanceStreams();  // head to row 3: empty, gets '0'
  EXPECT_EQ(f.FGlyphs[7][3], '0');
  EXPECT_EQ(rig.CellColour(7, 3), kBrightGreen);
  f.AdvanceStreams();  // head to row 4: keeps 'K'; row 3 becomes trail
  EXPECT_EQ(f.FGlyphs[7][4], 'K');
  EXPECT_EQ(rig.CellColour(7, 4), kBrightGreen);
  EXPECT_EQ(rig.CellColour(7, 3), kTrailGreen);
}

TEST(Streams, EraserDimsEmptiesAndBlanksTwoAbove) {
  EngineRig rig;
  auto& f = *rig.form;
  for (int row = 0; row < 5; ++row) f.PaintCell(9, static_cast<std::int16_t>(row), 'H', pkTrail);
  AddStream(f, 9, 0, skEraser);
  f.AdvanceStreams();  // row 1
  EXPECT_EQ(rig.CellColour(9, 1), kDimGreen);
  EXPECT_EQ(f.FGlyphs[9][1], 32);
  EXPECT_EQ(rig.CellColour(9, 0), kTrailGreen) << "nothing is blanked at row 1";
  f.AdvanceStreams();  // row 2
  EXPECT_EQ(rig.CellColour(9, 2), kDimGreen);
  EXPECT_EQ(rig.CellColour(9, 1), kDimGreen) << "a two-cell dim tail";
  EXPECT_EQ(rig.CellColour(9, 0), clBlack);
  EXPECT_EQ(f.FGlyphs[9][0], 'H') << "the grid keeps row 0, which no head visits";
}

TEST(Streams, RetirementKeepsOrderAndStepsEveryStreamOnce) {
  EngineRig rig({}, 1024, 790);  // FRowMax 32, and the last row shows in part
  rig.EmptyPool();
  auto& f = *rig.form;
  AddStream(f, 1, 10, skTracer);
  AddStream(f, 2, 31, skTracer);  // reaches 32 and retires
  AddStream(f, 3, 5, skEraser);
  f.PaintCell(4, 31, 'H', pkTrail);
  f.PaintCell(4, 32, 'H', pkTrail);
  AddStream(f, 4, 31, skEraser);  // retires too
  AddStream(f, 5, 0, skTracer);
  f.AdvanceStreams();
  EXPECT_EQ(Table(f), (std::vector<std::tuple<int, int, int>>{
                          {1, 11, skTracer}, {3, 6, skEraser}, {5, 1, skTracer}}));
  EXPECT_EQ(rig.CellColour(2, 32), kBrightGreen) << "a tracer's last head stays bright";
  EXPECT_EQ(rig.CellColour(4, 32), kDimGreen) << "an eraser's last head stays dim";
  EXPECT_EQ(rig.CellColour(4, 31), clBlack) << "and the row above it is blanked";
  EXPECT_EQ(f.FGlyphs[4][32], 32);
  f.FStreamTop = -1;
  AddStream(f, 6, 31, skTracer);
  AddStream(f, 7, 31, skEraser);
  f.AdvanceStreams();
  EXPECT_EQ(f.FStreamTop, -1);
  f.AdvanceStreams();
  EXPECT_EQ(f.FStreamTop, -1);
}

TEST(Streams, YoungerStreamDrawsLastWhereTheyMeet) {
  EngineRig rig;
  rig.EmptyPool();
  auto& f = *rig.form;
  f.PaintCell(8, 4, 'A', pkTrail);
  AddStream(f, 8, 3, skTracer);  // head to 4: bright
  AddStream(f, 8, 3, skEraser);  // head to 4: dim, emptied
  f.AdvanceStreams();
  EXPECT_EQ(rig.CellColour(8, 4), kDimGreen);
  EXPECT_EQ(f.FGlyphs[8][4], 32);
}

}  // namespace cirrel::test
