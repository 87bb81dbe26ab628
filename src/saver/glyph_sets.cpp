#include "saver/glyph_sets.h"

namespace cirrel {

namespace {

constexpr char32_t kFirstKatakana = 0xFF66;
constexpr unsigned kKatakanaCount = 0xFF9D - 0xFF66 + 1;
// Steps through the katakana by a stride prime to their count, so that neighbouring bytes
// (A, B, C...) show unlike glyphs and every katakana is some byte's.
constexpr unsigned kKatakanaStride = 23;
static_assert(kKatakanaCount % kKatakanaStride != 0);

constexpr bool IsDigit(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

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

char32_t GlyphSetCharacter(GlyphSet set, std::uint8_t byte) {
  if (byte == ' ') return 0;
  switch (set) {
    case GlyphSet::kKatakana:
      if (IsDigit(byte)) return byte;
      return kFirstKatakana + (byte * kKatakanaStride) % kKatakanaCount;
    case GlyphSet::kBinary:
      return U'0' + (byte & 1u);  // '0' is even: digits 0 and 1 stay themselves
    case GlyphSet::kHex: {
      const unsigned nibble = byte & 0xFu;  // '0' is 0x30: digits stay themselves
      return nibble < 10 ? U'0' + nibble : U'A' + (nibble - 10);
    }
    case GlyphSet::kFont:
      break;
  }
  return byte;
}

}  // namespace cirrel
