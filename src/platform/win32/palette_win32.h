#pragma once

// Logical palettes with CreatePalette, SelectPalette, RealizePalette and DeleteObject on the
// saver window's device context. The device owns every palette it made until it is deleted.

#include "platform/win32/windows_api.h"

#include <functional>
#include <map>

#include "platform/palette_device.h"
#include "platform/win32/handles.h"

namespace cirrel::win32 {

class GdiPaletteDevice : public PaletteDevice {
 public:
  // window_dc gives the device context of the window's drawing surface.
  explicit GdiPaletteDevice(std::function<HDC()> window_dc) : window_dc_(std::move(window_dc)) {}

  HPALETTE CreatePalette(const LOGPALETTE& record) override;
  HPALETTE SelectPalette(HPALETTE palette, bool force_background) override;
  void RealizePalette() override;
  void DeleteObject(HPALETTE palette) override;

 private:
  std::function<HDC()> window_dc_;
  std::map<HPALETTE, GdiObject<::HPALETTE>> made_;
};

}  // namespace cirrel::win32
