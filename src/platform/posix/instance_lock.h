#pragma once

// The running-copy marker: a lock per user and X display that the system releases when the
// process ends. It is a lock file in the user's private runtime folder ($XDG_RUNTIME_DIR), else
// in the settings folder (made private when it is new). Either folder must be the user's own and
// closed to other users' writes, so nobody else can make or hold the file; where neither is, no
// marker is taken at all rather than one that another user could take first. Nothing is ever
// waited on.

#include <string>

namespace cirrel {

class InstanceLock {
 public:
  // Takes the lock file "<name>.lock" in `folder` when the folder is safe for it; otherwise no
  // marker (HeldElsewhere false, Where empty).
  static InstanceLock Acquire(const std::string& folder, const std::string& name);
  // The program's own marker for this user on $DISPLAY.
  static InstanceLock ForThisUser();
  // The marker's name for a display: "cirrel-" and the display without its screen number, so
  // ":0" and ":0.0" share one marker and ":1" has another.
  static std::string NameForDisplay(const std::string& display);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // True when another process holds the marker: another copy is running.
  bool HeldElsewhere() const { return held_elsewhere_; }
  // The lock file's path; empty when no marker could be taken.
  const std::string& Where() const { return where_; }

 private:
  InstanceLock(int fd, bool held_elsewhere, std::string where)
      : fd_(fd), held_elsewhere_(held_elsewhere), where_(std::move(where)) {}

  int fd_ = -1;
  bool held_elsewhere_ = false;
  std::string where_;
};

}  // namespace cirrel
