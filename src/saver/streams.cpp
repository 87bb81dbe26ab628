// Tracers and erasers: heads that fall one row per tick down one column, then retire.

#include "saver/rain.h"

namespace cirrel {

void Rain::SpawnStream(std::int32_t level, StreamKind kind) {
  if (level <= 0) return;
  // Level 1 spawns on one tick in four and level 4 on every tick; once stream_top reaches
  // kLastStreamIndex no new stream starts.
  if (Random(5 - level) != 0) return;
  if (state_.stream_top >= kLastStreamIndex) return;
  // stream_top is the index of the last live stream, -1 when none.
  ++state_.stream_top;
  RainStream& stream = state_.streams[static_cast<std::size_t>(state_.stream_top)];
  stream.row = 0;
  stream.col = static_cast<std::uint8_t>(Random(state_.col_max + 1));
  stream.kind = kind;
}

// Moves the stream's head down one row and draws it; true once it has reached the last row.
bool Rain::StepStream(RainStream& stream) {
  const auto c = static_cast<std::int16_t>(stream.col);
  const auto r = static_cast<std::int16_t>(++stream.row);
  auto& column = state_.glyphs[static_cast<std::size_t>(c)];
  const auto cell = [&](int row) { return column[static_cast<std::size_t>(row)]; };
  const bool tracer = stream.kind == StreamKind::kTracer;
  if (tracer) {
    // A tracer fills an empty cell with a new glyph, turns the row above from head to trail and
    // draws its head bright.
    if (cell(r) == 32) column[static_cast<std::size_t>(r)] = PickGlyph();
    PaintCell(c, static_cast<std::int16_t>(r - 1), cell(r - 1), PaintKind::kTrail);
    PaintCell(c, r, cell(r), PaintKind::kHead);
  } else {
    // An eraser leaves its head dim and its cell empty, and blanks the row two above, so one dim
    // cell trails it; at the last row the row above is blanked too.
    PaintCell(c, r, cell(r), PaintKind::kDim);
    column[static_cast<std::size_t>(r)] = 32;
    if (r > 1) PaintCell(c, static_cast<std::int16_t>(r - 2), cell(r - 2), PaintKind::kBlank);
  }
  const bool finished = r >= state_.row_max;
  if (finished && !tracer) {
    PaintCell(c, static_cast<std::int16_t>(r - 1), cell(r - 1), PaintKind::kBlank);
  }
  return finished;
}

void Rain::AdvanceStreams() {
  if (state_.stream_top == -1) return;
  const int live = state_.stream_top + 1;
  int kept = 0;
  for (int i = 0; i < live; ++i) {
    auto& streams = state_.streams;
    if (StepStream(streams[static_cast<std::size_t>(i)])) continue;
    // Compacts the survivors in place, in order; kept never passes i, so no unvisited stream is
    // overwritten.
    if (kept != i) streams[static_cast<std::size_t>(kept)] = streams[static_cast<std::size_t>(i)];
    ++kept;
  }
  state_.stream_top = static_cast<std::int16_t>(kept - 1);
}

}  // namespace cirrel
