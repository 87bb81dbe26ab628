// Drawing one cell: composed off screen in the glyph bitmap, mirrored when asked, then copied to
// the window in one piece.

#include "saver/rain.h"

namespace cirrel {

namespace {

ColourRef FontColourFor(PaintKind kind, bool flash_on, const RainShades& shades) {
  switch (kind) {
    case PaintKind::kDim:
      return shades.dim;
    case PaintKind::kTrail:
    case PaintKind::kShockErase:
      return shades.trail;
    case PaintKind::kHead:
      return flash_on ? shades.flash : shades.bright;
    case PaintKind::kShock:
      return shades.bright;
    case PaintKind::kBlank:
      break;
  }
  return kBlack;
}

}  // namespace

// The font's own glyph for the byte, or the glyph set's character for it fitted into its box.
void Rain::DrawGlyph(PaintCanvas& cell, int y, std::uint8_t glyph) {
  if (glyph_set_ == GlyphSet::kFont) {
    const char text[1] = {static_cast<char>(glyph)};
    cell.TextOut(0, y, std::string_view(text, 1));
    return;
  }
  if (const char32_t code = GlyphSetCharacter(glyph_set_, glyph)) {
    cell.GlyphOut(GlyphBox(), code, GlyphSetCharacters(glyph_set_));
  }
}

void Rain::PaintCell(std::int16_t col, std::int16_t row, std::uint8_t glyph, PaintKind kind) {
  const int y = -(font_size_ / 4) - 1;
  PaintCanvas& cell = glyph_bitmap_->Canvas();
  cell.Pen.Style = PenStyle::kClear;
  cell.Brush.Style = BrushStyle::kSolid;
  cell.Brush.Color = kBlack;
  cell.Rectangle(0, 0, cell_size_ + 2, cell_size_ + 2);
  if (kind != PaintKind::kBlank) {
    cell.Font.Color = FontColourFor(kind, state_.flash_on, shades_);
    cell.Pen.Style = PenStyle::kSolid;
    cell.Brush.Style = BrushStyle::kClear;
    DrawGlyph(cell, y, glyph);
  }
  CanvasBitmap* finished = glyph_bitmap_.get();
  if (flipped_) {
    // One mirrored copy: pixel column x lands in column cell_size_ - 1 - x.
    PaintCanvas& mirror = mirror_bitmap_->Canvas();
    mirror.CopyMode = kSourceCopy;
    mirror.CopyRect(Rect{cell_size_, 0, 0, cell_size_}, cell, Rect{0, 0, cell_size_, cell_size_});
    finished = mirror_bitmap_.get();
  }
  WindowCanvas().Draw(col * cell_size_, row * cell_size_, *finished);
  if (kind < PaintKind::kShock) {
    state_.glyphs[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)] = glyph;
  }
}

}  // namespace cirrel
