#pragma once

// The glyph set stored in "GlyphSet": what the rain draws for the bytes of its grid.

#include <cstdint>

namespace cirrel {

// As stored in "GlyphSet".
enum class GlyphSet : std::int32_t {
  kFont = 0,      // the font's Windows-1252 glyph for the byte
  kKatakana = 1,  // half-width katakana U+FF66 to U+FF9D and the ten digits
  kBinary = 2,    // 0 and 1
  kHex = 3,       // 0 to 9 and A to F
};

// A stored number as a glyph set: anything but 1, 2 or 3 is the font's own.
GlyphSet GlyphSetFromStored(std::int32_t stored);

}  // namespace cirrel
