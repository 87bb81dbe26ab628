#pragma once

// A window's canvas on Wayland: the memory canvas, which also notes the rectangles each drawing
// operation changed, so a frame sends the compositor only those; and the copy of a canvas's
// pixels into the 32-bit image a shared-memory buffer holds.

#include <cstdint>
#include <vector>

#include "platform/memory/memory_canvas.h"
#include "platform/wayland/damage_list.h"

namespace cirrel {

class DamageCanvas final : public MemoryCanvas {
 public:
  explicit DamageCanvas(MemoryBackend& backend) : MemoryCanvas(backend) {}

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void FillRect(const TRect& rect) override;
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& src) override;
  void Draw(int x, int y, TBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override;
  void GlyphOut(const TRect& box, char32_t code, std::u32string_view set) override;

  // Resizes the surface; all of it counts as changed.
  void SetSize(int width, int height);
  // What changed since the last call.
  DamageList TakeDamage();

 private:
  DamageList damage_;
};

// Writes the canvas's pixels inside `area` (clipped to the canvas) into a row-major image of
// 0x00RRGGBB words, `stride` words a row, at the same place.
void CopyToXrgb(const MemoryCanvas& canvas, const TRect& area, std::uint32_t* image, int stride);

// The same, for an image whose pixels `shown` describes (colour indices laid out as the canvas's,
// kept up to date here): only the rows that differ from the canvas are written, band by band of
// a few columns. A scrolled strip or a redrawn cell changes far fewer pixels than its rectangle
// holds.
void CopyChangesToXrgb(const MemoryCanvas& canvas, const TRect& area, std::uint32_t* image,
                       int stride, std::vector<std::uint8_t>& shown);

}  // namespace cirrel
