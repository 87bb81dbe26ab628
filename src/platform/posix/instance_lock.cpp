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
#include <optional>
#include <utility>

#include "platform/forms/shown_text.h"
#include "platform/posix/file_links.h"
#include "platform/posix/settings_paths.h"

namespace cirrel {

namespace {

constexpr const char* kMarkerName = "cirrel";
constexpr const char* kWaylandPrefix = "wayland:";

// A file name made of the text: a slash, the one character a name cannot hold, becomes '_'.
std::string FileNamePart(std::string text) {
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

// The user of the process at the other end of a connected local socket.
std::optional<uid_t> PeerUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

// The address of an abstract local socket (one with no file; the system frees the name when the
// last holder ends).
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const std::size_t size = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), size);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
}

}  // namespace

std::string InstanceLock::NameForDisplay(const std::string& display) {
  if (display.rfind(kWaylandPrefix, 0) == 0) {
    return std::string(kMarkerName) + "-wayland-" +
           FileNamePart(display.substr(std::strlen(kWaylandPrefix)));
  }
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
  if (!IsOwnClosedFolder(folder)) return InstanceLock(UniqueFd(), false, "");
  const std::string path = folder + "/" + name + ".lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return InstanceLock(UniqueFd(), false, "");
  // Only this user can have made the file, in a folder closed to others; keep it private.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return InstanceLock(UniqueFd(), false, "");
  }
  if ((info.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return InstanceLock(std::move(fd), false, path);
  const bool busy = errno == EWOULDBLOCK;
  return InstanceLock(UniqueFd(), busy, busy ? path : "");
}

InstanceLock InstanceLock::AcquireAbstract(const std::string& name) {
  const std::string unique = name + "-" + std::to_string(::getuid());
  const std::string where = "@" + unique;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return InstanceLock(UniqueFd(), false, "");
  sockaddr_un address;
  const socklen_t size = AbstractAddress(unique, address);
  const auto* at = reinterpret_cast<const sockaddr*>(&address);
  if (::bind(fd.get(), at, size) == 0 && ::listen(fd.get(), 4) == 0) {
    return InstanceLock(std::move(fd), false, where);
  }
  // Taken: by another copy of this user's, or by someone else squatting on the name, whose
  // marker does not count.
  if (errno != EADDRINUSE) return InstanceLock(UniqueFd(), false, "");
  const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.valid()) return InstanceLock(UniqueFd(), false, "");
  std::optional<uid_t> holder;
  if (::connect(probe.get(), at, size) == 0) holder = PeerUser(probe.get());
  if (holder == ::getuid()) return InstanceLock(UniqueFd(), true, where);
  InstanceLock none(UniqueFd(), false, "");
  none.note_ = "the one-copy marker " + where + " is held by another user" +
               (holder ? " (uid " + std::to_string(*holder) + ")" : std::string()) +
               ": this copy runs without one";
  return none;
}

InstanceLock InstanceLock::ForThisUser(const std::string& display) {
  const std::string name = NameForDisplay(display);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '\0') runtime = nullptr;
  if (runtime && IsOwnClosedFolder(runtime)) return Acquire(runtime, name);
  // Without a runtime folder the settings folder serves, made private if it is new.
  const std::string settings = SettingsDirectory();
  ::mkdir(settings.c_str(), 0700);
  if (IsOwnClosedFolder(settings)) return Acquire(settings, name);
  // Neither folder is private: an abstract socket stands in, whose holder's user is checked, so
  // another user can neither take it nor stop the saver with it.
  InstanceLock lock = AcquireAbstract(name);
  if (lock.note_.empty()) {
    lock.note_ = std::string("no private folder for the one-copy marker (") +
                 (runtime ? "XDG_RUNTIME_DIR " + ShownPath(runtime) + " is not private"
                          : std::string("XDG_RUNTIME_DIR is not set")) +
                 ", nor is the settings folder " + ShownPath(settings) + "): it is the socket " +
                 (lock.where_.empty() ? std::string("that could not be made") : lock.where_);
  }
  return lock;
}

}  // namespace cirrel
