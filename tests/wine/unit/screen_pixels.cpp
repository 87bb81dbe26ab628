/*
 * Copies an area of a device context into a DIB bitmap of the same size, then reads its pixels
 * back row by row.
 */
#include "screen_pixels.h"

#include "platform/win32/gdi_canvas.h"

namespace cirrel::win32 {

std::vector<std::uint32_t> PixelsOf(HDC dc, const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  DibBitmap shot(kFontDpi);
  shot.SetWidth(width);
  shot.SetHeight(height);
  ::BitBlt(dynamic_cast<GdiCanvas&>(shot.Canvas()).Dc(), 0, 0, width, height, dc, area.left,
           area.top, 0x00CC0020);
  ::GdiFlush();
  std::vector<std::uint32_t> pixels;
  // The order is row-major, so for a 3 x 2 area, index 4 holds x 1, y 1.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      pixels.push_back(shot.Surface().Row(y)[x] & 0xFFFFFF);
  }
  return pixels;
}

}  // namespace cirrel::win32
