// Shock waves: a square ring of bright glyphs that grows from a random cell, followed by a ring
// that blanks what it passes.

#include <algorithm>

#include "saver/saver_form.h"

namespace cirrel {

namespace {

constexpr std::int32_t kShockOdds = 3645;  // 5 x 9^3: the chance at the highest level is certain

}  // namespace

void TSaverForm::PaintRing(std::int32_t radius, TPaintKind kind) {
  const int left = std::max(0, FShockCol - radius);
  const int right = std::min<int>(FColMax, FShockCol + radius);
  const int top = std::max(0, FShockRow - radius);
  const int bottom = std::min<int>(FRowMax, FShockRow + radius);
  const auto paint = [&](int x, int y) {
    const std::uint8_t glyph = kind == pkShock ? PickGlyph() : std::uint8_t{32};
    PaintCell(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), glyph, kind);
  };
  for (int x = left; x <= right; ++x) {
    paint(x, top);
    paint(x, bottom);
  }
  for (int y = top; y <= bottom; ++y) {
    paint(left, y);
    paint(right, y);
  }
}

void TSaverForm::StepShock() {
  if (!FShockGrowing && !FShockLive && FShocks > 0 && Random(kShockOdds) < FShockChance) {
    FShockCol = static_cast<std::int16_t>(Random(FColMax + 1));
    FShockRow = static_cast<std::int16_t>(Random(FRowMax + 1));
    FShockGrowing = true;
    FShockLive = true;
    FShockRadius = 1;
    FEraseRadius = static_cast<std::int16_t>(-2 - Random(4));
  }
  if (FShockLive && FEraseRadius >= 0) {
    PaintRing(FEraseRadius, pkShockErase);
    if (FEraseRadius == FShockRadius) {
      FShockLive = false;
      FShockGrowing = false;
      FEraseRadius = 0;
      FShockRadius = 0;
    }
  }
  if (FShockLive) ++FEraseRadius;
  if (FShockGrowing) {
    PaintRing(FShockRadius, pkShock);
    ++FShockRadius;
    if (Random(10) == 0) {
      FShockGrowing = false;
    } else {
      FShockGrowing = FShockCol - FShockRadius >= 0 && FShockCol + FShockRadius <= FColMax &&
                      FShockRow - FShockRadius >= 0 && FShockRow + FShockRadius <= FRowMax;
    }
  }
}

}  // namespace cirrel
