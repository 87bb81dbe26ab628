#include "platform/posix/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/posix/settings_paths.h"

namespace cirrel {

namespace {

constexpr const char* kMarkerName = "cirrel";

// A folder that only this user can enter: the runtime folder's promise.
bool IsPrivateFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

InstanceLock InstanceLock::Acquire(const std::string& runtime_dir, const std::string& name) {
  if (IsPrivateFolder(runtime_dir)) {
    const std::string path = runtime_dir + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd, false, path);
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      if (busy) return InstanceLock(-1, true, path);
    }
  }
  const std::string socket_name = name + "-" + std::to_string(::getuid());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return InstanceLock(-1, false, "@" + socket_name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(socket_name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, socket_name.data(), length);
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
    return InstanceLock(fd, false, "@" + socket_name);
  }
  const bool busy = errno == EADDRINUSE;
  ::close(fd);
  return InstanceLock(-1, busy, "@" + socket_name);
}

InstanceLock InstanceLock::ForThisUser() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && IsPrivateFolder(runtime)) return Acquire(runtime, kMarkerName);
  // Without a private runtime folder the settings folder serves, made private if it is new: an
  // abstract socket's name is open to every local user, who could take it first.
  const std::string settings = SettingsDirectory();
  ::mkdir(settings.c_str(), 0700);
  return Acquire(settings, kMarkerName);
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
