#pragma once

// The display's scale: how many of the monitor's pixels stand for one pixel of a 96-dpi display.
// The cells grow with it; fonts keep turning points into pixels at 96 dpi, so a glyph fills its
// cell in the same proportions at every scale, and scale 1 draws what a 96-dpi display always had.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cirrel {

inline constexpr double kMinScale = 0.5;
inline constexpr double kMaxScale = 8.0;
inline constexpr int kUnscaledDpi = 96;

// A cell edge of `edge` pixels at scale 1, at `scale`: rounded, never below one pixel.
inline std::int32_t ScaledCellEdge(std::int32_t edge, double scale) {
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(edge * scale)));
}

// The scale of a display of `dpi` pixels per inch, kept within kMinScale to kMaxScale; 1 when the
// display gives no usable figure.
inline double ScaleForDpi(double dpi) {
  if (!(dpi > 0)) return 1.0;
  return std::clamp(dpi / kUnscaledDpi, kMinScale, kMaxScale);
}

}  // namespace cirrel
