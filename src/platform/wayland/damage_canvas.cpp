#include "platform/wayland/damage_canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

std::array<std::uint32_t, 256> XrgbWords(const MemoryCanvas& canvas) {
  const ColourTable& colours = canvas.Backend().colours;
  std::array<std::uint32_t, 256> words{};
  for (std::size_t i = 0; i < colours.Size(); ++i) {
    const TColor c = colours.ColourAt(static_cast<std::uint8_t>(i));
    words[i] = (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
  }
  return words;
}

namespace {

// Rows [top, bottom) of `n` columns from `left`, out of the canvas's column-major indices into the
// row-major image: each row reads a few sequential columns and writes one short run of the image,
// where a column at a time would write a word per image row.
void CopyBand(const MemoryCanvas& canvas, const std::array<std::uint32_t, 256>& words, int left,
              int n, std::ptrdiff_t top, std::ptrdiff_t bottom, std::uint32_t* image, int stride) {
  const std::uint8_t* columns = canvas.ColumnPixels();
  const std::ptrdiff_t height = canvas.Height();
  std::uint32_t* out = image + top * stride + left;
  for (std::ptrdiff_t y = top; y < bottom; ++y, out += stride) {
    for (int i = 0; i < n; ++i)
      out[i] = words[columns[(left + i) * height + y]];
  }
}

TRect Clipped(const MemoryCanvas& canvas, const TRect& area) {
  return TRect{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, canvas.Width()),
               std::min(area.Bottom, canvas.Height())};
}

}  // namespace

void CopyToXrgb(const MemoryCanvas& canvas, const TRect& area, std::uint32_t* image, int stride) {
  const auto words = XrgbWords(canvas);
  const TRect r = Clipped(canvas, area);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  for (int band = r.Left; band < r.Right; band += kBand)
    CopyBand(canvas, words, band, std::min(kBand, r.Right - band), r.Top, r.Bottom, image, stride);
}

}  // namespace cirrel
