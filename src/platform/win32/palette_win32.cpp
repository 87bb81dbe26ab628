/*
 * Maps the program's palette record and handle types onto GDI's. CreatePalette builds the
 * variable-length native LOGPALETTE, makes the palette and keeps its owner in made_ under the
 * program's handle. SelectPalette and RealizePalette act on whatever DC window_dc_ returns at call
 * time, and DeleteObject frees a palette by erasing its owner.
 */
#include "platform/win32/palette_win32.h"

#include <cstddef>
#include <vector>

namespace cirrel::win32 {

namespace {

::HPALETTE Native(HPALETTE palette) {
  return reinterpret_cast<::HPALETTE>(palette);
}
HPALETTE Handle(HGDIOBJ palette) {
  return reinterpret_cast<HPALETTE>(palette);
}

}  // namespace

HPALETTE GdiPaletteDevice::CreatePalette(const LOGPALETTE& record) {
  // The Win32 record ends in an array of as many entries as the header counts.
  const std::size_t count = record.palNumEntries;
  std::vector<std::byte> block(sizeof(::LOGPALETTE) + count * sizeof(::PALETTEENTRY));
  auto* native = reinterpret_cast<::LOGPALETTE*>(block.data());
  native->palVersion = record.palVersion;
  native->palNumEntries = record.palNumEntries;
  // Entries past palPalEntry's size stay zero, because the byte vector is zero-filled; a count of
  // 4 with 2 entries leaves the last 2 black.
  for (std::size_t i = 0; i < count && i < record.palPalEntry.size(); ++i) {
    const auto& entry = record.palPalEntry[i];
    native->palPalEntry[i] =
        ::PALETTEENTRY{entry.peRed, entry.peGreen, entry.peBlue, entry.peFlags};
  }
  GdiObject<::HPALETTE> palette(::CreatePalette(native));
  // Returns 0 when CreatePalette fails.
  if (!palette) return 0;
  const HPALETTE handle = Handle(palette.get());
  made_[handle] = std::move(palette);
  return handle;
}

HPALETTE GdiPaletteDevice::SelectPalette(HPALETTE palette, bool force_background) {
  const HDC dc = window_dc_();
  // Without a DC or with a null palette, nothing is selected and 0 is returned.
  if (dc == nullptr || palette == 0) return 0;
  return Handle(::SelectPalette(dc, Native(palette), force_background ? TRUE : FALSE));
}

void GdiPaletteDevice::RealizePalette() {
  if (const HDC dc = window_dc_()) ::RealizePalette(dc);
}

void GdiPaletteDevice::DeleteObject(HPALETTE palette) {
  // An unknown handle erases nothing; a known one's owner deletes the GDI palette.
  made_.erase(palette);
}

}  // namespace cirrel::win32
