// Columns that slide down one cell and take in a new glyph at the top, and flickering cells.

#include "saver/rain.h"

namespace cirrel {

namespace {

constexpr std::int32_t kFlickerColumns = 200;  // fixed bounds, whatever the grid in use
constexpr std::int32_t kFlickerRows = 150;

}  // namespace

void Rain::ScrollColumns(std::int32_t count) {
  if (!glyph_bitmap_ || count <= 0) return;
  // Columns are picked independently, so one column may be picked more than once in a call and
  // scroll that many cells.
  for (std::int32_t i = 0; i < count; ++i)
    ScrollColumn(Random(state_.col_max + 1));
}

void Rain::ScrollColumn(std::int32_t column) {
  PaintCanvas& canvas = WindowCanvas();
  canvas.CopyMode = kSourceCopy;
  const int x = column * cell_size_;
  auto& cells = state_.glyphs[static_cast<std::size_t>(column)];
  // Shifts from the bottom up so each row is copied before it is overwritten; the glyph that was
  // in row row_max is lost.
  for (int row = state_.row_max - 1; row >= 0; --row) {
    cells[static_cast<std::size_t>(row + 1)] = cells[static_cast<std::size_t>(row)];
  }
  const int h = host_.Height();
  // Moves the column's pixels down one cell to match the shifted glyphs, and the top cell is then
  // blacked out.
  canvas.CopyRect(Rect{x, cell_size_, x + cell_size_, h}, canvas,
                  Rect{x, 0, x + cell_size_, h - cell_size_});
  canvas.Brush.Style = BrushStyle::kSolid;
  canvas.Brush.Color = kBlack;
  canvas.Rectangle(x, 0, x + cell_size_ + 1, cell_size_ + 1);
  if (state_.column_feed[static_cast<std::size_t>(column)]) {
    const std::uint8_t glyph = PickGlyph();
    cells[0] = glyph;
    PaintCell(static_cast<std::int16_t>(column), 0, glyph, PaintKind::kTrail);
  } else {
    // 32 is the value the rain treats as an empty cell: flicker skips it and a tracer gives it a
    // glyph.
    cells[0] = 32;
  }
}

void Rain::FlickerCells(std::int32_t count) {
  if (!glyph_bitmap_ || count <= 0) return;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto column = static_cast<std::int16_t>(Random(kFlickerColumns));
    const auto row = static_cast<std::int16_t>(Random(kFlickerRows));
    // Only occupied cells change, so flicker never lights blank space.
    if (state_.glyphs[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] != 32) {
      PaintCell(column, row, PickGlyph(), PaintKind::kTrail);
    }
  }
}

}  // namespace cirrel
