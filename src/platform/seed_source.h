#pragma once

#include <cstdint>

namespace cirrel {

// Where Randomize takes its seed: the time of day, or a fixed value for reproducible runs.
class SeedSource {
 public:
  virtual ~SeedSource() = default;
  virtual std::uint32_t Seed() = 0;
};

class FixedSeed : public SeedSource {
 public:
  explicit FixedSeed(std::uint32_t seed) : seed_(seed) {}
  std::uint32_t Seed() override { return seed_; }

 private:
  std::uint32_t seed_;
};

// The UTC time of day in milliseconds, from the system clock.
class ClockSeed : public SeedSource {
 public:
  std::uint32_t Seed() override;
};

}  // namespace cirrel
