#include "startup/linux_startup.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "platform/posix/settings_file.h"
#include "platform/posix/settings_paths.h"
#include "platform/str_to_int.h"
#include "startup/headless.h"
#include "startup/option_values.h"

namespace cirrel {

namespace {

constexpr const char* kUsage =
    "usage: cirrel [/s | /c | /p WINDOW-ID] [--seed S] [--ticks N]\n"
    "       cirrel --root | --window-id ID   (for an X screen-saver daemon; also\n"
    "                                         $XSCREENSAVER_WINDOW)\n"
    "       cirrel --record FILE.gif | --dump-grid [--size WxH] [--ticks N] [--seed S]\n"
    "\n"
    "  /s             the saver, full screen, until a key, a click or a clear mouse move\n"
    "  /c, no switch  the settings dialog\n"
    "  /p WINDOW-ID   a live preview inside that X window (its id in decimal)\n"
    "  --root         draw on the root window; --window-id ID: in that window (decimal or 0x "
    "hex);\n"
    "                 no input ends it, SIGTERM or SIGINT does, and so does the window going away\n"
    "  --seed S       every reseeding of the random generator uses S, so runs repeat exactly\n"
    "  --ticks N      the animation stops after N steps (the window stays until it ends)\n"
    "  --record, --dump-grid  the rain with no display: a GIF, or its state as text\n";

constexpr const char* kNoDisplay =
    "cirrel: no X display (DISPLAY is not set): run it in an X session, or record the rain "
    "without one: cirrel --record rain.gif --ticks 300";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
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

}  // namespace

LinuxEnvironment LinuxEnvironment::FromProcess() {
  LinuxEnvironment env;
  env.display = Env("DISPLAY");
  env.xscreensaver_window = Env("XSCREENSAVER_WINDOW");
  env.settings_dir = SettingsDirectory();
  env.progress = ::isatty(STDERR_FILENO) != 0;
  return env;
}

LaunchRequest ParseLaunchRequest(const std::vector<std::string>& args,
                                 const std::string& xscreensaver_window) {
  LaunchRequest request;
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
    } else if (arg == "--help") {
      request.help = true;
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
  if (WantsHeadless(args)) return RunHeadlessFrom(args, env, out, err);
  LaunchRequest request;
  try {
    request = ParseLaunchRequest(args, env.xscreensaver_window);
  } catch (const std::invalid_argument& e) {
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  if (request.help) {
    out << kUsage;
    return 0;
  }
  SaverLaunch launch;
  launch.seed = request.seed;
  launch.ticks = request.ticks;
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
  if (env.display.empty()) {
    err << kNoDisplay << '\n';
    return 1;
  }
  if (mode == rmConfig || mode == rmDefault) {
    SettingsFileRegistry registry(env.settings_dir);
    return programs.config(registry);
  }
  launch.mode = mode;
  launch.daemon = request.daemon;
  return programs.saver(launch);
}

}  // namespace cirrel
