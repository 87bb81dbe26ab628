#pragma once

// The launch request: what one command line asks the program to do. The command-line pass fills
// it; start-up adds what comes from the system (the preview host's handle, the settings folder)
// and hands the run it asks for to the display.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "saver/saver_request.h"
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

// The run the launch asks for, and what start-up alone reads of the command line.
struct LaunchRequest : SaverRequest {
  LaunchAction action = LaunchAction::kDialog;
  std::vector<std::string> switches;  // the switch and the preview handle, in their order
  std::optional<DisplayBackend> backend;
  std::int64_t idle_seconds = 0;  // --on-idle
  // --on-idle: the other arguments, as given, which the saver it starts gets after /s.
  std::vector<std::string> saver_arguments;
};

}  // namespace cirrel
