/*
 * Picks the settings folder from the environment, else from the home folder, which comes from
 * HOME, then the user database, then the working folder.
 */
#include "platform/posix/settings_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace cirrel {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return ".";
}

}  // namespace

std::string SettingsDirectory() {
  if (std::string dir = Env("CIRREL_CONFIG_DIR"); !dir.empty()) return dir;
  // An XDG_CONFIG_HOME that is not absolute is skipped for the home-based default.
  if (std::string xdg = Env("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') {
    return xdg + "/cirrel";
  }
  return HomeDirectory() + "/.config/cirrel";
}

}  // namespace cirrel
