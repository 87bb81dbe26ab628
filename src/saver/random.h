#pragma once

#include <cstdint>

#include "platform/seed_source.h"

namespace cirrel {

// The program's one random generator: a 32-bit linear congruential step, seed 0 at start.
class RandomGenerator {
 public:
  explicit RandomGenerator(SeedSource& seeds) : seeds_(&seeds) {}

  // 0 to n - 1 (0 for n of 0 or 1); every call advances the generator.
  std::int32_t Random(std::int32_t n) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<std::int32_t>((std::uint64_t{seed_} * static_cast<std::uint32_t>(n)) >> 32);
  }

  void Randomize() { seed_ = seeds_->Seed(); }

  std::uint32_t Seed() const { return seed_; }
  void SetSeed(std::uint32_t seed) { seed_ = seed; }

 private:
  SeedSource* seeds_;
  std::uint32_t seed_ = 0;
};

}  // namespace cirrel
