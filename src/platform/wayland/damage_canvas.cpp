#include "platform/wayland/damage_canvas.h"

#include <algorithm>
#include <array>

namespace cirrel {

namespace {

constexpr int kBand = 16;  // columns copied together

TRect Ordered(int x1, int y1, int x2, int y2) {
  return TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

void DamageCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  MemoryCanvas::Rectangle(x1, y1, x2, y2);
  damage_.Add(Ordered(x1, y1, x2, y2));
}

void DamageCanvas::FillRect(const TRect& rect) {
  MemoryCanvas::FillRect(rect);
  damage_.Add(rect);
}

void DamageCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& src) {
  MemoryCanvas::CopyRect(dest, source, src);
  damage_.Add(Ordered(dest.Left, dest.Top, dest.Right, dest.Bottom));  // mirrored: Right < Left
}

void DamageCanvas::Draw(int x, int y, TBitmap& bitmap) {
  MemoryCanvas::Draw(x, y, bitmap);
  damage_.Add(TRect{x, y, x + bitmap.Width(), y + bitmap.Height()});
}

void DamageCanvas::TextOut(int x, int y, std::string_view text) {
  MemoryCanvas::TextOut(x, y, text);
  damage_.AddAll();  // the rain never writes text on its window; a glyph's extent is not kept
}

void DamageCanvas::SetSize(int width, int height) {
  Resize(width, height);
  damage_.SetBounds(Width(), Height());
  damage_.AddAll();
}

DamageList DamageCanvas::TakeDamage() {
  DamageList taken = damage_;
  damage_.Clear();
  return taken;
}

void CopyToXrgb(const MemoryCanvas& canvas, const TRect& area, std::uint32_t* image, int stride) {
  const ColourTable& colours = canvas.Backend().colours;
  std::array<std::uint32_t, 256> words{};
  for (std::size_t i = 0; i < colours.Size(); ++i) {
    const TColor c = colours.ColourAt(static_cast<std::uint8_t>(i));
    words[i] = (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
  }
  const int left = std::max(area.Left, 0), top = std::max(area.Top, 0);
  const int right = std::min(area.Right, canvas.Width());
  const int bottom = std::min(area.Bottom, canvas.Height());
  if (right <= left || bottom <= top) return;
  const std::uint8_t* columns = canvas.ColumnPixels();
  const std::ptrdiff_t height = canvas.Height();
  // A band of columns at a time: each row then reads a few sequential columns and writes one
  // short run of the image, where a column at a time would write a word per image row.
  for (int band = left; band < right; band += kBand) {
    const int band_end = std::min(band + kBand, right);
    for (int y = top; y < bottom; ++y) {
      std::uint32_t* out = image + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = band; x < band_end; ++x)
        out[x] = words[columns[x * height + y]];
    }
  }
}

}  // namespace cirrel
