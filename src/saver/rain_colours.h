#pragma once

// The four shades of the rain on black. Nothing stored gives the greens the rain has always had;
// a stored brightest colour gives four shades of it in the greens' ratios of brightness, the two
// brightest lifted toward white as the greens' are, so that tracer heads glow in any colour.

#include <array>
#include <cstdint>

#include "platform/colour.h"

namespace cirrel {

// The greens of the rain (0x00BBGGRR).
inline constexpr ColourRef kDimGreen = 0x004400;
inline constexpr ColourRef kTrailGreen = 0x008800;
inline constexpr ColourRef kFlashGreen = 0x55BB55;
inline constexpr ColourRef kBrightGreen = 0x88FF88;

struct RainShades {
  ColourRef dim = kDimGreen;        // a tracer's fading trail
  ColourRef trail = kTrailGreen;    // trails, scrolled and flickered glyphs, the erasing ring
  ColourRef flash = kFlashGreen;    // a tracer head while the flash is on
  ColourRef bright = kBrightGreen;  // a tracer head, the shock ring
  friend bool operator==(const RainShades&, const RainShades&) = default;

  // Black and the four shades, darkest first.
  std::array<ColourRef, 5> WithBlack() const { return {0, dim, trail, flash, bright}; }
};

// Each shade's brightness against the brightest, in 255ths: the green parts of the greens.
inline constexpr std::array<std::uint32_t, 4> kShadeRatios = {68, 136, 187, 255};
// The white in each shade, in 255ths: the red and blue parts of the greens. A shade is the colour
// at (ratio - white) / 255 plus white at white / 255, so pure green gives the greens exactly.
inline constexpr std::array<std::uint32_t, 4> kShadeWhites = {0, 0, 85, 136};

// The shades for a stored "RainColour", 0x00RRGGBB of the brightest (the top byte is ignored);
// 0 gives the greens.
RainShades RainShadesFor(std::uint32_t stored_rgb);

}  // namespace cirrel
