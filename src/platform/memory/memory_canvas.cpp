/*
 * Draws into in-memory surfaces that keep one colour-index byte per pixel, column by column, with
 * indices into the backend's shared ColourTable. A surface can instead hold a description of one
 * black cell with at most one glyph (cell_), and take its pixels lazily from the backend's cell
 * cache. Settle brings pixels_ up to date with that description, and Forget settles and then drops
 * the description before any change the description cannot express. Every pixel-level path (Fill,
 * CopyPixels, Blit, the glyph stamps) calls Forget before writing, and readers call Settle first.
 */
#include "platform/memory/memory_canvas.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "platform/canvas_rules.h"

namespace cirrel {

namespace {

// What a glyph set no installed face draws says: the set's characters come from fallback faces,
// and a free one that has the half-width katakana is one package away.
constexpr const char* kMissingGlyphsNote =
    "cirrel: no installed font has the glyph set's characters, so the rain shows the font's own "
    "glyphs; install a font that has them (on Debian: fonts-vlgothic)";

// Hands back the source as a MemoryCanvas, and throws unless it is this surface or another canvas
// of the same backend, since a colour index only means the same colour within one backend's table.
MemoryCanvas& SameBackend(MemoryCanvas& self, PaintCanvas& canvas, const MemoryBackend& backend) {
  if (&canvas == &self) return self;  // scrolling copies within one surface, many times a tick
  auto* memory = dynamic_cast<MemoryCanvas*>(&canvas);
  if (!memory || &memory->Backend() != &backend) {
    throw std::invalid_argument("a memory canvas copies only from its own backend's canvases");
  }
  return *memory;
}

// Copies one column of a cell: short runs, so the common lengths go as two overlapping
// fixed-size moves rather than a library call each.
void CopyColumn(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  // For n = 20, bytes 0–15 and then 4–19 are copied; the overlap rewrites bytes 4–15 with the same
  // values, so any length from 16 to 32 takes exactly two moves. Lengths below 8 or above 32 take
  // one memcpy of n.
  if (n >= 16 && n <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    std::memcpy(to, from, n);
  }
}

}  // namespace

// Linear search in first-use order, so a new colour's index is its position; the table starts with
// black at index 0. The 257th distinct colour throws before it is appended, which keeps every
// index within a byte.
std::uint8_t ColourTable::IndexOf(ColourRef colour) {
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    if (colours_[i] == colour) return static_cast<std::uint8_t>(i);
  }
  if (colours_.size() == 256) throw std::length_error("a memory canvas holds at most 256 colours");
  colours_.push_back(colour);
  return static_cast<std::uint8_t>(colours_.size() - 1);
}

// The flag is cleared first, so later calls return at once; mutable state lets const readers such
// as Pixel settle.
void MemoryCanvas::Settle() const {
  if (!stale_) return;
  stale_ = false;
  const auto& pixels = backend_->cells.Pixels(cell_);
  std::copy(pixels.begin(), pixels.end(), pixels_.begin());
}

// Storage is column-major, so a row takes one byte from each column at offset y; nothing here
// clips, so y and left..right must lie within the surface.
void MemoryCanvas::ReadRow(int y, int left, int right, std::uint8_t* out) const {
  Settle();
  for (int x = left; x < right; ++x)
    out[x - left] = Column(x)[y];
}

// Negative sizes become 0. For example, resizing 4x3 to 2x5 copies rows 0–2 of columns 0–1 into
// columns of stride 5, and leaves rows 3–4 as index 0, black.
void MemoryCanvas::Resize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return;
  // Settles first, so a composed surface keeps its drawn pixels.
  Forget();
  std::vector<std::uint8_t> resized(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const int keep_h = std::min(height, height_);
  // A side of 0 keeps no pixels (and an empty buffer has no address to copy to or from).
  const int keep_w = keep_h > 0 ? std::min(width, width_) : 0;
  for (int x = 0; x < keep_w; ++x) {
    std::memcpy(resized.data() + static_cast<std::ptrdiff_t>(x) * height, Column(x),
                static_cast<std::size_t>(keep_h));
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

ColourRef MemoryCanvas::Pixel(int x, int y) const {
  // Reads outside the surface report black and touch no memory.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kBlack;
  Settle();
  return backend_->colours.ColourAt(Column(x)[y]);
}

bool MemoryCanvas::CoversAll(int left, int top, int right, int bottom) const {
  return left <= 0 && top <= 0 && right >= width_ && bottom >= height_;
}

void MemoryCanvas::Fill(int left, int top, int right, int bottom, ColourRef colour) {
  // A black fill of the whole surface becomes an empty composed cell of the surface's size with no
  // pixel written; stale_ makes the next read take its pixels from the cache.
  if (backend_->compose_cells && colour == kBlack && CoversAll(left, top, right, bottom)) {
    composed_ = true;
    stale_ = true;
    cell_ = ComposedCell{width_, height_};
    return;
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  // An area clipped to nothing returns before Forget, so a fill that changes nothing leaves a
  // composed surface composed.
  if (left >= right || top >= bottom) return;
  Forget();
  const std::uint8_t index = backend_->colours.IndexOf(colour);
  for (int x = left; x < right; ++x) {
    std::memset(Column(x) + top, index, static_cast<std::size_t>(bottom - top));
  }
  backend_->bytes_copied +=
      static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
}

void MemoryCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  // Each area the pen and brush give is drawn through Fill, so clipping and composition apply to
  // it alike.
  RectangleFills(Pen, Brush, x1, y1, x2, y2,
                 [this](int l, int t, int r, int b, ColourRef c) { Fill(l, t, r, b, c); });
}

void MemoryCanvas::FillRect(const Rect& rect) {
  FillRectFills(Brush, rect,
                [this](int l, int t, int r, int b, ColourRef c) { Fill(l, t, r, b, c); });
}

void MemoryCanvas::CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) {
  MemoryCanvas& from = SameBackend(*this, source, *backend_);
  // A destination whose Right is left of its Left asks for a horizontal mirror; its width is then
  // Left - Right.
  const bool mirrored = dest.Right < dest.Left;
  const int width = mirrored ? dest.Left - dest.Right : dest.Right - dest.Left;
  const int height = dest.Bottom - dest.Top;
  if (width != src.Right - src.Left || height != src.Bottom - src.Top) {
    throw std::invalid_argument("CopyRect copies between rectangles of the same size");
  }
  if (width <= 0 || height <= 0) return;
  const bool whole_source =
      src.Left == 0 && src.Top == 0 && width == from.width_ && height == from.height_;
  const bool whole_dest = (mirrored ? dest.Right : dest.Left) == 0 && dest.Top == 0 &&
                          width == width_ && height == height_;
  // When both rectangles cover their whole surfaces and the source holds a description, the
  // destination copies the description instead of pixels. Mirroring flips the cell's mirrored
  // flag, so mirroring a mirrored cell gives an unmirrored one.
  if (backend_->compose_cells && &from != this && from.composed_ && whole_source && whole_dest) {
    composed_ = true;
    stale_ = true;
    cell_ = from.cell_;
    cell_.mirrored = cell_.mirrored != mirrored;
    return;
  }
  // CopyPixels reads from.pixels_ directly, so a stale source must be settled first.
  from.Settle();
  CopyPixels(dest, from, src);
}

void MemoryCanvas::CopyPixels(const Rect& dest, MemoryCanvas& from, const Rect& src) {
  Forget();
  const bool mirrored = dest.Right < dest.Left;
  const int width = src.Right - src.Left;
  const int height = src.Bottom - src.Top;
  // Clip the rows against both surfaces.
  int sy = src.Top, dy = dest.Top, h = height;
  // For example, with sy = -2 and dy = 1, lead_y is 2, so sy becomes 0 and dy becomes 3. h loses
  // those 2 rows and is then cut to the rows left in both surfaces.
  const int lead_y = std::max({0, -sy, -dy});
  sy += lead_y;
  dy += lead_y;
  h = std::min({h - lead_y, from.height_ - sy, height_ - dy});
  if (h <= 0) return;
  const auto bytes = static_cast<std::size_t>(h);
  if (mirrored) {
    // Source column i lands in destination column dest.Left - 1 - i.
    if (&from == this) {
      // A mirror within one surface could overwrite a column before reading it, so it reads from a
      // snapshot.
      scratch_.assign(pixels_.begin(), pixels_.end());
    }
    const std::uint8_t* source = &from == this ? scratch_.data() : from.pixels_.data();
    for (int i = 0; i < width; ++i) {
      const int sx = src.Left + i, tx = dest.Left - 1 - i;
      if (sx < 0 || sx >= from.width_ || tx < 0 || tx >= width_) continue;
      std::memcpy(Column(tx) + dy, source + static_cast<std::ptrdiff_t>(sx) * from.height_ + sy,
                  bytes);
    }
    return;
  }
  // Columns in an order that reads every source column before it is overwritten; within a
  // column memmove keeps overlapping runs whole.
  const bool leftward = &from == this && dest.Left > src.Left;
  for (int k = 0; k < width; ++k) {
    const int i = leftward ? width - 1 - k : k;
    const int sx = src.Left + i, tx = dest.Left + i;
    if (sx < 0 || sx >= from.width_ || tx < 0 || tx >= width_) continue;
    std::memmove(Column(tx) + dy, from.Column(sx) + sy, bytes);
    backend_->bytes_copied += bytes;
  }
}

void MemoryCanvas::Blit(int x, int y, const std::uint8_t* pixels, int width, int height) {
  Forget();
  const int left = std::max(0, x), right = std::min(width_, x + width);
  const int top = std::max(0, y), bottom = std::min(height_, y + height);
  if (left >= right || top >= bottom) return;
  const auto rows = static_cast<std::size_t>(bottom - top);
  for (int tx = left; tx < right; ++tx) {
    // The source is width x height, column-major, so destination column tx reads source column tx
    // - x, starting at row top - y.
    CopyColumn(Column(tx) + top, pixels + static_cast<std::ptrdiff_t>(tx - x) * height + (top - y),
               rows);
  }
  backend_->bytes_copied +=
      static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
}

void MemoryCanvas::Draw(int x, int y, CanvasBitmap& bitmap) {
  // The exact type is a cheaper test than a dynamic_cast, and no class derives from it.
  if (typeid(bitmap) != typeid(MemoryBitmap)) {
    throw std::invalid_argument("Draw needs a bitmap of the memory backend");
  }
  const MemoryCanvas& from = static_cast<MemoryBitmap&>(bitmap).Surface();
  if (&from == this) return;  // a surface drawn onto itself at its own place changes nothing
  // A stale source is read straight from the cache, with no need to settle it through a const
  // reference.
  const std::uint8_t* pixels =
      from.stale_ ? backend_->cells.Pixels(from.cell_).data() : from.pixels_.data();
  Blit(x, y, pixels, from.width_, from.height_);
}

void MemoryCanvas::ComposeGlyph(char32_t glyph, const Rect& box, std::u32string_view set) {
  // The cell stores positions as int16, so they are clamped to ±30000.
  const auto small = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -30000, 30000)); };
  cell_.font = backend_->cells.FontId(Font.Name, Font.Bold, Font.Size, set);
  cell_.glyph = glyph;
  // An empty set marks a TextOut glyph at a point (box 0 x 0); otherwise each side counts at least
  // 1.
  cell_.box_width = set.empty() ? 0 : small(std::max(box.Right - box.Left, 1));
  cell_.box_height = set.empty() ? 0 : small(std::max(box.Bottom - box.Top, 1));
  cell_.colour = backend_->colours.IndexOf(Font.Color);
  cell_.text_x = small(box.Left);
  cell_.text_y = small(box.Top);
  stale_ = true;
}

void MemoryCanvas::TextOut(int x, int y, std::string_view text) {
  // The colour enters the table before the test, so either path adds it, and a full table throws
  // here.
  const std::uint8_t index = backend_->colours.IndexOf(Font.Color);
  // Only a single character onto a composable black cell joins the description; any other text is
  // stamped pixel by pixel, with the pen advancing by each mask.
  if (text.size() == 1 && CanComposeGlyph()) {
    ComposeGlyph(static_cast<std::uint8_t>(text[0]), Rect{x, y, x, y});
    return;
  }
  Forget();
  int pen = x;
  for (const char ch : text) {
    const GlyphMask& mask =
        backend_->glyphs.Glyph(Font.Name, Font.Bold, Font.Size, static_cast<std::uint8_t>(ch));
    StampGlyph(pixels_.data(), width_, height_, mask, pen + mask.left, y + mask.top, index);
    pen += mask.advance;
  }
}

void MemoryCanvas::GlyphOut(const Rect& box, char32_t code, std::u32string_view set) {
  // A box of no area, or an empty set, draws nothing and keeps the surface as it was.
  if (box.Right <= box.Left || box.Bottom <= box.Top || set.empty()) return;
  if (CanComposeGlyph()) {
    ComposeGlyph(code, box, set);
    return;
  }
  const std::uint8_t index = backend_->colours.IndexOf(Font.Color);
  Forget();
  const GlyphMask& mask = backend_->glyphs.SetGlyph(Font.Name, Font.Bold, Font.Size, code, set,
                                                    box.Right - box.Left, box.Bottom - box.Top);
  StampGlyph(pixels_.data(), width_, height_, mask, box.Left + mask.left, box.Top + mask.top,
             index);
}

bool MemoryCanvas::HasGlyphs(std::u32string_view characters) {
  if (backend_->glyphs.HasCharacters(Font.Name, Font.Bold, Font.Size, characters)) return true;
  // The note goes out once per backend and only when a stream is set; every call without the
  // characters still returns false.
  if (!backend_->told_missing_glyphs && backend_->notices) {
    *backend_->notices << kMissingGlyphsNote << '\n';
    backend_->told_missing_glyphs = true;
  }
  return false;
}

}  // namespace cirrel
