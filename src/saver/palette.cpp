/*
 * Builds and installs the saver's logical palette and reads the control-panel speed. SetupPalette
 * must run before RestorePalette, which puts the previously selected palette back and frees the
 * saver's own.
 */
#include "saver/palette.h"

#include "settings/application_title.h"

namespace cirrel {

void ReadControlIni(PaletteSession& unit, ProfileFactory& profiles) {
  const auto ini = profiles.OpenControlIni();
  // With no control file open, the speed falls back to 30 without reading.
  unit.ControlIniSpeed = ini ? ini->ReadInteger(kApplicationTitle, "Speed", kDefaultControlIniSpeed)
                             : kDefaultControlIniSpeed;
}

void FillPaletteRamp(LOGPALETTE& record, int first, int red, int red_step, int green,
                     int green_step, int blue, int blue_step) {
  // The caller keeps every component within a byte: the ramp at 0 ends at red 21 + 39 × 6 = 255.
  for (int k = 0; k < 40; ++k) {
    auto& entry = record.palPalEntry[static_cast<std::size_t>(first + k)];
    entry.peRed = static_cast<std::uint8_t>(red + k * red_step);
    entry.peGreen = static_cast<std::uint8_t>(green + k * green_step);
    entry.peBlue = static_cast<std::uint8_t>(blue + k * blue_step);
    entry.peFlags = 0;
  }
}

LOGPALETTE BuildSaverPalette() {
  LOGPALETTE record{};
  record.palVersion = 0x300;
  record.palNumEntries = 236;
  FillPaletteRamp(record, 0, 21, 6, 0, 0, 0, 0);
  // Each ramp after the first starts on the previous ramp's last entry, so entry 39 takes this
  // ramp's first colour.
  FillPaletteRamp(record, 39, 0, 0, 21, 6, 0, 0);
  FillPaletteRamp(record, 78, 0, 0, 0, 0, 21, 6);
  FillPaletteRamp(record, 117, 138, 3, 64, 4, 21, 4);
  FillPaletteRamp(record, 156, 99, 4, 21, 6, 99, 4);
  FillPaletteRamp(record, 195, 21, 6, 99, 4, 21, 6);
  return record;
}

void SetupPalette(PaletteSession& unit, ProfileFactory& profiles, RandomGenerator& random,
                  PaletteDevice& device) {
  ReadControlIni(unit, profiles);
  random.Randomize();
  unit.SaverPalette = device.CreatePalette(BuildSaverPalette());
  // The palette it displaces is kept for RestorePalette to select again.
  unit.PreviousPalette = device.SelectPalette(unit.SaverPalette, false);
}

void RestorePalette(PaletteSession& unit, PaletteDevice& device) {
  device.SelectPalette(unit.PreviousPalette, false);
  device.RealizePalette();
  // Zeroing the handle means a second RestorePalette call deletes nothing.
  if (unit.SaverPalette != 0) {
    device.DeleteObject(unit.SaverPalette);
    unit.SaverPalette = 0;
  }
}

}  // namespace cirrel
