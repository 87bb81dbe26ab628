#pragma once

// What the rain draws for a byte of its grid. The grid holds bytes whatever is drawn; a glyph set
// other than the font's own maps each byte, by a fixed table, to one character of the set. Every
// backend draws what these tables give.

#include <cstdint>
#include <string_view>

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

// The Unicode character drawn for a byte of the grid in a set other than kFont; 0 for the space,
// which is an empty cell in every set. A digit stays the same digit wherever the set has it.
char32_t GlyphSetCharacter(GlyphSet set, std::uint8_t byte);

// Every character the set draws, each once; empty for kFont.
std::u32string_view GlyphSetCharacters(GlyphSet set);

}  // namespace cirrel
