#pragma once

// The launch request: what one command line asks the program to do. The command-line pass fills
// it; start-up adds what comes from the system (the preview host's handle, the settings folder)
// and hands it to the window or the headless run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "saver/monitor_layout.h"
#include "saver/saver_request.h"
#include "settings/setting_options.h"
#include "startup/mode_switch.h"

namespace cirrel {

// What the command line asks for.
enum class LaunchAction {
  kDialog,     // /c or no argument
  kSaver,      // /s and every other switch letter
  kPreview,    // /p WINDOW-ID
  kDaemon,     // --root, --window-id ID or $XSCREENSAVER_WINDOW: drawing for a screen-saver daemon
  kWallpaper,  // --wallpaper: the rain behind the desktop until a signal ends it
  kRecord,     // --record FILE.gif
  kDumpGrid,   // --dump-grid
  kStore,      // --store: the setting options stored in settings.reg
  kOnIdle,     // --on-idle SECONDS: resident, starts the saver after that much idle time
  kHelp,       // --help
  kVersion,    // --version
};

enum class DisplayBackend { kX11, kWayland };

struct CanvasSize {
  int width = 1024;
  int height = 768;
  friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

struct LaunchRequest {
  LaunchAction action = LaunchAction::kDialog;
  RunMode mode = rmDefault;            // the switch's run mode; rmSaver for a daemon's window
  std::vector<std::string> switches;   // the switch and the preview handle, in their order
  std::uint32_t preview_parent = 0;    // the preview host's window (PreviewParent), from start-up
  std::optional<DaemonWindow> daemon;  // drawing for a daemon: no input, no grabs
  std::string record_path;             // --record
  CanvasSize size;                     // --size: the screen of the headless runs
  std::optional<std::uint32_t> seed;   // every Randomize sets this seed
  std::optional<std::int64_t> ticks;   // the animation stops after this many ticks
  std::int64_t skip = 0;               // --record: ticks run before the first frame
  std::optional<double> scale;         // stands in for the display's scale
  std::optional<MonitorChoice> monitors;
  std::optional<DisplayBackend> backend;
  std::optional<std::int32_t> interval;  // the timer interval in ms, over CONTROL.INI's
  bool ignore_stored = false;            // first-use settings; settings.reg and CONTROL.INI unread
  std::vector<SettingOverride> overrides;  // setting options over the settings in force
  std::string settings_dir;                // from start-up
  std::int64_t idle_seconds = 0;           // --on-idle
  // --on-idle: the other arguments, as given, which the saver it starts gets after /s.
  std::vector<std::string> saver_arguments;
};

// What a windowed run takes of the launch request.
SaverRequest SaverRequestFor(const LaunchRequest& launch);

}  // namespace cirrel
