// Drawing one cell: composed off screen in the glyph bitmap, mirrored when asked, then copied to
// the window in one piece.

#include "saver/saver_form.h"

namespace cirrel {

namespace {

TColor FontColourFor(TPaintKind kind, bool flash_on, const RainShades& shades) {
  switch (kind) {
    case pkDim:
      return shades.dim;
    case pkTrail:
    case pkShockErase:
      return shades.trail;
    case pkHead:
      return flash_on ? shades.flash : shades.bright;
    case pkShock:
      return shades.bright;
    case pkBlank:
      break;
  }
  return clBlack;
}

}  // namespace

// The font's own glyph for the byte, or the glyph set's character for it fitted into its box.
void TSaverForm::DrawGlyph(TCanvas& cell, int y, std::uint8_t glyph) {
  if (FGlyphSet == GlyphSet::kFont) {
    const char text[1] = {static_cast<char>(glyph)};
    cell.TextOut(0, y, std::string_view(text, 1));
    return;
  }
  if (const char32_t code = GlyphSetCharacter(FGlyphSet, glyph)) {
    cell.GlyphOut(GlyphBox(), code, GlyphSetCharacters(FGlyphSet));
  }
}

void TSaverForm::PaintCell(std::int16_t col, std::int16_t row, std::uint8_t glyph,
                           TPaintKind kind) {
  const int y = -(FFontSize / 4) - 1;
  TCanvas& cell = FGlyphBitmap->Canvas();
  cell.Pen.Style = TPenStyle::psClear;
  cell.Brush.Style = TBrushStyle::bsSolid;
  cell.Brush.Color = clBlack;
  cell.Rectangle(0, 0, FCellSize + 2, FCellSize + 2);
  if (kind != pkBlank) {
    cell.Font.Color = FontColourFor(kind, FFlashOn, FShades);
    cell.Pen.Style = TPenStyle::psSolid;
    cell.Brush.Style = TBrushStyle::bsClear;
    DrawGlyph(cell, y, glyph);
  }
  TBitmap* finished = FGlyphBitmap.get();
  if (FFlipped) {
    // One mirrored copy: pixel column x lands in column FCellSize - 1 - x.
    TCanvas& mirror = FMirrorBitmap->Canvas();
    mirror.CopyMode = SRCCOPY;
    mirror.CopyRect(TRect{FCellSize, 0, 0, FCellSize}, cell, TRect{0, 0, FCellSize, FCellSize});
    finished = FMirrorBitmap.get();
  }
  WindowCanvas().Draw(col * FCellSize, row * FCellSize, *finished);
  if (kind < pkShock) {
    FGlyphs[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)] = glyph;
  }
}

}  // namespace cirrel
