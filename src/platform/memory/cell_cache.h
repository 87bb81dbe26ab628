#pragma once

// Finished cells kept by what makes them (composed_cell.h). The memory canvas records a surface
// that holds one such cell by its description and composes the pixels once per description.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/memory/cell_map.h"
#include "platform/memory/composed_cell.h"
#include "platform/memory/glyph_rasteriser.h"

namespace cirrel {

// Sets the mask's pixels in a surface of width x height stored column by column, clipped at its
// edges.
void StampGlyph(std::uint8_t* pixels, int width, int height, const GlyphMask& mask, int left,
                int top, std::uint8_t colour);

class CellCache {
 public:
  explicit CellCache(GlyphRasteriser& glyphs) : glyphs_(&glyphs) {}

  // A font and the glyph set it draws from (empty for its own glyphs).
  std::int32_t FontId(const std::string& name, bool bold, int points, std::u32string_view set = {});
  // The cell's pixels, column by column, composed on first use.
  const std::vector<std::uint8_t>& Pixels(const ComposedCell& cell);

 private:
  GlyphRasteriser* glyphs_;
  std::vector<std::tuple<std::string, bool, int, std::u32string>> fonts_;
  std::int32_t last_font_ = -1;
  CellMap<std::vector<std::uint8_t>> cells_;
};

}  // namespace cirrel
