// Tracers and erasers: heads that fall one row per tick down one column, then retire.

#include "saver/saver_form.h"

namespace cirrel {

void TSaverForm::SpawnStream(std::int32_t level, TStreamKind kind) {
  if (level <= 0) return;
  if (Random(5 - level) != 0) return;
  if (FStreamTop >= kLastStreamIndex) return;
  ++FStreamTop;
  const auto at = static_cast<std::size_t>(FStreamTop);
  FStreamRow[at] = 0;
  FStreamCol[at] = static_cast<std::uint8_t>(Random(FColMax + 1));
  FStreamKind[at] = kind;
}

void TSaverForm::StepStream(int index, bool& finished) {
  const auto at = static_cast<std::size_t>(index);
  const auto c = static_cast<std::int16_t>(FStreamCol[at]);
  const auto r = static_cast<std::int16_t>(++FStreamRow[at]);
  auto& column = FGlyphs[static_cast<std::size_t>(c)];
  const auto cell = [&](int row) { return column[static_cast<std::size_t>(row)]; };
  const bool tracer = FStreamKind[at] == skTracer;
  if (tracer) {
    if (cell(r) == 32) column[static_cast<std::size_t>(r)] = PickGlyph();
    PaintCell(c, static_cast<std::int16_t>(r - 1), cell(r - 1), pkTrail);
    PaintCell(c, r, cell(r), pkHead);
  } else {
    PaintCell(c, r, cell(r), pkDim);
    column[static_cast<std::size_t>(r)] = 32;
    if (r > 1) PaintCell(c, static_cast<std::int16_t>(r - 2), cell(r - 2), pkBlank);
  }
  finished = r >= FRowMax;
  if (finished && !tracer) PaintCell(c, static_cast<std::int16_t>(r - 1), cell(r - 1), pkBlank);
}

void TSaverForm::AdvanceStreams() {
  if (FStreamTop == -1) return;
  const int live = FStreamTop + 1;
  int kept = 0;
  for (int i = 0; i < live; ++i) {
    bool finished = false;
    StepStream(i, finished);
    if (finished) continue;
    if (kept != i) {
      const auto from = static_cast<std::size_t>(i);
      const auto to = static_cast<std::size_t>(kept);
      FStreamCol[to] = FStreamCol[from];
      FStreamRow[to] = FStreamRow[from];
      FStreamKind[to] = FStreamKind[from];
    }
    ++kept;
  }
  FStreamTop = static_cast<std::int16_t>(kept - 1);
}

}  // namespace cirrel
