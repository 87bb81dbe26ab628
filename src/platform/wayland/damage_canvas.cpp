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

void DamageCanvas::GlyphOut(const TRect& box, char32_t code, std::u32string_view set) {
  MemoryCanvas::GlyphOut(box, code, set);
  damage_.AddAll();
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

namespace {

// Canvas colour index to image word.
std::array<std::uint32_t, 256> ImageWords(const MemoryCanvas& canvas) {
  const ColourTable& colours = canvas.Backend().colours;
  std::array<std::uint32_t, 256> words{};
  for (std::size_t i = 0; i < colours.Size(); ++i) {
    const TColor c = colours.ColourAt(static_cast<std::uint8_t>(i));
    words[i] = (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
  }
  return words;
}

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

// Marks rows [top, bottom) where the two columns differ (a non-zero byte), eight rows a step.
void MarkChangedRows(const std::uint8_t* now, const std::uint8_t* was, std::uint8_t* marks,
                     std::ptrdiff_t top, std::ptrdiff_t bottom) {
  std::ptrdiff_t y = top;
  for (; y + 8 <= bottom; y += 8) {
    std::uint64_t a = 0, b = 0, m = 0;
    std::memcpy(&a, now + y, 8);
    std::memcpy(&b, was + y, 8);
    std::memcpy(&m, marks + y, 8);
    m |= a ^ b;
    std::memcpy(marks + y, &m, 8);
  }
  for (; y < bottom; ++y)
    marks[y] |= static_cast<std::uint8_t>(now[y] ^ was[y]);
}

}  // namespace

void CopyToXrgb(const MemoryCanvas& canvas, const TRect& area, std::uint32_t* image, int stride) {
  const auto words = ImageWords(canvas);
  const TRect r = Clipped(canvas, area);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  for (int band = r.Left; band < r.Right; band += kBand)
    CopyBand(canvas, words, band, std::min(kBand, r.Right - band), r.Top, r.Bottom, image, stride);
}

void CopyChangesToXrgb(const MemoryCanvas& canvas, const TRect& area, std::uint32_t* image,
                       int stride, std::vector<std::uint8_t>& shown) {
  const std::size_t size =
      static_cast<std::size_t>(canvas.Width()) * static_cast<std::size_t>(canvas.Height());
  if (shown.size() != size) {  // nothing known of the image: all of the area goes
    shown.assign(size, 0);
    CopyToXrgb(canvas, TRect{0, 0, canvas.Width(), canvas.Height()}, image, stride);
    std::copy(canvas.ColumnPixels(), canvas.ColumnPixels() + size, shown.begin());
    return;
  }
  const auto words = ImageWords(canvas);
  const TRect r = Clipped(canvas, area);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const std::uint8_t* columns = canvas.ColumnPixels();
  const std::ptrdiff_t height = canvas.Height();
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(height));
  // Band by band: the rows where any column of the band changed. A scrolled strip changes rows
  // all down the screen with black rows between them; those stay as they are.
  for (int band = r.Left; band < r.Right; band += kBand) {
    const int n = std::min(kBand, r.Right - band);
    std::fill(marks.begin() + r.Top, marks.begin() + r.Bottom, std::uint8_t{0});
    for (int x = band; x < band + n; ++x)
      MarkChangedRows(columns + x * height, shown.data() + x * height, marks.data(), r.Top,
                      r.Bottom);
    std::ptrdiff_t first = -1, last = -1;
    for (std::ptrdiff_t y = r.Top; y < r.Bottom;) {
      if (!marks[static_cast<std::size_t>(y)]) {
        ++y;
        continue;
      }
      std::ptrdiff_t end = y + 1;
      while (end < r.Bottom && marks[static_cast<std::size_t>(end)])
        ++end;
      CopyBand(canvas, words, band, n, y, end, image, stride);
      if (first < 0) first = y;
      last = end;
      y = end;
    }
    if (first < 0) continue;
    for (int x = band; x < band + n; ++x)
      std::copy(columns + x * height + first, columns + x * height + last,
                shown.begin() + x * height + first);
  }
}

}  // namespace cirrel
