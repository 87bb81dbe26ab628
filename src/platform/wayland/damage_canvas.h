#pragma once

// A window's canvas on Wayland: the memory canvas, which also notes the rectangles each drawing
// operation touched, so a frame tells the compositor only those, and the lines whose pixels it
// really changed, so a buffer is brought level by writing only those; and the copy of a canvas's
// pixels into the 32-bit image a shared-memory buffer holds.

#include <cstdint>
#include <vector>

#include "platform/memory/memory_canvas.h"
#include "platform/wayland/damage_list.h"
#include "platform/wayland/line_mask.h"

namespace cirrel {

class DamageCanvas final : public MemoryCanvas {
 public:
  explicit DamageCanvas(MemoryBackend& backend) : MemoryCanvas(backend) {}

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void FillRect(const Rect& rect) override;
  void CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) override;
  void Draw(int x, int y, CanvasBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override;
  void GlyphOut(const Rect& box, char32_t code, std::u32string_view set) override;

  // Resizes the surface; all of it counts as changed.
  void SetSize(int width, int height);
  // The lines changed since the last TakeDamage, added to `mask`.
  void AddChangedLines(LineMask& mask) const { mask.Add(lines_); }
  // The rectangles touched since the last call; the changed lines start afresh too.
  DamageList TakeDamage();

 private:
  // Runs `draw`, which changes nothing outside `area`, and notes the area and the lines in it
  // whose pixels differ afterwards.
  template <typename Op>
  void Noting(Rect area, Op draw);
  // Notes the lines a move of `src` to `dest` within the same columns of this canvas will change.
  void NoteMoveInColumns(const Rect& dest, const Rect& src);
  // Marks the lines of columns [left, right), rows [top, top + count), where the `count` bytes
  // at now(x) and was(x) differ.
  template <typename Now, typename Was>
  void MarkChanged(int left, int right, int top, int count, Now now, Was was);

  DamageList damage_;
  LineMask lines_;
  std::vector<std::uint8_t> before_;  // the area's pixels before a drawing, column by column
};

// Writes the canvas's pixels inside `area` (clipped to the canvas) into a row-major image of
// 0x00RRGGBB words, `stride` words a row, at the same place.
void CopyToXrgb(const MemoryCanvas& canvas, const Rect& area, std::uint32_t* image, int stride);

// The same for the lines `lines` marks, the lines of an image that differ from the canvas: a
// scrolled strip or a redrawn cell changes far fewer pixels than its rectangle holds.
void CopyLinesToXrgb(const MemoryCanvas& canvas, const LineMask& lines, std::uint32_t* image,
                     int stride);

}  // namespace cirrel
