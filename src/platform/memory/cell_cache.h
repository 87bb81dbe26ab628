#pragma once

// Finished cells kept by what makes them: a surface cleared to black and then given at most one
// glyph, perhaps mirrored, has pixels that depend only on this description. The memory canvas
// records such a surface by its description and composes the pixels once per description.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/memory/glyph_rasteriser.h"

namespace cirrel {

struct ComposedCell {
  int width = 0;
  int height = 0;
  std::int32_t font = -1;  // an interned font; -1 for a plain black cell
  std::uint8_t glyph = 0;
  std::uint8_t colour = 0;  // index in the backend's colour table
  std::int16_t text_x = 0;
  std::int16_t text_y = 0;
  bool mirrored = false;

  friend bool operator==(const ComposedCell&, const ComposedCell&) = default;
};

struct ComposedCellHash {
  std::size_t operator()(const ComposedCell& c) const noexcept;
};

template <typename Value>
class CellFront;

// Sets the mask's pixels in a surface of width x height stored column by column, clipped at its
// edges.
void StampGlyph(std::uint8_t* pixels, int width, int height, const GlyphMask& mask, int left,
                int top, std::uint8_t colour);

class CellCache {
 public:
  explicit CellCache(GlyphRasteriser& glyphs);
  ~CellCache();

  std::int32_t FontId(const std::string& name, bool bold, int points);
  // The cell's pixels, column by column, composed on first use.
  const std::vector<std::uint8_t>& Pixels(const ComposedCell& cell);

 private:
  const std::vector<std::uint8_t>& Composed(const ComposedCell& cell);

  GlyphRasteriser* glyphs_;
  std::vector<std::tuple<std::string, bool, int>> fonts_;
  std::int32_t last_font_ = -1;
  // Every composed cell; nodes stay where they are, so the front slots may point into it.
  std::unordered_map<ComposedCell, std::vector<std::uint8_t>, ComposedCellHash> cells_;
  // Where the cells found lately are, so that most lookups skip the map (see cell_front.h).
  std::unique_ptr<CellFront<const std::vector<std::uint8_t>*>> front_;
};

}  // namespace cirrel
