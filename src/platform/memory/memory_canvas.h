#pragma once

// The software raster: canvases and bitmaps held in memory, one byte per pixel indexing a colour
// table that all surfaces of one backend share. The rain uses black and four greens only.
// Pixels are stored column by column, so that a column strip the rain scrolls down is a few long
// runs of memory rather than many short ones.

#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/canvas.h"
#include "platform/memory/cell_cache.h"
#include "platform/memory/glyph_rasteriser.h"

namespace cirrel {

// The colours a backend's surfaces have used, in order of first use; at most 256.
class ColourTable {
 public:
  std::uint8_t IndexOf(ColourRef colour);
  ColourRef ColourAt(std::uint8_t index) const { return colours_[index]; }
  std::size_t Size() const { return colours_.size(); }

 private:
  std::vector<ColourRef> colours_{kBlack};
};

struct MemoryBackend {
  explicit MemoryBackend(int dpi = 96) : glyphs(dpi), cells(glyphs) {}
  ColourTable colours;
  GlyphRasteriser glyphs;
  CellCache cells;
  // Surfaces that hold one composed cell keep its description and take its pixels from the
  // cache; off, every operation draws pixel by pixel (the two give the same pixels).
  bool compose_cells = true;
  // Pixel bytes copied onto surfaces so far: the work a frame could not avoid, for benchmarks.
  std::uint64_t bytes_copied = 0;
  // Where the backend says what the user should know (a glyph set no font has), once each.
  std::ostream* notices = &std::cerr;
  bool told_missing_glyphs = false;
};

class MemoryCanvas : public PaintCanvas {
 public:
  explicit MemoryCanvas(MemoryBackend& backend) : backend_(&backend) {}

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void FillRect(const Rect& rect) override;
  void CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) override;
  void Draw(int x, int y, CanvasBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override;
  void GlyphOut(const Rect& box, char32_t code, std::u32string_view set) override;
  bool HasGlyphs(std::u32string_view characters) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // New pixels are black; kept pixels stay where they were.
  void Resize(int width, int height);
  ColourRef Pixel(int x, int y) const;
  // Row y's colour indices, columns left to right - 1 (within the surface), into out.
  void ReadRow(int y, int left, int right, std::uint8_t* out) const;
  // All colour indices, column by column (Height() bytes each), valid until the next change.
  const std::uint8_t* ColumnPixels() const {
    Settle();
    return pixels_.data();
  }
  MemoryBackend& Backend() const { return *backend_; }
  // Sets the area (clipped to the surface) to one colour, whatever the pen and brush.
  void FillArea(const Rect& area, ColourRef colour) {
    Fill(area.Left, area.Top, area.Right, area.Bottom, colour);
  }
  // Copies a block of width x height colour indices, stored column by column, with its top left
  // corner at (x, y), clipped to the surface.
  void DrawColumns(int x, int y, const std::uint8_t* columns, int width, int height) {
    Blit(x, y, columns, width, height);
  }
  // The composed cell the surface holds, or nothing when its pixels are no such cell.
  const ComposedCell* Composed() const { return composed_ ? &cell_ : nullptr; }

 private:
  void Fill(int left, int top, int right, int bottom, ColourRef colour);
  void CopyPixels(const Rect& dest, MemoryCanvas& from, const Rect& src);
  void Blit(int x, int y, const std::uint8_t* pixels, int width, int height);
  bool CoversAll(int left, int top, int right, int bottom) const;
  // Whether one glyph drawn now may join the description of the black cell the surface holds.
  bool CanComposeGlyph() const {
    return backend_->compose_cells && composed_ && cell_.font < 0 &&
           Brush.Style == BrushStyle::kClear;
  }
  // A glyph at (x, y) as TextOut draws it, or one of a set fitted into the box.
  void ComposeGlyph(char32_t glyph, const Rect& box, std::u32string_view set = {});
  // Brings the pixels up to date with the composed cell the surface holds.
  void Settle() const;
  // The surface is about to change in a way no description covers.
  void Forget() {
    Settle();
    composed_ = false;
  }
  std::uint8_t* Column(int x) { return pixels_.data() + static_cast<std::ptrdiff_t>(x) * height_; }
  const std::uint8_t* Column(int x) const {
    return pixels_.data() + static_cast<std::ptrdiff_t>(x) * height_;
  }

  MemoryBackend* backend_;
  int width_ = 0;
  int height_ = 0;
  mutable std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> scratch_;
  // When composed_, the surface is the cell `cell_`; when also stale_, pixels_ lag behind it.
  bool composed_ = false;
  mutable bool stale_ = false;
  ComposedCell cell_;
};

class MemoryBitmap final : public CanvasBitmap {
 public:
  explicit MemoryBitmap(MemoryBackend& backend) : canvas_(backend) {}
  PaintCanvas& Canvas() override { return canvas_; }
  MemoryCanvas& Surface() { return canvas_; }
  int Width() const override { return canvas_.Width(); }
  int Height() const override { return canvas_.Height(); }
  void SetWidth(int width) override { canvas_.Resize(width, canvas_.Height()); }
  void SetHeight(int height) override { canvas_.Resize(canvas_.Width(), height); }
  void SetMonochrome(bool monochrome) override { monochrome_ = monochrome; }

 private:
  MemoryCanvas canvas_;
  bool monochrome_ = false;
};

}  // namespace cirrel
