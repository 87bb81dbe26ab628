#pragma once

// Start-up of the Linux program: the headless modes; the running-copy marker; the run mode from
// the switch; the preview host's handle; the X screen-saver daemon's conventions (--root,
// --window-id ID, $XSCREENSAVER_WINDOW). The windows themselves come from the functions it is
// handed, so this part needs no display.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/instance_lock.h"
#include "platform/registry.h"
#include "settings/setting_options.h"
#include "startup/saver_launch.h"

namespace cirrel {

struct LinuxEnvironment {
  std::string display;              // $DISPLAY
  std::string wayland_display;      // $WAYLAND_DISPLAY
  std::string xscreensaver_window;  // $XSCREENSAVER_WINDOW
  std::string settings_dir;
  bool progress = false;  // standard error is a terminal

  static LinuxEnvironment FromProcess();
};

// The windowed parts, each run once and returning the exit code.
struct LinuxPrograms {
  std::function<int(const SaverLaunch&)> saver;  // the saver and preview windows
  // The full-screen saver on a Wayland compositor, and whether the one on $WAYLAND_DISPLAY
  // offers a shell it can use (absent: X11 only).
  std::function<int(const SaverLaunch&)> wayland_saver;
  std::function<bool()> wayland_usable;
  std::function<int(RegistryFactory&)> config;  // the settings dialog
  std::function<InstanceLock()> lock = [] { return InstanceLock::ForThisUser(); };
};

// The command line with the options taken out.
struct LaunchRequest {
  std::vector<std::string> switches;  // the switch and the preview handle, in their order
  std::optional<DaemonWindow> daemon;
  std::optional<std::uint32_t> seed;
  std::optional<std::int64_t> ticks;
  std::vector<SettingOverride> overrides;
};

// Raises std::invalid_argument with a one-line message when the options are wrong.
LaunchRequest ParseLaunchRequest(std::vector<std::string> args,
                                 const std::string& xscreensaver_window);

// Runs the program; returns its exit code. An exception that escapes a window is reported on
// `err` as one line and gives exit code 1, as the platform's last-resort handler does.
int StartLinux(const std::vector<std::string>& args, const LinuxEnvironment& env,
               const LinuxPrograms& programs, std::ostream& out, std::ostream& err);

}  // namespace cirrel
