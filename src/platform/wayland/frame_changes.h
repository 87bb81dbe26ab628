#pragma once

// What a frame really changed on a canvas: the drawing notes whole rectangles (a scrolled strip is
// a column from top to bottom, a cell is redrawn with the glyph it had), but much of that is the
// same before and after. The canvas is compared with a copy of the frame taken last, only inside
// the rectangles the drawing noted; in each band of a few columns of such a rectangle the changes
// span one rectangle, from the first row that differs to the last, over the columns that differ.

#include <cstdint>
#include <vector>

#include "platform/memory/memory_canvas.h"
#include "platform/wayland/damage_list.h"

namespace cirrel {

class FrameChanges {
 public:
  // The rectangles, inside `drawn`, where the canvas differs from the frame taken last; the copy
  // then holds the canvas. The first frame, and a frame of a new size, change all of it. Valid
  // until the next call.
  const std::vector<TRect>& Take(const MemoryCanvas& canvas, const DamageList& drawn);

 private:
  void Compare(const std::uint8_t* now, const TRect& area);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> last_;  // column by column, as the canvas
  std::vector<TRect> changes_;
};

}  // namespace cirrel
