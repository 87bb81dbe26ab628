#include "platform/wayland/frame_changes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cirrel {

namespace {

// Columns compared together: a band's changes become one rectangle, from its first changed row to
// its last. A compositor pays for each rectangle as well as for each pixel (a region of many
// rectangles with edges at many heights splits into many more), and a scrolled strip changes
// rows all down the screen anyway.
constexpr int kBand = 32;

std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  return w;
}

// The first row in [top, bottom) where the columns differ, or bottom.
int FirstDifference(const std::uint8_t* now, const std::uint8_t* was, int top, int bottom) {
  int y = top;
  for (; y + 8 <= bottom; y += 8) {
    const std::uint64_t d = Word(now + y) ^ Word(was + y);
    if (d != 0) return y + std::countr_zero(d) / 8;  // little-endian: the lowest byte first
  }
  while (y < bottom && now[y] == was[y])
    ++y;
  return y;
}

// One past the last row in [top, bottom) where the columns differ (a row that differs is known
// to lie there).
int LastDifference(const std::uint8_t* now, const std::uint8_t* was, int top, int bottom) {
  int y = bottom;
  for (; y - 8 >= top; y -= 8) {
    const std::uint64_t d = Word(now + y - 8) ^ Word(was + y - 8);
    if (d != 0) return y - std::countl_zero(d) / 8;
  }
  while (y > top && now[y - 1] == was[y - 1])
    --y;
  return y;
}

}  // namespace

const std::vector<TRect>& FrameChanges::Take(const MemoryCanvas& canvas, const DamageList& drawn) {
  changes_.clear();
  const std::uint8_t* now = canvas.ColumnPixels();
  const std::size_t size =
      static_cast<std::size_t>(canvas.Width()) * static_cast<std::size_t>(canvas.Height());
  if (canvas.Width() != width_ || canvas.Height() != height_ || last_.size() != size) {
    width_ = canvas.Width();
    height_ = canvas.Height();
    last_.assign(now, now + size);
    if (size > 0) changes_.push_back(TRect{0, 0, width_, height_});
    return changes_;
  }
  for (const TRect& r : drawn.Rects()) {
    const TRect clipped{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width_),
                        std::min(r.Bottom, height_)};
    if (clipped.Left < clipped.Right && clipped.Top < clipped.Bottom) Compare(now, clipped);
  }
  return changes_;
}

void FrameChanges::Compare(const std::uint8_t* now, const TRect& area) {
  const std::ptrdiff_t height = height_;
  for (int band = area.Left; band < area.Right; band += kBand) {
    TRect changed{area.Right, area.Bottom, area.Left, area.Top};  // empty until a column differs
    for (int x = band; x < std::min(band + kBand, area.Right); ++x) {
      const std::uint8_t* column = now + x * height;
      std::uint8_t* copy = last_.data() + x * height;
      const int top = FirstDifference(column, copy, area.Top, area.Bottom);
      if (top == area.Bottom) continue;
      const int bottom = LastDifference(column, copy, top, area.Bottom);
      std::memcpy(copy + top, column + top, static_cast<std::size_t>(bottom - top));
      changed = TRect{std::min(changed.Left, x), std::min(changed.Top, top), x + 1,
                      std::max(changed.Bottom, bottom)};
    }
    if (changed.Left < changed.Right) changes_.push_back(changed);
  }
}

}  // namespace cirrel
