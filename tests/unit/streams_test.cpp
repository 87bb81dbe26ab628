// Tracers and erasers: birth, the table, what each step draws and stores, retirement.

#include <gtest/gtest.h>

#include "engine_rig.h"

namespace cirrel::test {

namespace {

// Writes the stream at ++stream_top, so stream_top is the index of the last stream and -1 means an
// empty table.
void AddStream(Rain& rain, int col, int row, StreamKind kind) {
  EditState(rain, [&](RainState& state) {
    state.streams[static_cast<std::size_t>(++state.stream_top)] =
        RainStream{static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row), kind};
  });
}

// Lists entries 0 to stream_top as column, row and kind, in table order.
std::vector<std::tuple<int, int, StreamKind>> Table(const Rain& rain) {
  std::vector<std::tuple<int, int, StreamKind>> rows;
  const RainState& state = rain.State();
  for (int i = 0; i <= state.stream_top; ++i) {
    const RainStream& stream = state.streams[static_cast<std::size_t>(i)];
    rows.emplace_back(stream.col, stream.row, stream.kind);
  }
  return rows;
}

}  // namespace

// Levels 0 and below add nothing and leave the seed untouched.
TEST(SpawnStream, LevelZeroDrawsNothing) {
  EngineRig rig;
  const std::uint32_t before = rig.random.Seed();
  rig.form->rain().SpawnStream(0, StreamKind::kTracer);
  rig.form->rain().SpawnStream(-3, StreamKind::kEraser);
  EXPECT_EQ(rig.random.Seed(), before);
  EXPECT_EQ(rig.form->rain().State().stream_top, -1);
}

// Each call draws Random(5 - level) and, only on 0, a column from Random(43), adding a stream at
// row 0; at levels 4 and 5 every one of the 40 calls adds one.
TEST(SpawnStream, ChanceByLevelThenColumn) {
  for (const int level : {1, 2, 3, 4, 5}) {
    EngineRig rig;
    RandomGenerator replay = rig.Replay();
    std::vector<std::tuple<int, int, StreamKind>> expect;
    for (int i = 0; i < 40; ++i) {
      if (replay.Random(5 - level) == 0)
        expect.emplace_back(replay.Random(43), 0, StreamKind::kEraser);
      rig.form->rain().SpawnStream(level, StreamKind::kEraser);
    }
    EXPECT_EQ(Table(rig.form->rain()), expect) << "level " << level;
    if (level >= 4) {
      EXPECT_EQ(expect.size(), 40u) << "every call adds one";
    }
  }
}

// Fills the table to 257 entries, indices 0 to 256; the replay's single draw matching the seed
// shows a full table still draws the chance but no column.
TEST(SpawnStream, FullTableAddsNothingAndDrawsNoColumn) {
  EngineRig rig;
  for (int i = 0; i <= 256; ++i)
    AddStream(rig.form->rain(), i % 43, 3, StreamKind::kTracer);
  ASSERT_EQ(rig.form->rain().State().stream_top, 256);
  RandomGenerator replay = rig.Replay();
  replay.Random(1);
  rig.form->rain().SpawnStream(5, StreamKind::kTracer);
  EXPECT_EQ(rig.form->rain().State().stream_top, 256);
  EXPECT_EQ(rig.random.Seed(), replay.Seed()) << "only the chance is drawn";
}

// With both levels at 5 on a 1600 by 1200 screen, streams spawn every tick, and the table fills to
// index 256 but never past it.
TEST(Streams, TableHoldsAtMost257UnderEveryTickSpawning) {
  EngineRig rig({{"Tracers", Dword(5)}, {"Erasers", Dword(5)}, {"CellSize", Dword(0)}}, 1600, 1200);
  int most = 0;
  for (int tick = 0; tick < 400; ++tick) {
    rig.form->Tick();
    most = std::max<int>(most, rig.form->rain().State().stream_top);
    ASSERT_LE(rig.form->rain().State().stream_top, 256);
  }
  EXPECT_EQ(most, 256);
}

// The replay repeats the first Tick's draws in their order, so its last draw is the new tracer's
// column; that tracer is spawned and stepped to row 1 in the same tick.
TEST(Streams, NewTracerIsDrawnAtRowOneInItsFirstTick) {
  EngineRig rig(EmptyPool({{"Tracers", Dword(4)}}));
  RandomGenerator replay = rig.Replay();
  const int attempts = replay.Random(43);
  for (int i = 0; i < 2 * attempts; ++i)
    replay.Random(i % 2 ? 150 : 200);
  replay.Random(0);
  replay.Random(10);
  replay.Random(43);
  replay.Random(1);
  const int column = replay.Random(43);
  rig.form->Tick();
  ASSERT_EQ(Table(rig.form->rain()),
            (std::vector<std::tuple<int, int, StreamKind>>{{column, 1, StreamKind::kTracer}}));
  EXPECT_EQ(rig.form->rain().State().glyphs[column][1], '0')
      << "the empty head cell got a picked glyph";
  EXPECT_EQ(rig.CellColour(column, 1), kBrightGreen);
  EXPECT_EQ(rig.CellColour(column, 0), kBlack) << "row 0 was a space, drawn as trail";
  EXPECT_EQ(rig.form->rain().State().glyphs[column][0], 32);
}

// A tracer's head fills an empty cell with a picked glyph, '0' here, and keeps a cell that already
// holds one; the cell it leaves is redrawn as trail.
TEST(Streams, TracerFillsEmptyCellsAndKeepsFullOnes) {
  EngineRig rig(EmptyPool());
  auto& f = rig.form->rain();
  EditState(f, [](RainState& state) { state.glyphs[7][4] = 'K'; });
  AddStream(f, 7, 2, StreamKind::kTracer);
  f.AdvanceStreams();  // head to row 3: empty, gets '0'
  EXPECT_EQ(f.State().glyphs[7][3], '0');
  EXPECT_EQ(rig.CellColour(7, 3), kBrightGreen);
  f.AdvanceStreams();  // head to row 4: keeps 'K'; row 3 becomes trail
  EXPECT_EQ(f.State().glyphs[7][4], 'K');
  EXPECT_EQ(rig.CellColour(7, 4), kBrightGreen);
  EXPECT_EQ(rig.CellColour(7, 3), kTrailGreen);
}

// An eraser's head is drawn dim and its grid cell emptied to a space; the screen cell two rows
// above the head is blanked while the grid keeps its glyph.
TEST(Streams, EraserDimsEmptiesAndBlanksTwoAbove) {
  EngineRig rig;
  auto& f = rig.form->rain();
  for (int row = 0; row < 5; ++row)
    f.PaintCell(9, static_cast<std::int16_t>(row), 'H', PaintKind::kTrail);
  AddStream(f, 9, 0, StreamKind::kEraser);
  f.AdvanceStreams();  // row 1
  EXPECT_EQ(rig.CellColour(9, 1), kDimGreen);
  EXPECT_EQ(f.State().glyphs[9][1], 32);
  EXPECT_EQ(rig.CellColour(9, 0), kTrailGreen) << "nothing is blanked at row 1";
  f.AdvanceStreams();  // row 2
  EXPECT_EQ(rig.CellColour(9, 2), kDimGreen);
  EXPECT_EQ(rig.CellColour(9, 1), kDimGreen) << "a two-cell dim tail";
  EXPECT_EQ(rig.CellColour(9, 0), kBlack);
  EXPECT_EQ(f.State().glyphs[9][0], 'H') << "the grid keeps row 0, which no head visits";
}

// Streams reaching row_max 32 are drawn there and then dropped while the rest keep their order;
// when every stream retires in one call the table is left empty, and stepping an empty table
// changes nothing.
TEST(Streams, RetirementKeepsOrderAndStepsEveryStreamOnce) {
  EngineRig rig(EmptyPool(), 1024, 790);  // row_max 32, and the last row shows in part
  auto& f = rig.form->rain();
  AddStream(f, 1, 10, StreamKind::kTracer);
  AddStream(f, 2, 31, StreamKind::kTracer);  // reaches 32 and retires
  AddStream(f, 3, 5, StreamKind::kEraser);
  f.PaintCell(4, 31, 'H', PaintKind::kTrail);
  f.PaintCell(4, 32, 'H', PaintKind::kTrail);
  AddStream(f, 4, 31, StreamKind::kEraser);  // retires too
  AddStream(f, 5, 0, StreamKind::kTracer);
  f.AdvanceStreams();
  EXPECT_EQ(Table(f), (std::vector<std::tuple<int, int, StreamKind>>{{1, 11, StreamKind::kTracer},
                                                                     {3, 6, StreamKind::kEraser},
                                                                     {5, 1, StreamKind::kTracer}}));
  EXPECT_EQ(rig.CellColour(2, 32), kBrightGreen) << "a tracer's last head stays bright";
  EXPECT_EQ(rig.CellColour(4, 32), kDimGreen) << "an eraser's last head stays dim";
  EXPECT_EQ(rig.CellColour(4, 31), kBlack) << "and the row above it is blanked";
  EXPECT_EQ(f.State().glyphs[4][32], 32);
  EditState(f, [](RainState& state) { state.stream_top = -1; });
  AddStream(f, 6, 31, StreamKind::kTracer);
  AddStream(f, 7, 31, StreamKind::kEraser);
  f.AdvanceStreams();
  EXPECT_EQ(f.State().stream_top, -1);
  f.AdvanceStreams();
  EXPECT_EQ(f.State().stream_top, -1);
}

// Streams are stepped in table order, so the eraser added after the tracer draws last over their
// shared cell.
TEST(Streams, YoungerStreamDrawsLastWhereTheyMeet) {
  EngineRig rig(EmptyPool());
  auto& f = rig.form->rain();
  f.PaintCell(8, 4, 'A', PaintKind::kTrail);
  AddStream(f, 8, 3, StreamKind::kTracer);  // head to 4: bright
  AddStream(f, 8, 3, StreamKind::kEraser);  // head to 4: dim, emptied
  f.AdvanceStreams();
  EXPECT_EQ(rig.CellColour(8, 4), kDimGreen);
  EXPECT_EQ(f.State().glyphs[8][4], 32);
}

}  // namespace cirrel::test
