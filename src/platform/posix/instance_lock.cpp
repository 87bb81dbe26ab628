#include "platform/posix/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/posix/file_links.h"
#include "platform/posix/settings_paths.h"
#include "platform/text/shown_text.h"

namespace cirrel {

namespace {

constexpr const char* kMarkerName = "cirrel";
constexpr const char* kWaylandPrefix = "wayland:";
// How long a copy keeps asking an abstract marker that is taken but does not answer (its queue
// is full, or it does not listen), and how often.
constexpr auto kProbeLimit = std::chrono::seconds(1);
constexpr int kProbeRetryMs = 10;
// Room for copies that ask at the same moment; the holder answers each at once.
constexpr int kListenBacklog = 16;

// A file name made of the text: a slash, the one character a name cannot hold, becomes '_'.
std::string FileNamePart(std::string text) {
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An X display as the local display's one spelling: ":05.1", "unix:5", "unix/:5" and
// "unix/unix:5" are all ":5". Another host, or another transport, stays as it is but for the
// screen and the display number's leading zeros.
std::string XDisplayIdentity(std::string display) {
  if (display.rfind("unix/", 0) == 0) display.erase(0, std::strlen("unix/"));
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (host == "unix") host.clear();
  if (AllDigits(number))
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
  return host + ":" + number;
}

// A path without the steps that change nothing: "//", "/./" and a trailing slash.
std::string WithoutEmptySteps(const std::string& path) {
  std::string result;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string step = path.substr(start, end - start);
    if (!step.empty() && step != ".") result += "/" + step;
    start = end + 1;
  }
  if (path.empty() || path.front() != '/') return result.empty() ? result : result.substr(1);
  return result.empty() ? "/" : result;
}

// A compositor's socket by what it is, the file's device and inode, so every path to it names
// it alike; by its path, tidied, when there is no such file.
std::string SocketIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    return std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
  }
  return FileNamePart(WithoutEmptySteps(path));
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

// What asking the holder of a taken abstract name gave.
struct HolderAnswer {
  enum { kUser, kNoAnswerYet, kFailed } kind;
  uid_t user = 0;
};

// Connects without waiting: a full queue (EAGAIN) or a name bound by a socket that does not
// listen, or has just gone (ECONNREFUSED), is worth asking again.
HolderAnswer AskHolder(const sockaddr* at, socklen_t size) {
  const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!probe.valid()) return {HolderAnswer::kFailed};
  if (::connect(probe.get(), at, size) == 0) {
    const auto user = PeerUser(probe.get());
    return user ? HolderAnswer{HolderAnswer::kUser, *user} : HolderAnswer{HolderAnswer::kFailed};
  }
  if (errno == EAGAIN || errno == ECONNREFUSED || errno == EINTR) {
    return {HolderAnswer::kNoAnswerYet};
  }
  return {HolderAnswer::kFailed};
}

// Blocks every signal in this thread while it lives, so a thread started meanwhile has them all
// blocked and they go to the program's own thread.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

// Takes every connection off `listening` and closes it, until `wake` becomes readable or hangs up.
void AnswerConnections(int listening, int wake) {
  std::array<pollfd, 2> fds{{{listening, POLLIN, 0}, {wake, POLLIN, 0}}};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const UniqueFd connection(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid() && errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
      ::poll(&fds[1], 1, kProbeRetryMs);  // out of descriptors, say: try again soon
    }
  }
}

}  // namespace

ConnectionDrain::ConnectionDrain(UniqueFd listening) : listening_(std::move(listening)) {
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  wake_read_.Reset(wake[0]);
  wake_write_.Reset(wake[1]);
  const AllSignalsBlocked blocked;
  thread_ = std::thread(AnswerConnections, listening_.get(), wake_read_.get());
}

ConnectionDrain::~ConnectionDrain() {
  wake_write_.Reset();
  if (thread_.joinable()) thread_.join();
}

MarkerFolders MarkerFolders::FromProcess() {
  MarkerFolders folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  folders.runtime_from_environment = runtime && *runtime != '\0';
  folders.runtime = folders.runtime_from_environment ? std::string(runtime)
                                                     : "/run/user/" + std::to_string(::getuid());
  folders.settings = SettingsDirectory();
  return folders;
}

InstanceLock InstanceLock::None(std::string note) {
  InstanceLock none(UniqueFd(), false, "");
  none.note_ = std::move(note);
  return none;
}

std::string InstanceLock::NameForDisplay(const std::string& display) {
  if (display.rfind(kWaylandPrefix, 0) == 0) {
    return std::string(kMarkerName) + "-wayland-" +
           SocketIdentity(display.substr(std::strlen(kWaylandPrefix)));
  }
  return std::string(kMarkerName) + "-" + FileNamePart(XDisplayIdentity(display));
}

InstanceLock InstanceLock::Acquire(const std::string& folder, const std::string& name) {
  if (!IsOwnClosedFolder(folder)) return None();
  const std::string path = folder + "/" + name + ".lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return None();
  // Only this user can have made the file, in a folder closed to others; keep it private.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return None();
  }
  if ((info.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return InstanceLock(std::move(fd), false, path);
  const bool busy = errno == EWOULDBLOCK;
  return InstanceLock(UniqueFd(), busy, busy ? path : "");
}

InstanceLock InstanceLock::AcquireAbstract(const std::string& name) {
  const std::string unique = name + "-" + std::to_string(::getuid());
  const std::string where = "@" + unique;
  sockaddr_un address;
  const socklen_t size = AbstractAddress(unique, address);
  const auto* at = reinterpret_cast<const sockaddr*>(&address);
  const auto deadline = std::chrono::steady_clock::now() + kProbeLimit;
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return None();
    if (::bind(fd.get(), at, size) == 0) {
      if (::listen(fd.get(), kListenBacklog) != 0) return None();
      InstanceLock held(UniqueFd(), false, where);
      try {
        held.drain_ = std::make_unique<ConnectionDrain>(std::move(fd));
      } catch (const std::system_error&) {
        return None();  // no thread to answer with: a marker nobody could ask is none
      }
      return held;
    }
    // Taken: by another copy of this user's, or by someone else squatting on the name, whose
    // marker does not count; ask the holder who it is.
    if (errno != EADDRINUSE) return None();
    const HolderAnswer answer = AskHolder(at, size);
    if (answer.kind == HolderAnswer::kUser) {
      if (answer.user == ::getuid()) return InstanceLock(UniqueFd(), true, where);
      return None("the one-copy marker " + where + " is held by another user (uid " +
                  std::to_string(answer.user) + "): this copy runs without one");
    }
    if (answer.kind == HolderAnswer::kFailed || std::chrono::steady_clock::now() >= deadline) break;
    ::poll(nullptr, 0, kProbeRetryMs);
  }
  return None("the one-copy marker " + where +
              " is taken and its holder does not answer: this copy runs without one");
}

InstanceLock InstanceLock::ForThisUser(const std::string& display) {
  return ForThisUser(display, MarkerFolders::FromProcess());
}

InstanceLock InstanceLock::ForThisUser(const std::string& display, const MarkerFolders& folders) {
  const std::string name = NameForDisplay(display);
  if (IsOwnClosedFolder(folders.runtime)) return Acquire(folders.runtime, name);
  // Without a runtime folder the settings folder serves, made private if it is new.
  ::mkdir(folders.settings.c_str(), 0700);
  if (IsOwnClosedFolder(folders.settings)) return Acquire(folders.settings, name);
  // Neither folder is private: an abstract socket stands in, whose holder's user is checked, so
  // another user can neither take it nor stop the saver with it.
  InstanceLock lock = AcquireAbstract(name);
  if (lock.note_.empty()) {
    const std::string runtime =
        folders.runtime_from_environment
            ? "XDG_RUNTIME_DIR " + ShownPath(folders.runtime) + " is not private"
            : "XDG_RUNTIME_DIR is not set and " + ShownPath(folders.runtime) + " is not private";
    lock.note_ = "no private folder for the one-copy marker (" + runtime +
                 ", nor is the settings folder " + ShownPath(folders.settings) +
                 "): it is the socket " +
                 (lock.where_.empty() ? std::string("that could not be made") : lock.where_);
  }
  return lock;
}

}  // namespace cirrel
