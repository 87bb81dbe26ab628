#include "platform/memory/cell_cache.h"

#include <algorithm>

namespace cirrel {

void StampGlyph(std::uint8_t* pixels, int width, int height, const GlyphMask& mask, int left,
                int top, std::uint8_t colour) {
  const int from_y = std::max(0, -top);
  const int to_y = std::min(mask.height, height - top);
  const int from_x = std::max(0, -left);
  const int to_x = std::min(mask.width, width - left);
  for (int mx = from_x; mx < to_x; ++mx) {
    std::uint8_t* column = pixels + static_cast<std::ptrdiff_t>(left + mx) * height + top;
    for (int my = from_y; my < to_y; ++my) {
      if (mask.bits[static_cast<std::size_t>(my * mask.width + mx)]) column[my] = colour;
    }
  }
}

std::int32_t CellCache::FontId(const std::string& name, bool bold, int points) {
  const auto wanted = std::tie(name, bold, points);
  if (last_font_ >= 0 && fonts_[static_cast<std::size_t>(last_font_)] == wanted) return last_font_;
  const auto found = std::find(fonts_.begin(), fonts_.end(), wanted);
  if (found != fonts_.end()) {
    last_font_ = static_cast<std::int32_t>(found - fonts_.begin());
  } else {
    fonts_.emplace_back(name, bold, points);
    last_font_ = static_cast<std::int32_t>(fonts_.size() - 1);
  }
  return last_font_;
}

const std::vector<std::uint8_t>& CellCache::Pixels(const ComposedCell& cell) {
  if (const auto* known = cells_.Find(cell)) return *known;
  std::vector<std::uint8_t> pixels(
      static_cast<std::size_t>(cell.width) * static_cast<std::size_t>(cell.height), 0);
  if (cell.font >= 0) {
    const auto& [name, bold, points] = fonts_[static_cast<std::size_t>(cell.font)];
    const GlyphMask& mask =
        cell.fit_width > 0
            ? glyphs_->CharacterGlyph(name, bold, points, cell.glyph, cell.fit_width)
            : glyphs_->Glyph(name, bold, points, static_cast<std::uint8_t>(cell.glyph));
    StampGlyph(pixels.data(), cell.width, cell.height, mask, cell.text_x + mask.left,
               cell.text_y + mask.top, cell.colour);
  }
  if (cell.mirrored) {
    for (int x = 0; x < cell.width / 2; ++x) {
      const auto left = pixels.begin() + static_cast<std::ptrdiff_t>(x) * cell.height;
      const auto right =
          pixels.begin() + static_cast<std::ptrdiff_t>(cell.width - 1 - x) * cell.height;
      std::swap_ranges(left, left + cell.height, right);
    }
  }
  return cells_.Add(cell, std::move(pixels));
}

}  // namespace cirrel
