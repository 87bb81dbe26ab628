#include "platform/posix/steady_timer.h"

#include <gtest/gtest.h>

namespace cirrel::test {

namespace {

using std::chrono::milliseconds;

// A timer on a clock that moves only when told.
struct ClockedTimer {
  SteadyTimer::Clock::time_point now{};
  SteadyTimer timer{[this] { return now; }};
  void Advance(int ms) { now += milliseconds(ms); }
  // How many ticks a loop that looks every `step` ms takes in `span` ms.
  int TicksOver(int span, int step) {
    int ticks = 0;
    for (int t = 0; t < span; t += step) {
      Advance(step);
      while (timer.TakeDue())
        ++ticks;
    }
    return ticks;
  }
};

}  // namespace

TEST(SteadyTimer, FiresOncePerIntervalFromTheLastRestart) {
  ClockedTimer c;
  c.timer.SetInterval(30);
  EXPECT_EQ(c.timer.TimeUntilDue(), milliseconds(30));
  c.Advance(29);
  EXPECT_FALSE(c.timer.TakeDue());
  EXPECT_EQ(c.timer.TimeUntilDue(), milliseconds(1));
  c.Advance(1);
  EXPECT_TRUE(c.timer.TakeDue());
  EXPECT_FALSE(c.timer.TakeDue());
  EXPECT_EQ(c.timer.TimeUntilDue(), milliseconds(30));
  EXPECT_EQ(c.TicksOver(3000, 1), 100);
}

TEST(SteadyTimer, KeepsItsPaceWhenTheLoopLooksLate) {
  ClockedTimer c;
  c.timer.SetInterval(30);
  // A loop that looks every 7 ms is late by up to 6 ms each time, yet keeps 30 ms steps.
  EXPECT_EQ(c.TicksOver(2940, 7), 98);
}

TEST(SteadyTimer, AFarBehindLoopGetsOneTickNotABurst) {
  ClockedTimer c;
  c.timer.SetInterval(30);
  c.Advance(1000);
  EXPECT_TRUE(c.timer.TakeDue());
  EXPECT_FALSE(c.timer.TakeDue());
  EXPECT_EQ(c.timer.TimeUntilDue(), milliseconds(30));
}

TEST(SteadyTimer, SettingTheIntervalOrEnablingRestartsTheCount) {
  ClockedTimer c;
  c.timer.SetInterval(100);
  c.Advance(90);
  c.timer.SetInterval(100);
  c.Advance(90);
  EXPECT_FALSE(c.timer.TakeDue());
  c.timer.SetEnabled(false);
  c.Advance(500);
  EXPECT_FALSE(c.timer.TakeDue());
  EXPECT_EQ(c.timer.TimeUntilDue(), std::nullopt);
  c.timer.SetEnabled(true);
  c.Advance(99);
  EXPECT_FALSE(c.timer.TakeDue());
  c.Advance(1);
  EXPECT_TRUE(c.timer.TakeDue());
}

TEST(SteadyTimer, ZeroAndNegativeIntervalsNeverFire) {
  for (const std::uint32_t interval : {0u, static_cast<std::uint32_t>(-1), 0x80000000u}) {
    ClockedTimer c;
    c.timer.SetInterval(interval);
    EXPECT_FALSE(c.timer.Running()) << interval;
    EXPECT_EQ(c.timer.TimeUntilDue(), std::nullopt) << interval;
    EXPECT_EQ(c.TicksOver(10000, 10), 0) << interval;
  }
  ClockedTimer longest;
  longest.timer.SetInterval(0x7FFFFFFF);
  EXPECT_TRUE(longest.timer.Running());
}

}  // namespace cirrel::test
