#pragma once

// The dialog at a display's pixel density. The layout table is in pixels at 96 dpi; on a display
// of another dpi every length of it becomes length x dpi / 96, rounded to the nearest pixel with
// halves away from zero, the way the system's own dialog code rounds. Both views scale through
// this one class, so they make the same pixels of the same table at the same dpi; at 96 dpi every
// length stays what the table says.

#include "config/layout.h"
#include "platform/display_scale.h"

namespace cirrel {

class LayoutScale {
 public:
  // A display of `dpi` pixels per inch (at least 1).
  explicit LayoutScale(int dpi = kUnscaledDpi);
  // The display scale s (its dpi / 96, or --scale) as a dpi: 96 x s, rounded.
  static LayoutScale ForScale(double scale);

  int Dpi() const { return dpi_; }
  // A length of the layout (a size, a place, a font's character height) at this dpi.
  int Px(int length) const;
  // The rectangle's place and its size each on their own, as the system places a dialog's
  // controls: the right edge is the scaled left plus the scaled width.
  Rect Px(const Rect& r) const;

 private:
  int dpi_;
};

}  // namespace cirrel
