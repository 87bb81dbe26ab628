// The glyph pool of the allowed character classes, and the one way the rain picks a new glyph.

#include "saver/rain.h"

namespace cirrel {

namespace {

void AppendRange(std::string& pool, int first, int last) {
  for (int code = first; code <= last; ++code) pool.push_back(static_cast<char>(code));
}

}  // namespace

void Rain::BuildGlyphPool() {
  glyph_pool_.clear();
  if (settings_.classes[0]) AppendRange(glyph_pool_, '0', '9');
  if (settings_.classes[1]) AppendRange(glyph_pool_, 'A', 'Z');
  if (settings_.classes[2]) AppendRange(glyph_pool_, 'a', 'z');
  if (settings_.classes[3]) AppendRange(glyph_pool_, 1, 31);
  if (settings_.classes[4]) AppendRange(glyph_pool_, 33, 95);
  if (settings_.classes[5]) AppendRange(glyph_pool_, 128, 255);
}

std::uint8_t Rain::PickGlyph() {
  if (settings_.classes[6] && Random(3000) == 0)
    state_.custom_now = Random(9) < settings_.custom_often;
  if (state_.custom_now && !settings_.custom_text.empty() &&
      Random(81) < settings_.custom_subtle * settings_.custom_subtle) {
    const auto at = Random(static_cast<std::int32_t>(settings_.custom_text.size()));
    return static_cast<std::uint8_t>(settings_.custom_text[static_cast<std::size_t>(at)]);
  }
  if (glyph_pool_.empty()) return '0';
  const auto at = Random(static_cast<std::int32_t>(glyph_pool_.size()));
  return static_cast<std::uint8_t>(glyph_pool_[static_cast<std::size_t>(at)]);
}

}  // namespace cirrel
