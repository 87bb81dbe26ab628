#pragma once

// The running-copy marker: a lock per user and display (an X display, or a Wayland compositor's
// socket) that the system releases when the process ends. It is a lock file in the user's private
// runtime folder ($XDG_RUNTIME_DIR), else in the settings folder (made private when it is new).
// Either folder must be the user's own and closed to other users' writes, so nobody else can make
// or hold the file. Where neither is, an abstract local socket stands in, with a note saying so:
// a copy that finds it bound asks who holds it, and only a holder of the same user counts, so
// another user can neither take the marker nor stop the saver. Nothing is ever waited on.

#include <string>
#include <utility>

#include "platform/posix/unique_fd.h"

namespace cirrel {

class InstanceLock {
 public:
  // Takes the lock file "<name>.lock" in `folder` when the folder is safe for it; otherwise no
  // marker (HeldElsewhere false, Where empty).
  static InstanceLock Acquire(const std::string& folder, const std::string& name);
  // The abstract socket "@<name>-<uid>": held, held by another copy of this user's, or (with a
  // note) held by another user and so no marker.
  static InstanceLock AcquireAbstract(const std::string& name);
  // The program's own marker for this user on `display`: an X display name, or "wayland:" and
  // the full path of a compositor's socket.
  static InstanceLock ForThisUser(const std::string& display);
  // The marker's name for a display: "cirrel-" and the X display without its screen number, so
  // ":0" and ":0.0" share one marker and ":1" has another; "cirrel-wayland-" and the socket's
  // path for a Wayland compositor.
  static std::string NameForDisplay(const std::string& display);

  InstanceLock(InstanceLock&& other) noexcept = default;
  InstanceLock& operator=(InstanceLock&& other) noexcept = default;

  // True when another process holds the marker: another copy is running.
  bool HeldElsewhere() const { return held_elsewhere_; }
  // The lock file's path; empty when no marker could be taken.
  const std::string& Where() const { return where_; }
  // A line for the user when the marker is not the usual lock file; empty otherwise.
  const std::string& Note() const { return note_; }

 private:
  InstanceLock(UniqueFd fd, bool held_elsewhere, std::string where)
      : fd_(std::move(fd)), held_elsewhere_(held_elsewhere), where_(std::move(where)) {}

  UniqueFd fd_;
  bool held_elsewhere_ = false;
  std::string where_;
  std::string note_;
};

}  // namespace cirrel
