#pragma once

// Where the idle watcher hears that the user has gone idle and come back: the compositor's idle
// notification, a desktop's idle monitor, or the X server's idle time. A source is one
// descriptor to wait on (or none) and, for one that must be asked, the time until it wants to
// look again.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cirrel {

// What a source reports.
enum class IdleNews {
  kIdle,    // no input for the idle time
  kActive,  // input again after kIdle
};

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // What it is, for the user: "the compositor's ext-idle-notify-v1".
  virtual std::string Name() const = 0;
  // The descriptor to wait on for its news, or -1.
  virtual int Fd() const = 0;
  // How long the wait may last before Read must look again; nothing when only the descriptor
  // brings news.
  virtual std::optional<std::chrono::milliseconds> LookAgainIn() const = 0;
  // Takes what has come (the descriptor was readable, or the time ran out) and appends the news
  // in order. Raises std::runtime_error with a one-line message when the source is gone (the
  // compositor or the bus went away).
  virtual void Read(std::vector<IdleNews>& news) = 0;
  // Whether something asks the session not to idle now (a video playing), where the source does
  // not already hold its idle news back for it.
  virtual bool Inhibited() { return false; }
};

}  // namespace cirrel
