#pragma once

// What start-up hands to a windowed backend to run the saver: the mode, the preview host or the
// screen-saver daemon's window, and the options that make a run repeatable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "saver/monitor_layout.h"
#include "settings/setting_options.h"
#include "startup/run_mode.h"

namespace cirrel {

// The window an X screen-saver daemon has the saver draw in: its root window, or a window by id.
struct DaemonWindow {
  bool root = false;
  std::uint32_t window = 0;  // when not the root
  friend bool operator==(const DaemonWindow&, const DaemonWindow&) = default;
};

struct SaverLaunch {
  RunMode mode = rmSaver;                  // rmSaver or rmPreview
  std::uint32_t preview_parent = 0;        // the preview host's window (PreviewParent)
  std::optional<DaemonWindow> daemon;      // drawing for a daemon: no input, no grabs
  std::optional<std::uint32_t> seed;       // every Randomize sets this seed
  std::optional<std::int64_t> ticks;       // the animation stops after this many ticks
  std::vector<SettingOverride> overrides;  // setting options over the stored settings
  std::optional<double> scale;             // stands in for the display's scale
  std::optional<MonitorChoice> monitors;   // over the stored "Monitors" choice
  std::string settings_dir;
};

}  // namespace cirrel
