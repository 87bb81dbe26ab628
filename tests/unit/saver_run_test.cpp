// The windowed run that every backend drives: the start order, input to the primary's rain, the
// tick limit, windows that come and go, and the end.

#include "saver/saver_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "saver/grid_dump.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

using Step = ScriptedDisplay::Step;

struct RunRig {
  explicit RunRig(std::optional<std::int64_t> tick_limit = std::nullopt, std::uint32_t seed = 4)
      : seeds(seed),
        registry(dir.Path()),
        profiles(dir.Path()),
        run(RunMode::kSaver, seeds, registry, profiles, tick_limit) {}

  void Run(std::vector<ScreenSize> screens, std::vector<Step> steps) {
    display = std::make_unique<ScriptedDisplay>(backend, std::move(screens), std::move(steps));
    run.Run(*display);
  }
  MemoryWindowHost& Host(std::size_t i) { return *display->hosts.at(i); }
  std::string Dump(std::size_t i) {
    std::ostringstream out;
    DumpGrid(run.At(i).rain().State(), out);
    return out.str();
  }

  TempDir dir;
  MemoryBackend backend;
  FixedSeed seeds;
  SettingsFileRegistry registry;
  FileProfiles profiles;
  SaverRun run;
  std::unique_ptr<ScriptedDisplay> display;
};

Step Ticks(int n) {
  return [n](SaverRun& run) {
    for (int i = 0; i < n; ++i)
      run.Tick();
  };
}

}  // namespace

// Created and sized before the display places its windows, shown (the timer set from the
// control panel) before it maps them, activated (the pointer hidden and taken) after.
TEST(SaverRun, RainsAreCreatedPlacedShownMappedAndActivatedInThatOrder) {
  RunRig rig;
  struct Look {
    int width;
    std::uint32_t interval;
    bool captured;
  };
  std::vector<Look> seen;
  const auto look = [&](const char*) {
    MemoryWindowHost& host = rig.Host(0);
    seen.push_back(Look{host.Surface().Width(), host.timer.Interval(), host.captured});
  };
  rig.display =
      std::make_unique<ScriptedDisplay>(rig.backend, std::vector<ScreenSize>{{320, 200}},
                                        std::vector<Step>{[&](SaverRun&) { look("running"); }});
  rig.display->on_place = [&] { look("place"); };
  rig.display->on_show = [&] { look("show"); };
  rig.run.Run(*rig.display);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].width, 320) << "created before it is placed";
  EXPECT_NE(seen[0].interval, seen[1].interval) << "shown after it is placed, before the map";
  EXPECT_EQ(seen[1].interval, 30u) << "the control panel's first-use speed";
  EXPECT_FALSE(seen[1].captured) << "activated after the map";
  EXPECT_TRUE(seen[2].captured);
  EXPECT_EQ(rig.display->presents, 2) << "after the step, and once at the end";
}

// Every input goes to the primary's rain, whose end ends the run: the others close and give the
// pointer back.
TEST(SaverRun, InputGoesToThePrimaryWhoseEndClosesEveryRain) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::size_t steps_run;
  };
  const Case cases[] = {
      {"a move past two pixels on both axes, wherever it is",
       {[](SaverRun& r) { r.MouseMove(500, 100); }, [](SaverRun& r) { r.MouseMove(501, 102); },
        [](SaverRun& r) { r.MouseMove(503, 103); }, Ticks(1)},
       3},
      {"a move past two pixels on both axes from where the pointer was put",
       {[](SaverRun& r) { r.MouseMove(500, 100); }, [](SaverRun& r) { r.MousePlaced(100, 300); },
        [](SaverRun& r) { r.MouseMove(102, 302); }, [](SaverRun& r) { r.MouseMove(97, 297); },
        Ticks(1)},
       4},
      {"a key", {Ticks(2), [](SaverRun& r) { r.KeyDown(KeyStroke{}); }, Ticks(1)}, 2},
      {"a button", {[](SaverRun& r) { r.MouseDown(MouseButton::kPress); }, Ticks(1)}, 1},
      {"the window's loss or a signal", {[](SaverRun& r) { r.CloseOrDestroy(); }, Ticks(1)}, 1},
  };
  for (const Case& c : cases) {
    RunRig rig;
    rig.Run({{320, 200}, {200, 320}}, c.steps);
    EXPECT_EQ(rig.display->steps_run, c.steps_run) << c.name;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(rig.Host(i).terminate_requests, 1) << c.name << ": window " << i;
      EXPECT_EQ(rig.Host(i).cursor_count, 0) << c.name << ": window " << i;
    }
  }
}

// The system's activation of the run's window reaches the primary's rain through the run: the
// pointer's next position is where a move starts from again, so a move since the last one seen
// does not end the run.
TEST(SaverRun, TheSystemsActivationReachesThePrimary) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    int primary_ends;
  };
  const Step first = [](SaverRun& r) { r.MouseMove(500, 100); };
  const Step far = [](SaverRun& r) { r.MouseMove(510, 110); };
  const Case cases[] = {
      {"activated between the moves", {first, [](SaverRun& r) { r.Activate(); }, far, Ticks(1)}, 0},
      {"not activated", {first, far, Ticks(1)}, 1},
  };
  for (const Case& c : cases) {
    RunRig rig;
    rig.Run({{320, 200}, {200, 320}}, c.steps);
    EXPECT_EQ(rig.Host(0).terminate_requests, c.primary_ends) << c.name;
    EXPECT_EQ(rig.display->steps_run, c.steps.size() - c.primary_ends) << c.name;
  }
}

// No tick runs past the limit, on any rain: the windows stay until they end as usual.
TEST(SaverRun, TheTickLimitHoldsForEveryRain) {
  RunRig limited(3);
  limited.Run({{320, 200}, {200, 320}}, {Ticks(2), Ticks(5)});
  EXPECT_EQ(limited.display->steps_run, 2u);
  RunRig exact;
  exact.Run({{320, 200}, {200, 320}}, {Ticks(3)});
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(limited.Dump(i), exact.Dump(i)) << i;
}

// A window that comes while the run goes (an output plugged in) starts its rain at once; one that
// goes takes its rain with it; the primary's rain stays first whatever order windows come in.
TEST(SaverRun, WindowsComeAndGoWhileItRuns) {
  RunRig rig;
  MemoryWindowHost* late = nullptr;
  MemoryWindowHost* primary_again = nullptr;
  rig.Run({{320, 200}}, {Ticks(2),
                         [&](SaverRun& r) {
                           late = &rig.display->NewWindow({200, 320});
                           r.Add(*late, 1);
                         },
                         Ticks(2),
                         [&](SaverRun& r) {
                           // The primary's window at a new size: its rain goes and comes again.
                           r.Remove(rig.Host(0));
                           primary_again = &rig.display->NewWindow({160, 100});
                           r.Add(*primary_again, 0);
                         },
                         [&](SaverRun& r) {
                           EXPECT_EQ(r.Size(), 2u);
                           EXPECT_TRUE(r.Has(*late));
                           EXPECT_FALSE(r.Has(rig.Host(0)));
                           r.Remove(*late);
                           EXPECT_FALSE(r.Has(*late));
                         }});
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->Surface().Width(), 200) << "created at its size at once";
  EXPECT_LT(late->cursor_count, 0) << "activated at once";
  EXPECT_EQ(rig.run.Size(), 1u);
  // The primary's new rain is first, set up at its window's new size.
  RunRig small;
  small.Run({{160, 100}}, {});
  const auto first_line = [](const std::string& dump) { return dump.substr(0, dump.find('\n')); };
  EXPECT_EQ(first_line(rig.Dump(0)), first_line(small.Dump(0)));
  EXPECT_EQ(rig.display->steps_run, 5u);
}

}  // namespace cirrel::test
