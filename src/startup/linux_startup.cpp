#include "startup/linux_startup.h"

#include <unistd.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <stdexcept>

#include "platform/posix/idle_runner.h"
#include "platform/posix/settings_file.h"
#include "platform/posix/settings_paths.h"
#include "platform/text/shown_text.h"
#include "platform/text/str_to_int.h"
#include "startup/command_line.h"
#include "startup/folder_composition.h"
#include "startup/headless.h"
#include "startup/usage.h"

namespace cirrel {

namespace {

constexpr const char* kNoDisplay =
    "cirrel: no X display (DISPLAY is not set): run it in an X session, or record the rain "
    "without one: cirrel --record rain.gif --ticks 300";

constexpr const char* kOutOfMemory = "cirrel: out of memory";

constexpr const char* kNoDisplayForDialog =
    "cirrel: the settings dialog is an X11 window and there is no X display (DISPLAY is not "
    "set): on a Wayland desktop it runs through XWayland";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The platform's last-resort handler: an error that escapes is reported and ends the program.
template <typename Run>
int LastResort(std::ostream& err, Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    throw;  // said once, where the program starts
  } catch (const std::exception& e) {
    err << "cirrel: " << ErrorMessage(e) << '\n';
    return 1;
  }
}

// Which display system runs a windowed launch. --backend decides; without it the full-screen
// saver runs on a Wayland compositor that offers a shell for it, and the wallpaper on any Wayland
// compositor that answers; everything else runs on X11. Raises std::runtime_error with a one-line
// message when the backend asked for cannot run the launch, and when the wallpaper's compositor
// has no layer shell: XWayland's root window is not what such a desktop shows.
bool RunsOnWayland(const LaunchRequest& launch, const LinuxEnvironment& env,
                   const LinuxPrograms& programs) {
  if (launch.backend == DisplayBackend::kX11) return false;
  const bool forced = launch.backend == DisplayBackend::kWayland;
  const bool wallpaper = launch.action == LaunchAction::kWallpaper;
  if (launch.action != LaunchAction::kSaver && !wallpaper) {
    if (forced) {
      throw std::runtime_error(
          "--backend wayland runs the full-screen saver and the wallpaper; the preview and a "
          "daemon's window are X11 windows");
    }
    return false;
  }
  if (env.wayland_display.empty()) {
    if (forced) throw std::runtime_error("--backend wayland: WAYLAND_DISPLAY is not set");
    return false;
  }
  const auto shells = programs.wayland_probe ? programs.wayland_probe() : std::nullopt;
  if (!shells) {
    if (forced) {
      throw std::runtime_error("--backend wayland: no Wayland compositor answers on " +
                               ShownValue(env.wayland_display));
    }
    return false;
  }
  const bool usable = shells->layer_shell || (!wallpaper && shells->xdg_shell);
  if (!usable && (forced || wallpaper)) {
    throw std::runtime_error(std::string(forced ? "--backend wayland: the" : "the Wayland") +
                             " compositor on " + ShownValue(env.wayland_display) + " offers " +
                             (wallpaper ? "no layer shell, which --wallpaper needs"
                                        : "neither the layer shell nor xdg-shell"));
  }
  return usable;
}

}  // namespace

LinuxEnvironment LinuxEnvironment::FromProcess() {
  LinuxEnvironment env;
  env.display = Env("DISPLAY");
  env.wayland_display = Env("WAYLAND_DISPLAY");
  env.runtime_dir = Env("XDG_RUNTIME_DIR");
  env.xscreensaver_window = Env("XSCREENSAVER_WINDOW");
  env.settings_dir = SettingsDirectory();
  env.progress = ::isatty(STDERR_FILENO) != 0;
  return env;
}

namespace {

// The display a Wayland saver's marker names: the compositor's socket by its full path, which
// the marker turns into the socket file itself, so every compositor of the user's has a marker of
// its own however the path is spelled.
std::string WaylandMarkerDisplay(const LinuxEnvironment& env) {
  const std::string& socket = env.wayland_display;
  if (!socket.empty() && socket.front() == '/') return "wayland:" + socket;
  return "wayland:" + env.runtime_dir + "/" + socket;
}

// --store: the setting options written into settings.reg; one line says what went where.
int StoreSettings(const LaunchRequest& launch, const std::string& settings_dir, std::ostream& err) {
  SettingsFileRegistry registry(settings_dir);
  StoredOver over = StoredOver::kStored;
  try {
    over = StoreSettingOptions(registry, launch.overrides);
  } catch (const RegistryError& e) {
    err << "cirrel: " << e.FullMessage() << '\n';
    return 1;
  }
  std::string names;
  for (const auto& option : launch.overrides)
    names += (names.empty() ? "" : ", ") + option.name;
  const std::string path = settings_dir + "/" + SettingsFileStore::kFileName;
  err << "cirrel: stored " << names << " in " << ShownPath(path);
  if (over == StoredOver::kCompleted) err << "; the settings it lacked are the first-use ones";
  if (over == StoredOver::kFirstUse) err << "; every other setting is the first-use one";
  err << '\n';
  return 0;
}

// The run the launch asks for, put together over the settings folder, on the display given.
int RunSaver(const std::function<int(const SaverParts&)>& display, const LaunchRequest& launch) {
  const FolderComposition run(launch);
  return display(run.Parts());
}

int RunOnX11(LaunchRequest& launch, const LinuxEnvironment& env, const LinuxPrograms& programs,
             std::ostream& err) {
  // On X11 the wallpaper is the rain in the root window, as a daemon's hack draws it.
  if (launch.action == LaunchAction::kWallpaper) launch.daemon = DaemonWindow{true, 0};
  if (env.display.empty()) {
    const bool dialog = launch.action == LaunchAction::kDialog;
    err << (dialog && !env.wayland_display.empty() ? kNoDisplayForDialog : kNoDisplay) << '\n';
    return 1;
  }
  return LastResort(err, [&] {
    if (launch.action != LaunchAction::kDialog) return RunSaver(programs.saver, launch);
    SettingsFileRegistry registry(env.settings_dir);
    return programs.config(registry, launch.scale);
  });
}

constexpr const char* kNoIdleSource =
    "cirrel: --on-idle finds no idle time to watch: no Wayland compositor with an idle "
    "notification (WAYLAND_DISPLAY), no GNOME idle monitor on the session bus and no X display "
    "(DISPLAY)";

// --on-idle: the resident watcher, which starts this program with /s and the other options.
int WatchForIdle(const LaunchRequest& launch, const LinuxEnvironment& env,
                 const LinuxPrograms& programs, std::ostream& err) {
  const std::chrono::seconds idle_time(launch.idle_seconds);
  std::unique_ptr<IdleSource> source;
  if (programs.idle_source) source = programs.idle_source(idle_time);
  if (!source) {
    err << kNoIdleSource << '\n';
    return 1;
  }
  LaunchRequest saver = launch;
  saver.action = LaunchAction::kSaver;
  IdleRunOptions options;
  options.saver_argv = {"cirrel", "/s"};
  options.saver_argv.insert(options.saver_argv.end(), launch.saver_arguments.begin(),
                            launch.saver_arguments.end());
  // The marker the saver would take: asked, and let go at once.
  options.saver_runs_elsewhere = [&] {
    bool wayland = false;
    try {
      wayland = RunsOnWayland(saver, env, programs);
    } catch (const std::runtime_error&) {
      return false;  // the saver says why it cannot run
    }
    return programs.lock(wayland ? WaylandMarkerDisplay(env) : env.display).HeldElsewhere();
  };
  // While it holds off, it looks again as often as the idle time, at most every 5 s.
  options.look_again = std::min<std::chrono::milliseconds>(idle_time, std::chrono::seconds(5));
  err << "cirrel: starts the saver after " << launch.idle_seconds << " s without input, as "
      << source->Name() << " tells\n";
  err.flush();
  return LastResort(err, [&] { return RunIdleWatch(*source, options, err); });
}

int Start(const std::vector<std::string>& args, const LinuxEnvironment& env,
          const LinuxPrograms& programs, std::ostream& out, std::ostream& err) {
  LaunchRequest launch;
  try {
    launch = ParseCommandLine(args, env.xscreensaver_window);
  } catch (const CommandLineError& e) {
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  launch.settings_dir = env.settings_dir;
  switch (launch.action) {
    case LaunchAction::kHelp:
      out << UsageText();
      return 0;
    case LaunchAction::kVersion:
      out << VersionText();
      return 0;
    case LaunchAction::kRecord:
    case LaunchAction::kDumpGrid:
      return RunHeadless(launch, out, err, env.progress);
    case LaunchAction::kStore:
      return StoreSettings(launch, env.settings_dir, err);
    case LaunchAction::kOnIdle:
      return WatchForIdle(launch, env, programs, err);
    default:
      break;
  }
  if (launch.mode == RunMode::kPreview) {
    try {
      launch.preview_parent = PreviewHandleArgument(launch.switches);
    } catch (const ConversionError&) {
      const std::string id = launch.switches.size() >= 2 ? launch.switches[1] : std::string();
      err << "cirrel: /p takes an X window id in decimal: " << ShownValue(id)
          << " is not a valid integer value\n";
      return 1;
    }
  }
  bool wayland = false;
  try {
    wayland = RunsOnWayland(launch, env, programs);
  } catch (const std::runtime_error& e) {
    err << "cirrel: " << e.what() << '\n';
    return 1;
  }
  // A daemon runs one copy per screen and ends them itself, and wallpapers may run side by side:
  // the running-copy marker is the saver's and the dialog's, one per display they run on.
  std::optional<InstanceLock> lock;
  if (!launch.daemon && launch.action != LaunchAction::kWallpaper) {
    lock = programs.lock(wayland ? WaylandMarkerDisplay(env) : env.display);
    if (!lock->Note().empty()) err << "cirrel: " << lock->Note() << '\n';
    if (lock->HeldElsewhere()) return 0;  // another copy runs: the quit was queued
  }
  if (wayland) {
    return LastResort(err, [&] { return RunSaver(programs.wayland_saver, launch); });
  }
  return RunOnX11(launch, env, programs, err);
}

}  // namespace

int StartLinux(const std::vector<std::string>& args, const LinuxEnvironment& env,
               const LinuxPrograms& programs, std::ostream& out, std::ostream& err) {
  try {
    return Start(args, env, programs, out, err);
  } catch (const std::bad_alloc&) {
    err << kOutOfMemory << '\n';
    return 1;
  }
}

}  // namespace cirrel
