#include "saver/idle_watch.h"

namespace cirrel {

void IdleWatch::OnNews(IdleNews news) {
  if (news == IdleNews::kActive) {
    idle_ = false;
    hold_ = IdleHold::kNone;
    return;
  }
  if (idle_) return;  // the same idle time, told twice
  idle_ = true;
  TryToStart();
}

void IdleWatch::OnSaverEnded() {
  running_ = false;
  // Input ended it (the source's news of it may come later), or it could not run: either way
  // the next start waits for the next idle time.
  idle_ = false;
}

void IdleWatch::OnLookAgain() {
  if (HoldingOff()) TryToStart();
}

void IdleWatch::TryToStart() {
  if (running_) return;
  if (services_.Inhibited()) {
    hold_ = IdleHold::kInhibited;
  } else if (services_.SaverRunsElsewhere()) {
    hold_ = IdleHold::kOtherSaver;
  } else if (!services_.StartSaver()) {
    hold_ = IdleHold::kCannotStart;
  } else {
    hold_ = IdleHold::kNone;
    running_ = true;
  }
}

}  // namespace cirrel
