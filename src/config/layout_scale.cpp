/*
 * Scales the 96-dpi layout's lengths to a display's dpi in 64-bit integer arithmetic; a rectangle
 * scales its place and its size separately.
 */
#include "config/layout_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cirrel {

LayoutScale::LayoutScale(int dpi) : dpi_(std::max(dpi, 1)) {}

LayoutScale LayoutScale::ForScale(double scale) {
  return LayoutScale(static_cast<int>(std::lround(scale * kUnscaledDpi)));
}

int LayoutScale::Px(int length) const {
  const std::int64_t product = std::int64_t{length} * dpi_;
  const std::int64_t half = kUnscaledDpi / 2;
  // Halves round away from zero: at 144 dpi, 3 gives 432, and (432 + 48) / 96 = 5, while -3 gives
  // -5.
  const std::int64_t rounded =
      product >= 0 ? (product + half) / kUnscaledDpi : -((-product + half) / kUnscaledDpi);
  return static_cast<int>(rounded);
}

Rect LayoutScale::Px(const Rect& r) const {
  return RectOfSize(Px(r.Left), Px(r.Top), Px(r.Width()), Px(r.Height()));
}

}  // namespace cirrel
