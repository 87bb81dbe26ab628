// Columns that slide down one cell and take in a new glyph at the top, and flickering cells.

#include "saver/saver_form.h"

namespace cirrel {

namespace {

constexpr std::int32_t kFlickerColumns = 200;  // fixed bounds, whatever the grid in use
constexpr std::int32_t kFlickerRows = 150;

}  // namespace

void TSaverForm::ScrollColumns(std::int32_t count) {
  if (!FGlyphBitmap || count <= 0) return;
  for (std::int32_t i = 0; i < count; ++i) ScrollColumn(Random(FColMax + 1));
}

void TSaverForm::ScrollColumn(std::int32_t column) {
  TCanvas& canvas = WindowCanvas();
  canvas.CopyMode = SRCCOPY;
  const int x = column * FCellSize;
  auto& cells = FGlyphs[static_cast<std::size_t>(column)];
  for (int row = FRowMax - 1; row >= 0; --row) {
    cells[static_cast<std::size_t>(row + 1)] = cells[static_cast<std::size_t>(row)];
  }
  const int h = services_.host.Height();
  canvas.CopyRect(TRect{x, FCellSize, x + FCellSize, h}, canvas,
                  TRect{x, 0, x + FCellSize, h - FCellSize});
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = clBlack;
  canvas.Rectangle(x, 0, x + FCellSize + 1, FCellSize + 1);
  if (FColumnFeed[static_cast<std::size_t>(column)]) {
    const std::uint8_t glyph = PickGlyph();
    cells[0] = glyph;
    PaintCell(static_cast<std::int16_t>(column), 0, glyph, pkTrail);
  } else {
    cells[0] = 32;
  }
}

void TSaverForm::FlickerCells(std::int32_t count) {
  if (!FGlyphBitmap || count <= 0) return;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto column = static_cast<std::int16_t>(Random(kFlickerColumns));
    const auto row = static_cast<std::int16_t>(Random(kFlickerRows));
    if (FGlyphs[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] != 32) {
      PaintCell(column, row, PickGlyph(), pkTrail);
    }
  }
}

}  // namespace cirrel
