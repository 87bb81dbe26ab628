/*
 * Keeps the next due time on an injectable clock; each setter restarts it one period from now, and
 * each taken tick moves it on one period.
 */
#include "platform/posix/steady_timer.h"

namespace cirrel {

namespace {

constexpr std::uint32_t kLongestInterval = 0x7FFFFFFF;  // longer ones never fire

}  // namespace

void SteadyTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void SteadyTimer::SetInterval(std::uint32_t milliseconds) {
  interval_ = milliseconds;
  Restart();
}

void SteadyTimer::Restart() {
  due_ = now_() + Period();
}

bool SteadyTimer::Running() const {
  return enabled_ && interval_ != 0 && interval_ <= kLongestInterval;
}

std::optional<std::chrono::milliseconds> SteadyTimer::TimeUntilDue() const {
  if (!Running()) return std::nullopt;
  const auto left = due_ - now_();
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

bool SteadyTimer::TakeDue() {
  if (!Running()) return false;
  const auto now = now_();
  if (now < due_) return false;
  due_ += Period();
  // Example: interval 100 ms, taken 250 ms late: due plus 100 is still past, so the next comes 100
  // ms from now, not at once.
  if (due_ <= now) due_ = now + Period();
  return true;
}

}  // namespace cirrel
