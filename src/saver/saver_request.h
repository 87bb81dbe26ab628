#pragma once

// What a run of the saver is asked for: the full-screen saver, the preview in a host's window,
// the rain in a screen-saver daemon's window, the wallpaper, or the headless recorder; and what
// stands in for the stored settings and the system for that one run. Start-up fills it once and
// every display reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "saver/monitor_layout.h"
#include "saver/run_mode.h"
#include "settings/setting_options.h"

namespace cirrel {

// The window an X screen-saver daemon has the saver draw in: its root window, or a window by id.
struct DaemonWindow {
  bool root = false;
  std::uint32_t window = 0;  // when not the root
  friend bool operator==(const DaemonWindow&, const DaemonWindow&) = default;
};

// The screen of a run with no display.
struct CanvasSize {
  int width = 1024;
  int height = 768;
  friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

struct SaverRequest {
  RunMode mode = RunMode::kDefault;  // the switch's run mode; RunMode::kSaver for a daemon's window
  std::uint32_t preview_parent = 0;  // the preview host's window (PreviewParent), from start-up
  std::optional<DaemonWindow> daemon;  // drawing for a daemon: no input, no grabs
  bool wallpaper = false;              // the rain behind the desktop until a signal ends it
  std::optional<std::uint32_t> seed;   // every Randomize sets this seed
  std::optional<std::int64_t> ticks;   // the animation stops after this many ticks
  std::optional<double> scale;         // stands in for the display's scale
  std::optional<MonitorChoice> monitors;
  std::optional<std::int32_t> interval;  // the timer interval in ms, over CONTROL.INI's
  bool ignore_stored = false;            // first-use settings; settings.reg and CONTROL.INI unread
  std::vector<SettingOverride> overrides;  // setting options over the settings in force
  std::string settings_dir;                // where settings.reg and CONTROL.INI are, from start-up
  // With no display: the screen the rain stands on, and what the recorder writes.
  CanvasSize size;          // --size
  std::string record_path;  // --record
  std::int64_t skip = 0;    // --record: ticks run before the first frame
};

// How the run's rains behave: as the preview in a preview's host window, else as the saver (a
// daemon's window, the wallpaper and the headless runs included).
inline RunMode RainMode(const SaverRequest& request) {
  return request.mode == RunMode::kPreview && !request.daemon ? RunMode::kPreview : RunMode::kSaver;
}

}  // namespace cirrel
