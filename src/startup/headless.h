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

namespace cirrel {

struct HeadlessOptions {
  bool dump_grid = false;
  std::string record_path;  // empty unless recording
  int width = 1024;
  int height = 768;
  double scale = 1.0;  // the display scale the screen stands for
  std::int64_t ticks = 0;
  std::optional<std::uint32_t> seed;
  std::vector<SettingOverride> overrides;  // setting options for this run
};

// True when the arguments ask for the headless mode.
bool WantsHeadless(const std::vector<std::string>& args);

// Reads the arguments; raises std::invalid_argument with a one-line message when they are wrong.
HeadlessOptions ParseHeadlessOptions(std::vector<std::string> args);

// Runs it; returns the exit code. Messages go to err, the grid dump to out.
int RunHeadless(const HeadlessOptions& options, const std::string& settings_dir, std::ostream& out,
                std::ostream& err, bool progress);

}  // namespace cirrel
