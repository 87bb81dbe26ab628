#include "startup/linux_startup.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>

#include "platform/posix/settings_file.h"
#include "platform/posix/settings_paths.h"
#include "platform/str_to_int.h"
#include "startup/command_line.h"
#include "startup/headless.h"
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
    err << "cirrel: " << ErrorMessage(e) << '\n';
    return 1;
  }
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

int StartLinux(const std::vector<std::string>& args, const LinuxEnvironment& env,
               const LinuxPrograms& programs, std::ostream& out, std::ostream& err) {
  LaunchRequest launch;
  try {
    launch = ParseCommandLine(args, env.xscreensaver_window);
  } catch (const CommandLineError& e) {
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  switch (launch.action) {
    case LaunchAction::kHelp:
      out << UsageText();
      return 0;
    case LaunchAction::kVersion:
      out << VersionText();
      return 0;
    case LaunchAction::kRecord:
    case LaunchAction::kDumpGrid:
      return RunHeadless(HeadlessOptionsFor(launch), env.settings_dir, out, err, env.progress);
    default:
      break;
  }
  launch.settings_dir = env.settings_dir;

  // A daemon runs one copy per screen and ends them itself: no running-copy marker there.
  std::optional<InstanceLock> lock;
  if (!launch.daemon) lock = programs.lock();
  if (launch.mode == rmPreview) {
    try {
      launch.preview_parent = PreviewHandleArgument(launch.switches);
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
  return LastResort(err, [&] {
    if (launch.action != LaunchAction::kDialog) return programs.saver(launch);
    SettingsFileRegistry registry(env.settings_dir);
    return programs.config(registry);
  });
}

}  // namespace cirrel
