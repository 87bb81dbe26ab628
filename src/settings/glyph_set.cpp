/*
 * Maps the stored number to a set; 0, negatives and anything above 3 give the font's glyphs.
 */
#include "settings/glyph_set.h"

namespace cirrel {

GlyphSet GlyphSetFromStored(std::int32_t stored) {
  switch (stored) {
    case 1:
      return GlyphSet::kKatakana;
    case 2:
      return GlyphSet::kBinary;
    case 3:
      return GlyphSet::kHex;
    default:
      return GlyphSet::kFont;
  }
}

}  // namespace cirrel
