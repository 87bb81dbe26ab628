/*
 * Checks RandomGenerator against fixed seeds. A FixedSeed supplies the value that Randomize loads
 * into the state, and each Random(n) call advances that state and returns a value from 0 to n - 1.
 * The tests cover known sequences, the zero state before Randomize, n of 0 and 1, coverage of the
 * whole range, and the bound on ClockSeed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "saver/random.h"

namespace cirrel::test {

namespace {

// Randomize runs before the first draw, so the sequence starts from the seed and not from the zero
// state.
std::vector<std::int32_t> Sequence(std::uint32_t seed, std::int32_t n, int count) {
  FixedSeed fixed(seed);
  RandomGenerator random(fixed);
  random.Randomize();
  std::vector<std::int32_t> out;
  for (int i = 0; i < count; ++i)
    out.push_back(random.Random(n));
  return out;
}

}  // namespace

// Known answers of the linear congruential step seed * 134775813 + 1, high word of seed * n.
TEST(Random, KnownSequences) {
  EXPECT_EQ(Sequence(0, 100, 8), (std::vector<std::int32_t>{0, 3, 86, 20, 27, 67, 31, 16}));
  EXPECT_EQ(Sequence(7, 1000, 6), (std::vector<std::int32_t>{219, 839, 251, 694, 64, 200}));
}

// Before Randomize the state is 0, not the FixedSeed's value, so the first draws match Sequence(0,
// 100, ...): 0, then 3.
TEST(Random, StartsFromSeedZeroUntilRandomized) {
  FixedSeed fixed(12345);
  RandomGenerator random(fixed);
  EXPECT_EQ(random.Seed(), 0u);
  EXPECT_EQ(random.Random(100), 0);
  EXPECT_EQ(random.Random(100), 3);
  random.Randomize();
  EXPECT_EQ(random.Seed(), 12345u);
}

TEST(Random, ZeroAndOneGiveZeroButStillAdvance) {
  FixedSeed fixed(0xFFFFFFFF);
  RandomGenerator random(fixed);
  random.Randomize();
  EXPECT_EQ(random.Random(3645), 3530);
  EXPECT_EQ(random.Random(10), 2);
  EXPECT_EQ(random.Random(43), 22);
  EXPECT_EQ(random.Random(0), 0);
  EXPECT_EQ(random.Random(1), 0);
  // Unsigned arithmetic wraps modulo 2^32, as the state does; 567969323 is the state left by the
  // first four calls.
  EXPECT_EQ(random.Seed(), 567969323u * 134775813u + 1u);  // advanced by every call
}

// Each n is drawn 50 * n times and every value must appear at least once; for n = 3645 that is
// 182250 draws.
TEST(Random, StaysInRange) {
  FixedSeed fixed(99);
  RandomGenerator random(fixed);
  random.Randomize();
  for (const std::int32_t n : {2, 3, 7, 81, 201, 3000, 3645}) {
    std::vector<int> seen(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n * 50; ++i) {
      const auto v = random.Random(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
      ++seen[static_cast<std::size_t>(v)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0)
        << "every value of Random(" << n << ") comes up";
  }
}

TEST(Random, ClockSeedIsTheTimeOfDayInMilliseconds) {
  ClockSeed clock;
  // 24 * 60 * 60 * 1000 = 86,400,000, the milliseconds in a day.
  EXPECT_LT(clock.Seed(), 24u * 60 * 60 * 1000);
}

}  // namespace cirrel::test
