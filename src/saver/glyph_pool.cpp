// The glyph pool of the allowed character classes, and the one way the rain picks a new glyph.

#include "saver/saver_form.h"

namespace cirrel {

namespace {

void AppendRange(std::string& pool, int first, int last) {
  for (int code = first; code <= last; ++code) pool.push_back(static_cast<char>(code));
}

}  // namespace

void TSaverForm::BuildGlyphPool() {
  FGlyphPool.clear();
  if (FTextA1) AppendRange(FGlyphPool, '0', '9');
  if (FTextA2) AppendRange(FGlyphPool, 'A', 'Z');
  if (FTextA3) AppendRange(FGlyphPool, 'a', 'z');
  if (FTextA4) AppendRange(FGlyphPool, 1, 31);
  if (FTextA5) AppendRange(FGlyphPool, 33, 95);
  if (FTextA6) AppendRange(FGlyphPool, 128, 255);
}

std::uint8_t TSaverForm::PickGlyph() {
  if (FTextA7 && Random(3000) == 0) FCustomNow = Random(9) < FCustomOften;
  if (FCustomNow && !FCustomText.empty() && Random(81) < FCustomSubtle * FCustomSubtle) {
    const auto at = Random(static_cast<std::int32_t>(FCustomText.size()));
    return static_cast<std::uint8_t>(FCustomText[static_cast<std::size_t>(at)]);
  }
  if (FGlyphPool.empty()) return '0';
  const auto at = Random(static_cast<std::int32_t>(FGlyphPool.size()));
  return static_cast<std::uint8_t>(FGlyphPool[static_cast<std::size_t>(at)]);
}

}  // namespace cirrel
