#include "saver/glyph_sets.h"

#include <array>

namespace cirrel {

namespace {

constexpr char32_t kFirstKatakana = 0xFF66;
constexpr unsigned kKatakanaCount = 0xFF9D - 0xFF66 + 1;
// Steps through the katakana by a stride prime to their count, so that neighbouring bytes
// (A, B, C...) show unlike glyphs and every katakana is some byte's.
constexpr unsigned kKatakanaStride = 23;
static_assert(kKatakanaCount % kKatakanaStride != 0);

constexpr std::array<char32_t, 10 + kKatakanaCount> KatakanaAndDigits() {
  std::array<char32_t, 10 + kKatakanaCount> all{};
  for (unsigned i = 0; i < 10; ++i)
    all[i] = U'0' + i;
  for (unsigned i = 0; i < kKatakanaCount; ++i)
    all[10 + i] = kFirstKatakana + i;
  return all;
}

constexpr auto kKatakanaAndDigits = KatakanaAndDigits();
constexpr std::u32string_view kBinaryDigits = U"01";
constexpr std::u32string_view kHexDigits = U"0123456789ABCDEF";

constexpr bool IsDigit(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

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

std::u32string_view GlyphSetCharacters(GlyphSet set) {
  switch (set) {
    case GlyphSet::kKatakana:
      return {kKatakanaAndDigits.data(), kKatakanaAndDigits.size()};
    case GlyphSet::kBinary:
      return kBinaryDigits;
    case GlyphSet::kHex:
      return kHexDigits;
    case GlyphSet::kFont:
      break;
  }
  return {};
}

}  // namespace cirrel
