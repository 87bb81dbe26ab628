#include "platform/memory/memory_canvas.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace cirrel {

std::uint8_t ColourTable::IndexOf(TColor colour) {
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    if (colours_[i] == colour) return static_cast<std::uint8_t>(i);
  }
  if (colours_.size() == 256) throw std::length_error("a memory canvas holds at most 256 colours");
  colours_.push_back(colour);
  return static_cast<std::uint8_t>(colours_.size() - 1);
}

void MemoryCanvas::Resize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return;
  std::vector<std::uint8_t> resized(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const int keep_w = std::min(width, width_);
  // A side of 0 keeps no pixels (and an empty buffer has no address to copy to or from).
  const int keep_h = keep_w > 0 ? std::min(height, height_) : 0;
  for (int y = 0; y < keep_h; ++y) {
    std::memcpy(resized.data() + static_cast<std::ptrdiff_t>(y) * width, Row(y),
                static_cast<std::size_t>(keep_w));
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

TColor MemoryCanvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  return backend_->colours.ColourAt(Row(y)[x]);
}

void MemoryCanvas::Fill(int left, int top, int right, int bottom, TColor colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (left >= right || top >= bottom) return;
  const std::uint8_t index = backend_->colours.IndexOf(colour);
  for (int y = top; y < bottom; ++y) {
    std::memset(Row(y) + left, index, static_cast<std::size_t>(right - left));
  }
}

void MemoryCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (Pen.Style == TPenStyle::psClear) {
    if (Brush.Style == TBrushStyle::bsSolid) Fill(x1, y1, x2 - 1, y2 - 1, Brush.Color);
    return;
  }
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  if (Brush.Style == TBrushStyle::bsSolid) Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, Brush.Color);
  Fill(x1, y1, x2, y1 + 1, Pen.Color);
  Fill(x1, y2 - 1, x2, y2, Pen.Color);
  Fill(x1, y1, x1 + 1, y2, Pen.Color);
  Fill(x2 - 1, y1, x2, y2, Pen.Color);
}

void MemoryCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == TBrushStyle::bsSolid) {
    Fill(rect.Left, rect.Top, rect.Right, rect.Bottom, Brush.Color);
  }
}

void MemoryCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& src) {
  auto* from = dynamic_cast<MemoryCanvas*>(&source);
  if (!from || from->backend_ != backend_) {
    throw std::invalid_argument("CopyRect needs a canvas of the same memory backend");
  }
  const bool mirrored = dest.Right < dest.Left;
  const int width = mirrored ? dest.Left - dest.Right : dest.Right - dest.Left;
  const int height = dest.Bottom - dest.Top;
  if (width != src.Right - src.Left || height != src.Bottom - src.Top) {
    throw std::invalid_argument("CopyRect copies between rectangles of the same size");
  }
  if (width <= 0 || height <= 0) return;
  const int dest_left = mirrored ? dest.Right : dest.Left;
  if (!mirrored) {
    // Clip the pair of rectangles against both surfaces, then move rows in an order that reads
    // every source row before it is overwritten.
    int sx = src.Left, sy = src.Top, dx = dest_left, dy = dest.Top, w = width, h = height;
    const auto clip = [&](int& a, int& b, int& len, int limit_a, int limit_b) {
      const int lead = std::max({0, -a, -b});
      a += lead;
      b += lead;
      len -= lead;
      len = std::min({len, limit_a - a, limit_b - b});
    };
    clip(sx, dx, w, from->width_, width_);
    clip(sy, dy, h, from->height_, height_);
    if (w <= 0 || h <= 0) return;
    const bool upward = from == this && dy > sy;
    for (int i = 0; i < h; ++i) {
      const int row = upward ? h - 1 - i : i;
      std::memmove(Row(dy + row) + dx, from->Row(sy + row) + sx, static_cast<std::size_t>(w));
    }
    return;
  }
  // Mirrored: source column i lands in destination column dest.Left - 1 - i. Only the columns i
  // whose source and destination both lie on their surfaces move; the whole source is read first,
  // since it may be this canvas.
  const int first = std::max({0, -src.Left, dest.Left - width_});
  const int last = std::min({width, from->width_ - src.Left, dest.Left});  // one past
  if (first >= last) return;
  const auto span = static_cast<std::size_t>(last - first);
  scratch_.resize(span * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const int sy = src.Top + y;
    if (sy < 0 || sy >= from->height_) continue;
    std::memcpy(scratch_.data() + static_cast<std::size_t>(y) * span,
                from->Row(sy) + src.Left + first, span);
  }
  for (int y = 0; y < height; ++y) {
    const int sy = src.Top + y;
    const int ty = dest.Top + y;
    if (sy < 0 || sy >= from->height_ || ty < 0 || ty >= height_) continue;
    const std::uint8_t* in = scratch_.data() + static_cast<std::size_t>(y) * span;
    std::uint8_t* out = Row(ty) + dest.Left - 1 - first;
    for (std::size_t k = 0; k < span; ++k) *(out - k) = in[k];
  }
}

void MemoryCanvas::Draw(int x, int y, TBitmap& bitmap) {
  auto* image = dynamic_cast<MemoryBitmap*>(&bitmap);
  if (!image) throw std::invalid_argument("Draw needs a bitmap of the memory backend");
  MemoryCanvas& from = image->Surface();
  CopyRect(TRect{x, y, x + from.width_, y + from.height_}, from,
           TRect{0, 0, from.width_, from.height_});
}

void MemoryCanvas::TextOut(int x, int y, std::string_view text) {
  const std::uint8_t index = backend_->colours.IndexOf(Font.Color);
  int pen = x;
  for (const char ch : text) {
    const GlyphMask& mask =
        backend_->glyphs.Glyph(Font.Name, Font.Bold, Font.Size, static_cast<std::uint8_t>(ch));
    const int left = pen + mask.left;
    const int top = y + mask.top;
    for (int my = 0; my < mask.height; ++my) {
      const int ty = top + my;
      if (ty < 0 || ty >= height_) continue;
      std::uint8_t* row = Row(ty);
      const std::uint8_t* bits = mask.bits.data() + static_cast<std::ptrdiff_t>(my) * mask.width;
      for (int mx = 0; mx < mask.width; ++mx) {
        const int tx = left + mx;
        if (bits[mx] && tx >= 0 && tx < width_) row[tx] = index;
      }
    }
    pen += mask.advance;
  }
}

}  // namespace cirrel
