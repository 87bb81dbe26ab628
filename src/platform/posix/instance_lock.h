#pragma once

// The running-copy marker: a lock per user and display (an X display, or a Wayland compositor's
// socket) that the system releases when the process ends. It is a lock file in the user's private
// runtime folder ($XDG_RUNTIME_DIR, or /run/user/UID where that is unset, as a login session sets
// it), else in the settings folder (made private when it is new). Either folder must be the
// user's own and closed to other users' writes, so nobody else can make or hold the file. Where
// neither is, an abstract local socket stands in, with a note saying so: its holder answers every
// connection at once, a copy that finds it bound asks who holds it, and only a holder of the same
// user counts, so another user can neither take the marker nor stop the saver. Nothing is waited
// on for more than about a second.

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/posix/unique_fd.h"

namespace cirrel {

// Keeps a listening socket's queue empty: a thread of its own, with every signal blocked, takes
// each connection as it comes and closes it, so whoever connects is answered and never waits for
// room in the queue. The thread ends, and the socket closes, when the object goes. Making one
// raises std::system_error when the system has no thread or pipe to spare.
class ConnectionDrain {
 public:
  explicit ConnectionDrain(UniqueFd listening);
  ConnectionDrain(const ConnectionDrain&) = delete;
  ConnectionDrain& operator=(const ConnectionDrain&) = delete;
  ~ConnectionDrain();

 private:
  UniqueFd listening_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;  // closed to end the thread
  std::thread thread_;
};

// Where a marker may go, in order: the runtime folder, then the settings folder.
struct MarkerFolders {
  std::string runtime;  // $XDG_RUNTIME_DIR, or the session's /run/user/UID when it is unset
  bool runtime_from_environment = false;
  std::string settings;

  // This process's, from its environment.
  static MarkerFolders FromProcess();
};

class InstanceLock {
 public:
  // Takes the lock file "<name>.lock" in `folder` when the folder is safe for it; otherwise no
  // marker (HeldElsewhere false, Where empty).
  static InstanceLock Acquire(const std::string& folder, const std::string& name);
  // The abstract socket "@<name>-<uid>": held (and answered while it is), held by another copy
  // of this user's, or (with a note) held by another user or by something that does not answer
  // within about a second, and so no marker.
  static InstanceLock AcquireAbstract(const std::string& name);
  // The program's own marker for this user on `display`: an X display name, or "wayland:" and
  // the full path of a compositor's socket.
  static InstanceLock ForThisUser(const std::string& display);
  static InstanceLock ForThisUser(const std::string& display, const MarkerFolders& folders);
  // The marker's name for a display, the same however the display is spelled. An X display:
  // "cirrel-" and the display, its number without leading zeros and without the screen number,
  // and a local display (no host, "unix", "unix/") as ":N"; so ":0", ":00" and "unix:0.1" share one
  // marker and ":1" has another. A Wayland compositor: "cirrel-wayland-" and the socket file's
  // device and inode, or its path with "//", "/./" and a trailing slash taken out when there is
  // no such file.
  static std::string NameForDisplay(const std::string& display);

  InstanceLock(InstanceLock&& other) noexcept = default;
  InstanceLock& operator=(InstanceLock&& other) noexcept = default;

  // True when another process holds the marker: another copy is running.
  bool HeldElsewhere() const { return held_elsewhere_; }
  // The lock file's path, or the abstract socket's "@" name; empty when no marker could be taken.
  const std::string& Where() const { return where_; }
  // A line for the user when the marker is not the usual lock file; empty otherwise.
  const std::string& Note() const { return note_; }

 private:
  InstanceLock(UniqueFd fd, bool held_elsewhere, std::string where)
      : fd_(std::move(fd)), held_elsewhere_(held_elsewhere), where_(std::move(where)) {}
  static InstanceLock None(std::string note = "");

  UniqueFd fd_;
  std::unique_ptr<ConnectionDrain> drain_;  // the abstract socket, answered
  bool held_elsewhere_ = false;
  std::string where_;
  std::string note_;
};

}  // namespace cirrel
