#pragma once

// The canvas rules for rectangles as plain fills, so that every backend draws them alike: each
// fill is (left, top, right, bottom, colour) with the right column and bottom row excluded, and
// the backend clips it to its surface.

#include "platform/canvas.h"

namespace cirrel {

// Rectangle(X1, Y1, X2, Y2): with a clear pen, the brush fills X1..X2-2 and Y1..Y2-2; with a
// solid pen, the pen outlines X1..X2-1, Y1..Y2-1 and the brush fills inside.
template <typename Fill>
void RectangleFills(const CanvasPen& pen, const CanvasBrush& brush, int x1, int y1, int x2, int y2,
                    Fill&& fill) {
  const bool solid_brush = brush.Style == BrushStyle::kSolid;
  if (pen.Style == PenStyle::kClear) {
    if (solid_brush) fill(x1, y1, x2 - 1, y2 - 1, brush.Color);
    return;
  }
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  if (solid_brush) fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, brush.Color);
  fill(x1, y1, x2, y1 + 1, pen.Color);
  fill(x1, y2 - 1, x2, y2, pen.Color);
  fill(x1, y1, x1 + 1, y2, pen.Color);
  fill(x2 - 1, y1, x2, y2, pen.Color);
}

// FillRect: the brush fills Left..Right-1 and Top..Bottom-1.
template <typename Fill>
void FillRectFills(const CanvasBrush& brush, const Rect& rect, Fill&& fill) {
  if (brush.Style == BrushStyle::kSolid) {
    fill(rect.Left, rect.Top, rect.Right, rect.Bottom, brush.Color);
  }
}

}  // namespace cirrel
