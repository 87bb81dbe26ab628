/*
 * Derives the rain's four shades from one stored colour: each channel is scaled to a shade's ratio
 * of brightness less its white part, then that white is added, rounded to the nearest 255th.
 */
#include "saver/rain_colours.h"

namespace cirrel {

namespace {

std::uint8_t Scaled(std::uint32_t component, std::uint32_t ratio, std::uint32_t white) {
  // Adding 127 before dividing rounds to nearest; pure green in shade 2 (ratio 187, white 85)
  // gives green (255*102+255*85+127)/255 = 187 and red and blue (21675+127)/255 = 85, which is the
  // flash green.
  return static_cast<std::uint8_t>((component * (ratio - white) + 255 * white + 127) / 255);
}

ColourRef Shade(std::uint32_t rgb, std::size_t shade) {
  const std::uint32_t ratio = kShadeRatios[shade];
  const std::uint32_t white = kShadeWhites[shade];
  return RGBColor(Scaled((rgb >> 16) & 0xFF, ratio, white), Scaled((rgb >> 8) & 0xFF, ratio, white),
                  Scaled(rgb & 0xFF, ratio, white));
}

}  // namespace

RainShades RainShadesFor(std::uint32_t stored_rgb) {
  const std::uint32_t rgb = stored_rgb & 0xFFFFFF;
  if (rgb == 0) return RainShades{};
  return RainShades{Shade(rgb, 0), Shade(rgb, 1), Shade(rgb, 2), Shade(rgb, 3)};
}

}  // namespace cirrel
