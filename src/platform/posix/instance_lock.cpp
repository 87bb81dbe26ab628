#include "platform/posix/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/posix/settings_paths.h"

namespace cirrel {

namespace {

constexpr const char* kMarkerName = "cirrel";

// A folder of this user's in which no other user can make, rename or remove an entry.
bool IsOwnClosedFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

// A file name made of the text: a slash, the one character a name cannot hold, becomes '_'.
std::string FileNamePart(std::string text) {
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

}  // namespace

std::string InstanceLock::NameForDisplay(const std::string& display) {
  std::string shown = display;
  const auto colon = shown.rfind(':');
  if (colon != std::string::npos) {
    const auto dot = shown.find('.', colon);
    if (dot != std::string::npos) shown.erase(dot);
    // "unix:0" is the local display ":0" by another name.
    if (shown.compare(0, colon, "unix") == 0) shown.erase(0, colon);
  }
  return std::string(kMarkerName) + "-" + FileNamePart(shown);
}

InstanceLock InstanceLock::Acquire(const std::string& folder, const std::string& name) {
  if (!IsOwnClosedFolder(folder)) return InstanceLock(-1, false, "");
  const std::string path = folder + "/" + name + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock(-1, false, "");
  // Only this user can have made the file, in a folder closed to others; keep it private.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    ::close(fd);
    return InstanceLock(-1, false, "");
  }
  if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd, false, path);
  const bool busy = errno == EWOULDBLOCK;
  ::close(fd);
  return InstanceLock(-1, busy, busy ? path : "");
}

InstanceLock InstanceLock::ForThisUser() {
  const char* display = std::getenv("DISPLAY");
  const std::string name = NameForDisplay(display ? display : "");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && IsOwnClosedFolder(runtime)) return Acquire(runtime, name);
  // Without a runtime folder the settings folder serves, made private if it is new.
  const std::string settings = SettingsDirectory();
  ::mkdir(settings.c_str(), 0700);
  return Acquire(settings, name);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      held_elsewhere_(other.held_elsewhere_),
      where_(std::move(other.where_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    held_elsewhere_ = other.held_elsewhere_;
    where_ = std::move(other.where_);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace cirrel
