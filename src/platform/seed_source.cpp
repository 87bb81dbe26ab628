/*
 * Seeds from the UTC time of day in milliseconds, so every seed lies between 0 and 86,399,999.
 */
#include "platform/seed_source.h"

#include <chrono>

namespace cirrel {

std::uint32_t ClockSeed::Seed() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  const auto ms_today = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
  return static_cast<std::uint32_t>(ms_today);
}

}  // namespace cirrel
