#pragma once

// The running-copy marker: a per-user lock that the system releases when the process ends. It is
// a lock file in the user's private runtime folder ($XDG_RUNTIME_DIR), else in the private settings
// folder, else an abstract unix socket named after the user. Nothing is ever waited on.

#include <string>

namespace cirrel {

class InstanceLock {
 public:
  // Takes the lock file `name` in `runtime_dir` when that is a folder of this user's that nobody
  // else may enter; otherwise the abstract socket "\0<name>-<uid>".
  static InstanceLock Acquire(const std::string& runtime_dir, const std::string& name);
  // The program's own marker: in $XDG_RUNTIME_DIR, else in the settings folder.
  static InstanceLock ForThisUser();

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // True when another process holds the marker: another copy is running.
  bool HeldElsewhere() const { return held_elsewhere_; }
  // Where the marker lives (the lock file's path, or "@" and the socket's name).
  const std::string& Where() const { return where_; }

 private:
  InstanceLock(int fd, bool held_elsewhere, std::string where)
      : fd_(fd), held_elsewhere_(held_elsewhere), where_(std::move(where)) {}

  int fd_ = -1;
  bool held_elsewhere_ = false;
  std::string where_;
};

}  // namespace cirrel
