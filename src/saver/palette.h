#pragma once

// Prepares the saver window when it is shown and tidies up when it closes: the control-panel
// timer value and the 236-entry logical palette of six colour ramps.

#include <cstdint>

#include "platform/palette_device.h"
#include "platform/stored/profile.h"
#include "saver/random.h"

namespace cirrel {

inline constexpr std::int32_t kDefaultControlIniSpeed = 30;

// The unit's state: one per process.
struct PaletteSession {
  std::int32_t ControlIniSpeed = 0;
  HPALETTE SaverPalette = 0;
  HPALETTE PreviousPalette = 0;
};

void ReadControlIni(PaletteSession& unit, ProfileFactory& profiles);

// Writes entries first to first + 39 of the record: component = start + k x step, one byte each.
void FillPaletteRamp(LOGPALETTE& record, int first, int red, int red_step, int green,
                     int green_step, int blue, int blue_step);

// The finished record: version 0x300, 236 entries; entry 235, which no ramp writes, is black.
LOGPALETTE BuildSaverPalette();

void SetupPalette(PaletteSession& unit, ProfileFactory& profiles, RandomGenerator& random,
                  PaletteDevice& device);
void RestorePalette(PaletteSession& unit, PaletteDevice& device);

}  // namespace cirrel
