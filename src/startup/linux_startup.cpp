#include "startup/linux_startup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "platform/posix/settings_file.h"
#include "platform/posix/settings_paths.h"
#include "platform/str_to_int.h"
#include "startup/headless.h"
#include "startup/option_values.h"
#include "startup/usage.h"

namespace cirrel {

namespace {

constexpr const char* kNoDisplay =
    "cirrel: no X display (DISPLAY is not set): run it in an X session, or record the rain "
    "without one: cirrel --record rain.gif --ticks 300";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The platform's last-resort handler: an error that escapes is reported and ends the program.
template <typename Run>
int LastResort(std::ostream& err, Run run) {
  try {
    return run();
  } catch (const std::exception& e) {
    err << "cirrel: " << e.what() << '\n';
    return 1;
  }
}

int RunHeadlessFrom(const std::vector<std::string>& args, const LinuxEnvironment& env,
                    std::ostream& out, std::ostream& err) {
  HeadlessOptions options;
  try {
    options = ParseHeadlessOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  return RunHeadless(options, env.settings_dir, out, err, env.progress);
}

// The daemon's window: --window-id first, then $XSCREENSAVER_WINDOW, then the root window.
std::optional<DaemonWindow> DaemonTarget(bool root, std::optional<std::uint32_t> window_id,
                                         bool has_switch, const std::string& xscreensaver_window) {
  if (window_id) return DaemonWindow{false, *window_id};
  if (!xscreensaver_window.empty() && (root || !has_switch)) {
    return DaemonWindow{false, ParseWindowIdOption(xscreensaver_window, "XSCREENSAVER_WINDOW")};
  }
  if (root) return DaemonWindow{true, 0};
  return std::nullopt;
}

// The full-screen saver runs natively on a Wayland compositor that offers a shell for it; the
// dialog, the preview and the daemon's modes are X11's.
bool UsesWayland(RunMode mode, const LaunchRequest& request, const LinuxEnvironment& env,
                 const LinuxPrograms& programs) {
  if (mode != rmSaver || request.daemon || env.wayland_display.empty()) return false;
  return programs.wayland_saver && programs.wayland_usable && programs.wayland_usable();
}

}  // namespace

LinuxEnvironment LinuxEnvironment::FromProcess() {
  LinuxEnvironment env;
  env.display = Env("DISPLAY");
  env.wayland_display = Env("WAYLAND_DISPLAY");
  env.xscreensaver_window = Env("XSCREENSAVER_WINDOW");
  env.settings_dir = SettingsDirectory();
  env.progress = ::isatty(STDERR_FILENO) != 0;
  return env;
}

LaunchRequest ParseLaunchRequest(std::vector<std::string> args,
                                 const std::string& xscreensaver_window) {
  LaunchRequest request;
  request.overrides = TakeSettingOptions(args);
  bool root = false;
  std::optional<std::uint32_t> window_id;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--root" || arg == "-root") {
      root = true;
    } else if (arg == "--window-id" || arg == "-window-id") {
      window_id = ParseWindowIdOption(next(), arg);
    } else if (arg == "--seed") {
      request.seed = ParseSeedOption(next());
    } else if (arg == "--ticks") {
      request.ticks = ParseCountOption(next(), "--ticks");
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      throw std::invalid_argument("unknown option '" + arg + "' (see cirrel --help)");
    } else {
      request.switches.push_back(arg);
    }
  }
  const bool has_switch = !request.switches.empty();
  if ((root || window_id) && has_switch) {
    throw std::invalid_argument("--root and --window-id go with no switch, not with '" +
                                request.switches.front() + "'");
  }
  request.daemon = DaemonTarget(root, window_id, has_switch, xscreensaver_window);
  return request;
}

int StartLinux(const std::vector<std::string>& args, const LinuxEnvironment& env,
               const LinuxPrograms& programs, std::ostream& out, std::ostream& err) {
  const auto has = [&args](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  if (has("--help") || has("--version")) {  // whatever else the line holds
    out << (has("--help") ? UsageText() : VersionText());
    return 0;
  }
  if (WantsHeadless(args)) return RunHeadlessFrom(args, env, out, err);
  LaunchRequest request;
  try {
    request = ParseLaunchRequest(args, env.xscreensaver_window);
  } catch (const std::invalid_argument& e) {
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  SaverLaunch launch;
  launch.seed = request.seed;
  launch.ticks = request.ticks;
  launch.overrides = request.overrides;
  launch.settings_dir = env.settings_dir;

  // A daemon runs one copy per screen and ends them itself: no running-copy marker there.
  std::optional<InstanceLock> lock;
  if (!request.daemon) lock = programs.lock();
  const RunMode mode = request.daemon ? rmSaver : ChooseRunMode(request.switches);
  if (mode == rmPreview) {
    try {
      launch.preview_parent = PreviewHandleArgument(request.switches);
    } catch (const EConvertError& e) {
      err << e.what() << '\n';
      return 1;
    }
  }
  if (lock && lock->HeldElsewhere()) return 0;  // another copy runs: the quit was queued
  launch.mode = mode;
  launch.daemon = request.daemon;
  if (UsesWayland(mode, request, env, programs)) {
    return LastResort(err, [&] { return programs.wayland_saver(launch); });
  }
  if (env.display.empty()) {
    err << kNoDisplay << '\n';
    return 1;
  }
  return LastResort(err, [&] {
    if (mode != rmConfig && mode != rmDefault) return programs.saver(launch);
    SettingsFileRegistry registry(env.settings_dir);
    return programs.config(registry);
  });
}

}  // namespace cirrel
