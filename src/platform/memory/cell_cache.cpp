/*
 * Composes cells' pixels and keeps them. FontId interns a font and its glyph set as an index into
 * fonts_, and a ComposedCell carries that index, so it must come from FontId before Pixels sees
 * the cell. On a miss, Pixels clears a column-major buffer, stamps at most one glyph from the
 * rasteriser, mirrors it if asked, and stores it in the map.
 */
#include "platform/memory/cell_cache.h"

#include <algorithm>

namespace cirrel {

void StampGlyph(std::uint8_t* pixels, int width, int height, const GlyphMask& mask, int left,
                int top, std::uint8_t colour) {
  // Only the mask rows and columns that land inside the surface are visited: a mask at top -2
  // skips its first two rows. Pixel (x, y) lives at x * height + y.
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

std::int32_t CellCache::FontId(const std::string& name, bool bold, int points,
                               std::u32string_view set) {
  const auto is_wanted = [&](const auto& font) {
    const auto& [font_name, font_bold, font_points, font_set] = font;
    return font_bold == bold && font_points == points && font_name == name && font_set == set;
  };
  // A repeat of the last font is answered without scanning the list.
  if (last_font_ >= 0 && is_wanted(fonts_[static_cast<std::size_t>(last_font_)])) return last_font_;
  const auto found = std::find_if(fonts_.begin(), fonts_.end(), is_wanted);
  if (found != fonts_.end()) {
    last_font_ = static_cast<std::int32_t>(found - fonts_.begin());
  } else {
    fonts_.emplace_back(name, bold, points, std::u32string(set));
    last_font_ = static_cast<std::int32_t>(fonts_.size() - 1);
  }
  return last_font_;
}

const std::vector<std::uint8_t>& CellCache::Pixels(const ComposedCell& cell) {
  if (const auto* known = cells_.Find(cell)) return *known;
  std::vector<std::uint8_t> pixels(
      static_cast<std::size_t>(cell.width) * static_cast<std::size_t>(cell.height), 0);
  if (cell.font >= 0) {
    const auto& [name, bold, points, set] = fonts_[static_cast<std::size_t>(cell.font)];
    // A nonzero box width picks a glyph of the set, fitted as GlyphOut fits it; otherwise the
    // glyph is a Windows-1252 byte drawn as TextOut would draw it.
    const GlyphMask& mask =
        cell.box_width > 0
            ? glyphs_->SetGlyph(name, bold, points, cell.glyph, set, cell.box_width,
                                cell.box_height)
            : glyphs_->Glyph(name, bold, points, static_cast<std::uint8_t>(cell.glyph));
    StampGlyph(pixels.data(), cell.width, cell.height, mask, cell.text_x + mask.left,
               cell.text_y + mask.top, cell.colour);
  }
  // Whole columns are swapped; on an odd width the middle column stays put.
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
