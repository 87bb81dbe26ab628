#pragma once

// The animation timer of a windowed backend, paced by a monotonic clock. It keeps the interval and
// the time the next tick is due; the backend's message loop asks it how long it may sleep and
// whether a tick is due. An interval of 0 never fires; nor does one of 2^31 ms or more (a negative
// interval handed over as unsigned). Setting the interval or enabling the timer restarts its count.
// A loop that falls behind gets one tick at once, never a burst of ticks to catch up.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/timer.h"

namespace cirrel {

class SteadyTimer : public AnimationTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit SteadyTimer(Now now = [] { return Clock::now(); }) : now_(std::move(now)) {}

  void SetEnabled(bool enabled) override;
  void SetInterval(std::uint32_t milliseconds) override;
  bool Enabled() const override { return enabled_; }
  std::uint32_t Interval() const override { return interval_; }

  // True when the timer can fire at all.
  bool Running() const;
  // How long until the next tick (zero when one is due); nothing when no tick will come.
  std::optional<std::chrono::milliseconds> TimeUntilDue() const;
  // True when a tick is due now; the next one is then due one interval after this one, or one
  // interval from now when the loop has fallen a whole interval behind.
  bool TakeDue();

 private:
  void Restart();
  Clock::duration Period() const { return std::chrono::milliseconds(interval_); }

  Now now_;
  bool enabled_ = true;
  std::uint32_t interval_ = 300;
  Clock::time_point due_ = now_() + Period();
};

}  // namespace cirrel
