#pragma once

// What the rain draws for a byte of its grid. The grid holds bytes whatever is drawn; a glyph set
// other than the font's own maps each byte, by a fixed table, to one character of the set. Every
// backend draws what these tables give.

#include <cstdint>
#include <string_view>

#include "settings/glyph_set.h"

namespace cirrel {

// The Unicode character drawn for a byte of the grid in a set other than kFont; 0 for the space,
// which is an empty cell in every set. A digit stays the same digit wherever the set has it.
char32_t GlyphSetCharacter(GlyphSet set, std::uint8_t byte);

// Every character the set draws, each once; empty for kFont.
std::u32string_view GlyphSetCharacters(GlyphSet set);

}  // namespace cirrel
