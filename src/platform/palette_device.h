#pragma once

// The logical-palette calls on the saver window's drawing surface. On a true-colour display a
// palette changes no colour; the X11 and memory backends keep the objects only as handles.

#include <array>
#include <cstdint>

namespace cirrel {

struct PALETTEENTRY {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
};

struct LOGPALETTE {
  std::uint16_t palVersion = 0;
  std::uint16_t palNumEntries = 0;
  std::array<PALETTEENTRY, 237> palPalEntry{};
};

using HPALETTE = std::uintptr_t;  // 0 is none

class PaletteDevice {
 public:
  virtual ~PaletteDevice() = default;
  virtual HPALETTE CreatePalette(const LOGPALETTE& record) = 0;
  // Selects the palette into the window's device context; returns the one selected before.
  virtual HPALETTE SelectPalette(HPALETTE palette, bool force_background) = 0;
  virtual void RealizePalette() = 0;
  virtual void DeleteObject(HPALETTE palette) = 0;
};

}  // namespace cirrel

namespace cirrel {

// Logical palettes on a display without one: the objects are handles that change no colour.
// It keeps count of what was made, selected and deleted.
class HandlePaletteDevice : public PaletteDevice {
 public:
  HPALETTE CreatePalette(const LOGPALETTE& record) override {
    last_record = record;
    ++created;
    return next_handle_++;
  }
  HPALETTE SelectPalette(HPALETTE palette, bool) override {
    const HPALETTE before = selected;
    selected = palette;
    return before;
  }
  void RealizePalette() override { ++realized; }
  void DeleteObject(HPALETTE) override { ++deleted; }

  LOGPALETTE last_record{};
  HPALETTE selected = 1;  // the display's default palette
  int created = 0;
  int realized = 0;
  int deleted = 0;

 private:
  HPALETTE next_handle_ = 0x100;
};

}  // namespace cirrel
