// Shock waves: a square ring of bright glyphs that grows from a random cell, followed by a ring
// that blanks what it passes.

#include <algorithm>

#include "saver/rain.h"

namespace cirrel {

namespace {

constexpr std::int32_t kShockOdds = 3645;  // 5 x 9^3: the chance at the highest level is certain

}  // namespace

void Rain::PaintRing(std::int32_t radius, PaintKind kind) {
  // Clamps the ring to the grid, so a shock near an edge draws a partial square; e.g. a centre at
  // column 10, row 5 with radius 3 spans columns 7 to 13 and rows 2 to 8. Corners are painted
  // twice, each time with a fresh glyph for a shock ring.
  const int left = std::max(0, state_.shock.col - radius);
  const int right = std::min<int>(state_.col_max, state_.shock.col + radius);
  const int top = std::max(0, state_.shock.row - radius);
  const int bottom = std::min<int>(state_.row_max, state_.shock.row + radius);
  const auto paint = [&](int x, int y) {
    const std::uint8_t glyph = kind == PaintKind::kShock ? PickGlyph() : std::uint8_t{32};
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

void Rain::StepShock() {
  if (!state_.shock.growing && !state_.shock.live && settings_.shocks > 0 &&
      Random(kShockOdds) < shock_chance_) {
    state_.shock.col = static_cast<std::int16_t>(Random(state_.col_max + 1));
    state_.shock.row = static_cast<std::int16_t>(Random(state_.row_max + 1));
    state_.shock.growing = true;
    state_.shock.live = true;
    state_.shock.radius = 1;
    // The erase ring starts drawing two to five ticks after the shock began.
    state_.shock.erase_radius = static_cast<std::int16_t>(-2 - Random(4));
  }
  if (state_.shock.live && state_.shock.erase_radius >= 0) {
    PaintRing(state_.shock.erase_radius, PaintKind::kShockErase);
    // Both radii rise by one per tick, so the gap holds while the shock grows, and the erase ring
    // reaches radius only after growth stops; the shock then resets so a new one may start.
    if (state_.shock.erase_radius == state_.shock.radius) {
      state_.shock.live = false;
      state_.shock.growing = false;
      state_.shock.erase_radius = 0;
      state_.shock.radius = 0;
    }
  }
  if (state_.shock.live) ++state_.shock.erase_radius;
  if (state_.shock.growing) {
    PaintRing(state_.shock.radius, PaintKind::kShock);
    ++state_.shock.radius;
    if (Random(10) == 0) {
      state_.shock.growing = false;
    } else {
      // Growth goes on only while the next ring fits wholly inside the grid, besides the
      // one-in-ten random stop.
      state_.shock.growing = state_.shock.col - state_.shock.radius >= 0 &&
                             state_.shock.col + state_.shock.radius <= state_.col_max &&
                             state_.shock.row - state_.shock.radius >= 0 &&
                             state_.shock.row + state_.shock.radius <= state_.row_max;
    }
  }
}

}  // namespace cirrel
