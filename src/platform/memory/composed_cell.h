#pragma once

// What makes a finished cell: a surface cleared to black and then given at most one glyph,
// perhaps mirrored, has pixels that depend only on this description.

#include <cstddef>
#include <cstdint>

namespace cirrel {

struct ComposedCell {
  int width = 0;
  int height = 0;
  std::int32_t font = -1;  // an interned font (with its glyph set); -1 for a plain black cell
  // With no box, a Windows-1252 byte as TextOut draws it at (text_x, text_y); else a character of
  // the font's glyph set as GlyphOut fits it into the box of that size at (text_x, text_y).
  char32_t glyph = 0;
  std::int16_t box_width = 0;
  std::int16_t box_height = 0;
  std::uint8_t colour = 0;  // index in the backend's colour table
  std::int16_t text_x = 0;
  std::int16_t text_y = 0;
  bool mirrored = false;

  friend bool operator==(const ComposedCell&, const ComposedCell&) = default;
};

struct ComposedCellHash {
  std::size_t operator()(const ComposedCell& c) const noexcept {
    std::size_t h =
        static_cast<std::size_t>(c.width) * 1000003u ^ static_cast<std::size_t>(c.height);
    h = h * 31 + static_cast<std::size_t>(c.font + 1);
    h = h * 257 + c.glyph;
    h = h * 131 + static_cast<std::size_t>(c.box_width);
    h = h * 131 + static_cast<std::size_t>(c.box_height);
    h = h * 257 + c.colour;
    h = h * 131 + static_cast<std::size_t>(c.text_x + 512);
    h = h * 131 + static_cast<std::size_t>(c.text_y + 512);
    return h * 2 + (c.mirrored ? 1 : 0);
  }
};

}  // namespace cirrel
