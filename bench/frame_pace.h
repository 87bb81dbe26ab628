#pragma once

// The pace of the Wayland floor benches: a frame due every tick on the monotonic clock.

#include <time.h>

namespace cirrel::bench {

// The time from now until `due` on the monotonic clock, or zero when it has passed.
inline timespec Until(const timespec& due) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ns = (static_cast<long long>(due.tv_sec) - now.tv_sec) * 1000000000LL +
                 (due.tv_nsec - now.tv_nsec);
  if (ns < 0) ns = 0;
  return timespec{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}

}  // namespace cirrel::bench
