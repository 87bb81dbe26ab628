#pragma once

#include <cstdint>

namespace cirrel {

// The window's animation timer. An interval of 0 keeps it from firing; a change of interval or a
// disable and enable restarts its count. The backend calls the owner's tick on each expiry.
class AnimationTimer {
 public:
  virtual ~AnimationTimer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetInterval(std::uint32_t milliseconds) = 0;
  virtual bool Enabled() const = 0;
  virtual std::uint32_t Interval() const = 0;
};

// A timer that only keeps its settings: the headless run and tests drive the ticks themselves.
class ManualTimer : public AnimationTimer {
 public:
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void SetInterval(std::uint32_t milliseconds) override { interval_ = milliseconds; }
  bool Enabled() const override { return enabled_; }
  std::uint32_t Interval() const override { return interval_; }

 private:
  bool enabled_ = true;
  std::uint32_t interval_ = 300;
};

}  // namespace cirrel
