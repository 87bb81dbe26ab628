#pragma once

// The saver's life with no display: create, show and N ticks on the memory canvas, with the
// stored settings. `--dump-grid` prints the state after the last tick; `--record` writes every
// tick as a frame of an animated GIF.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "settings/setting_options.h"
#include "startup/saver_launch.h"

namespace cirrel {

struct HeadlessOptions {
  bool dump_grid = false;
  std::string record_path;  // empty unless recording
  int width = 1024;
  int height = 768;
  // The animation steps; without them --dump-grid runs none and --record 10 seconds' worth at
  // the timer's interval.
  std::optional<std::int64_t> ticks;
  std::int64_t skip = 0;  // ticks a recording runs before its first frame
  std::optional<std::uint32_t> seed;
  std::optional<double> scale;             // the display scale it stands for
  std::optional<std::int32_t> interval;    // the timer interval over CONTROL.INI's
  bool ignore_stored = false;              // first-use settings, nothing stored read
  std::vector<SettingOverride> overrides;  // setting options for this run
};

// The options of a --record or --dump-grid launch.
HeadlessOptions HeadlessOptionsFor(const LaunchRequest& request);

// Runs it; returns the exit code. Messages go to err, the grid dump to out. A recording ends with
// a line on err that says what it wrote, and with `progress` keeps a line up to date there.
int RunHeadless(const HeadlessOptions& options, const std::string& settings_dir, std::ostream& out,
                std::ostream& err, bool progress);

}  // namespace cirrel
