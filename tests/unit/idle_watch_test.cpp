// The idle watcher's rule, with a fake system: when it starts the saver, when it holds off and
// why, and when it looks again.

#include "saver/idle_watch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace cirrel::test {

namespace {

struct FakeSystem : IdleServices {
  bool inhibited = false;
  bool other_saver = false;
  bool start_fails = false;
  int starts = 0;

  bool Inhibited() override { return inhibited; }
  bool SaverRunsElsewhere() override { return other_saver; }
  bool StartSaver() override {
    if (start_fails) return false;
    ++starts;
    return true;
  }
};

// Plays the steps, each one word: the source's news (idle, active), the saver's end (ended), the
// time to look again (look), or a change in the system (inhibit, allow, other, alone, fail, ok).
void Play(const std::string& steps, FakeSystem& system, IdleWatch& watch) {
  std::istringstream words(steps);
  for (std::string word; words >> word;) {
    if (word == "idle")
      watch.OnNews(IdleNews::kIdle);
    else if (word == "active")
      watch.OnNews(IdleNews::kActive);
    else if (word == "ended")
      watch.OnSaverEnded();
    else if (word == "look")
      watch.OnLookAgain();
    else if (word == "inhibit")
      system.inhibited = true;
    else if (word == "allow")
      system.inhibited = false;
    else if (word == "other")
      system.other_saver = true;
    else if (word == "alone")
      system.other_saver = false;
    else if (word == "fail")
      system.start_fails = true;
    else if (word == "ok")
      system.start_fails = false;
    else
      FAIL() << "no step " << word;
  }
}

struct Case {
  std::string steps;
  int starts;
  bool running;
  bool holding_off;
  IdleHold hold;
};

}  // namespace

TEST(IdleWatch, StartsOncePerIdleTimeAndHoldsOffForItsReasons) {
  const std::vector<Case> cases = {
      {"", 0, false, false, IdleHold::kNone},
      {"idle", 1, true, false, IdleHold::kNone},
      {"idle idle look", 1, true, false, IdleHold::kNone},
      // Input ends the saver; the user goes idle again.
      {"idle active ended idle", 2, true, false, IdleHold::kNone},
      {"idle ended active idle", 2, true, false, IdleHold::kNone},
      // A saver that ended without the user's return (it could not run) is not started again
      // until the next idle time, however often the time to look again comes.
      {"idle ended look look", 1, false, false, IdleHold::kNone},
      {"idle ended idle", 2, true, false, IdleHold::kNone},
      // The return while it runs changes nothing until it ends.
      {"idle active active", 1, true, false, IdleHold::kNone},
      // Asked not to idle: held off, looked at again, started once the request goes.
      {"inhibit idle", 0, false, true, IdleHold::kInhibited},
      {"inhibit idle look look", 0, false, true, IdleHold::kInhibited},
      {"inhibit idle look allow look", 1, true, false, IdleHold::kNone},
      {"inhibit idle allow", 0, false, true, IdleHold::kInhibited},
      // The user came back before the request went: nothing to start then, nor on a late look.
      {"inhibit idle active allow look", 0, false, false, IdleHold::kNone},
      {"inhibit idle active allow idle", 1, true, false, IdleHold::kNone},
      // Another saver runs: none started beside it; once it is gone, the next look starts one.
      {"other idle", 0, false, true, IdleHold::kOtherSaver},
      {"other idle alone look", 1, true, false, IdleHold::kNone},
      // The request not to idle weighs first.
      {"other inhibit idle", 0, false, true, IdleHold::kInhibited},
      {"other inhibit idle allow look", 0, false, true, IdleHold::kOtherSaver},
      // A saver that cannot be started is tried again at each look of the same idle time.
      {"fail idle", 0, false, true, IdleHold::kCannotStart},
      {"fail idle look ok look", 1, true, false, IdleHold::kNone},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    IdleWatch watch(system);
    Play(c.steps, system, watch);
    EXPECT_EQ(system.starts, c.starts) << c.steps;
    EXPECT_EQ(watch.SaverRunning(), c.running) << c.steps;
    EXPECT_EQ(watch.HoldingOff(), c.holding_off) << c.steps;
    EXPECT_EQ(watch.Hold(), c.hold) << c.steps;
  }
}

}  // namespace cirrel::test
