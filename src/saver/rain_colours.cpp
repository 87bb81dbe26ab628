#include "saver/rain_colours.h"

namespace cirrel {

namespace {

std::uint8_t Scaled(std::uint32_t component, std::uint32_t ratio) {
  return static_cast<std::uint8_t>((component * ratio + 127) / 255);
}

TColor Shade(std::uint32_t rgb, std::uint32_t ratio) {
  return RGBColor(Scaled((rgb >> 16) & 0xFF, ratio), Scaled((rgb >> 8) & 0xFF, ratio),
                  Scaled(rgb & 0xFF, ratio));
}

}  // namespace

RainShades RainShadesFor(std::uint32_t stored_rgb) {
  const std::uint32_t rgb = stored_rgb & 0xFFFFFF;
  if (rgb == 0) return RainShades{};
  return RainShades{Shade(rgb, kShadeRatios[0]), Shade(rgb, kShadeRatios[1]),
                    Shade(rgb, kShadeRatios[2]), Shade(rgb, kShadeRatios[3])};
}

}  // namespace cirrel
