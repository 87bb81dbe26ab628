#pragma once

// Which saver windows to make on a desktop of one or more monitors, and what each shows.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/canvas.h"
#include "platform/stored/registry.h"

namespace cirrel {

// A monitor: its rectangle in screen coordinates, its display scale, and whether the system
// calls it the primary one.
struct MonitorInfo {
  Rect area;
  double scale = 1.0;
  bool primary = false;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// Which monitors the full-screen saver covers; the numbers are those of the stored "Monitors".
enum class MonitorChoice : std::int32_t {
  kEvery = 0,    // a rain of its own on every monitor
  kPrimary = 1,  // the primary's rain; the others black
  kSpan = 2,     // one rain over the bounding box of all monitors
};

// True when the two rectangles share at least one pixel (touching edges do not).
bool Overlap(const Rect& a, const Rect& b);

// The value of "Monitors" as the saver reads it: 0, 1 or 2; anything else (a missing value, a
// value that is no number, a number out of range) is kEvery.
MonitorChoice MonitorChoiceFromStored(std::optional<std::int64_t> stored);

// The stored "Monitors" value (a REG_DWORD; any other type counts as none), read the way the
// saver reads its settings: a key or value that cannot be read is kEvery.
MonitorChoice ReadMonitorChoice(RegistryFactory& registry);

// One saver window.
struct SaverWindowPlan {
  Rect area;           // screen coordinates
  double scale = 1.0;  // the display scale its rain is drawn at
  bool rain = true;    // false: a black window that only ends the saver on input
  // 0 for the primary's rain, which uses the program's generator as a one-monitor run does; the
  // others count up from 1 in the monitors' order and mix their number into the seed.
  int index = 0;
  friend bool operator==(const SaverWindowPlan&, const SaverWindowPlan&) = default;
};

// The windows for the monitors and the choice, the primary's first. The primary is the monitor
// flagged so (the first one flagged), else the one whose top-left corner is the screen's origin,
// else the first. Monitors without area and repeats of an earlier monitor's rectangle (mirrored
// outputs) get no window; monitors that overlap share one window over their bounding box, with
// the primary's rain when the primary is among them. No usable monitor gives no window: the
// caller falls back to the screen.
std::vector<SaverWindowPlan> PlanSaverWindows(const std::vector<MonitorInfo>& monitors,
                                              MonitorChoice choice);

// A rain's seed: the seed source's value for the primary's rain (index 0), else that value mixed
// with the rain's index, so that no two monitors show the same rain.
std::uint32_t MixSeed(std::uint32_t seed, int index);

}  // namespace cirrel
