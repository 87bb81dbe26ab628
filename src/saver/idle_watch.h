#pragma once

// The resident idle watcher's rule: once the user has been idle for the idle time, start the
// saver, unless something asks the session not to idle (a video playing) or a saver already runs
// on the display; then wait for it to end. One start per idle time: when the saver ends (input
// ended it, or it could not run) nothing starts again until the user has come back and gone idle
// once more. While it holds off during an idle time it looks again now and then, so the saver
// still starts when the video ends with nobody at the keyboard.

#include "platform/idle_source.h"

namespace cirrel {

// What the watcher asks of the system.
class IdleServices {
 public:
  virtual ~IdleServices() = default;
  // Whether something asks the session not to idle now.
  virtual bool Inhibited() = 0;
  // Whether a saver that the watcher did not start runs on the display.
  virtual bool SaverRunsElsewhere() = 0;
  // Starts the saver; false when it could not be started.
  virtual bool StartSaver() = 0;
};

// Why no saver runs although the user is idle.
enum class IdleHold {
  kNone,
  kInhibited,    // the session is asked not to idle
  kOtherSaver,   // a saver runs already
  kCannotStart,  // the saver could not be started
};

class IdleWatch {
 public:
  explicit IdleWatch(IdleServices& services) : services_(services) {}

  void OnNews(IdleNews news);
  // The saver it started has ended.
  void OnSaverEnded();
  // The time to look again has come (see HoldingOff).
  void OnLookAgain();

  bool SaverRunning() const { return running_; }
  // Idle, but no saver was started: it wants to look again after a while.
  bool HoldingOff() const { return idle_ && !running_ && hold_ != IdleHold::kNone; }
  // Why the last try did not start the saver; kNone once it started or the user came back.
  IdleHold Hold() const { return hold_; }

 private:
  void TryToStart();

  IdleServices& services_;
  bool idle_ = false;
  bool running_ = false;
  IdleHold hold_ = IdleHold::kNone;
};

}  // namespace cirrel
