#pragma once

// Start-up of the Linux program: the launch request from the command line; help and version;
// the headless modes; the running-copy marker; the preview host's handle. The windows
// themselves come from the functions it is handed, so this part needs no display.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/idle_source.h"
#include "platform/posix/instance_lock.h"
#include "platform/stored/registry.h"
#include "saver/saver_run.h"
#include "startup/saver_launch.h"

namespace cirrel {

struct LinuxEnvironment {
  std::string display;              // $DISPLAY
  std::string wayland_display;      // $WAYLAND_DISPLAY
  std::string runtime_dir;          // $XDG_RUNTIME_DIR
  std::string xscreensaver_window;  // $XSCREENSAVER_WINDOW
  std::string settings_dir;
  bool progress = false;  // standard error is a terminal

  static LinuxEnvironment FromProcess();
};

// The shells a Wayland compositor offers for the saver's surfaces.
struct CompositorShells {
  bool layer_shell = false;
  bool xdg_shell = false;
};

// The windowed parts, each run once and returning the exit code. A saver is handed the parts of
// its run, put together over the settings folder.
struct LinuxPrograms {
  std::function<int(const SaverParts&)> saver;  // the saver and preview windows
  // The full-screen saver on a Wayland compositor, and what the compositor on $WAYLAND_DISPLAY
  // offers (nothing when none answers). Absent: X11 only.
  std::function<int(const SaverParts&)> wayland_saver;
  std::function<std::optional<CompositorShells>()> wayland_probe;
  // The settings dialog, at the scale of --scale when given.
  std::function<int(RegistryFactory&, std::optional<double> scale)> config;
  // --on-idle: where the idle time comes from, for the given idle time; nothing when no source
  // answers. Absent: the program cannot watch.
  std::function<std::unique_ptr<IdleSource>(std::chrono::seconds)> idle_source;
  // The running-copy marker for a display: an X display name, or "wayland:" and the full path
  // of the compositor's socket.
  std::function<InstanceLock(const std::string& display)> lock = [](const std::string& display) {
    return InstanceLock::ForThisUser(display);
  };
};

// Runs the program; returns its exit code. An exception that escapes a window is reported on
// `err` as one line and gives exit code 1, as the platform's last-resort handler does.
int StartLinux(const std::vector<std::string>& args, const LinuxEnvironment& env,
               const LinuxPrograms& programs, std::ostream& out, std::ostream& err);

}  // namespace cirrel
