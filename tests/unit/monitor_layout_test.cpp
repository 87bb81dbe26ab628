// The saver's windows on a desktop of several monitors, the stored "Monitors" choice, and the
// rains of one run: the primary's is a one-monitor run's, the others differ.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "config_rig.h"
#include "platform/posix/settings_file.h"
#include "saver/grid_dump.h"
#include "saver/monitor_layout.h"
#include "saver/saver_group.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

// Builds a monitor from its origin and size, turning them into the right and bottom edges that
// Rect holds: Monitor(-1080, -400, 1080, 1920) covers (-1080,-400)-(0,1520).
MonitorInfo Monitor(int left, int top, int width, int height, double scale = 1.0,
                    bool primary = false) {
  return MonitorInfo{Rect{left, top, left + width, top + height}, scale, primary};
}

// An expected window that runs a rain; index is its place in the plan, and the primary's window is
// the one at 0.
SaverWindowPlan Rain(int left, int top, int width, int height, double scale, int index) {
  return SaverWindowPlan{Rect{left, top, left + width, top + height}, scale, true, index};
}

// An expected window kept black, as kPrimary gives to the other monitors; its index is 0.
SaverWindowPlan Black(int left, int top, int width, int height, double scale) {
  return SaverWindowPlan{Rect{left, top, left + width, top + height}, scale, false, 0};
}

// Spells out a plan one window at a time, e.g. "(0,0)-(3840,2160) x1.5 rain 0; ", so a failed
// comparison shows the whole plan.
std::string Describe(const std::vector<SaverWindowPlan>& plans) {
  std::ostringstream out;
  for (const auto& p : plans) {
    out << '(' << p.area.Left << ',' << p.area.Top << ")-(" << p.area.Right << ',' << p.area.Bottom
        << ") x" << p.scale << (p.rain ? " rain " : " black ") << p.index << "; ";
  }
  return out.str();
}

}  // namespace

TEST(MonitorLayout, EachChoiceGivesItsWindowsThePrimarysFirst) {
  // A 4K landscape monitor at 150 %, flagged primary but listed second; a portrait 1080 x 1920 at
  // 100 % to its left, above the origin; a 1280 x 1024 at 125 % to its right, lower down.
  const std::vector<MonitorInfo> desk = {Monitor(-1080, -400, 1080, 1920, 1.0),
                                         Monitor(0, 0, 3840, 2160, 1.5, true),
                                         Monitor(3840, 600, 1280, 1024, 1.25)};
  // The same desk with nothing flagged: the monitor at the origin plays the primary.
  std::vector<MonitorInfo> unflagged = desk;
  unflagged[1].primary = false;
  struct Case {
    std::string name;
    std::vector<MonitorInfo> monitors;
    MonitorChoice choice;
    std::vector<SaverWindowPlan> expected;
  };
  // The span case's box runs from the leftmost and highest edges (-1080, -400) to the rightmost
  // and lowest (5120, 2160), so it is 6200 wide and 2560 high. In the flag-and-scale case the
  // monitors at 1000 and 1500 overlap, so their union (1000,0)-(2500,1000) is one window at the
  // flagged one's scale 2.0. In the last case the strip (50,50)-(250,60) overlaps both squares
  // beside it, while the square at 300 only shares the edge x = 300.
  const std::vector<Case> cases = {
      {"every monitor",
       desk,
       MonitorChoice::kEvery,
       {Rain(0, 0, 3840, 2160, 1.5, 0), Rain(-1080, -400, 1080, 1920, 1.0, 1),
        Rain(3840, 600, 1280, 1024, 1.25, 2)}},
      {"every monitor, none flagged",
       unflagged,
       MonitorChoice::kEvery,
       {Rain(0, 0, 3840, 2160, 1.5, 0), Rain(-1080, -400, 1080, 1920, 1.0, 1),
        Rain(3840, 600, 1280, 1024, 1.25, 2)}},
      {"primary only",
       desk,
       MonitorChoice::kPrimary,
       {Rain(0, 0, 3840, 2160, 1.5, 0), Black(-1080, -400, 1080, 1920, 1.0),
        Black(3840, 600, 1280, 1024, 1.25)}},
      {"span: the bounding box at the primary's scale",
       desk,
       MonitorChoice::kSpan,
       {Rain(-1080, -400, 5120 + 1080, 2160 + 400, 1.5, 0)}},
      {"none flagged, none at the origin: the first",
       {Monitor(100, 0, 800, 600), Monitor(900, 0, 600, 800, 2.0)},
       MonitorChoice::kEvery,
       {Rain(100, 0, 800, 600, 1.0, 0), Rain(900, 0, 600, 800, 2.0, 1)}},
      {"a mirrored output and an empty one get no window",
       {Monitor(0, 0, 1920, 1080), Monitor(0, 0, 1920, 1080), Monitor(1920, 0, 0, 1080),
        Monitor(1920, 0, 1280, 720)},
       MonitorChoice::kEvery,
       {Rain(0, 0, 1920, 1080, 1.0, 0), Rain(1920, 0, 1280, 720, 1.0, 1)}},
      {"one monitor: one window whatever the choice",
       {Monitor(0, 0, 1024, 768, 2.0)},
       MonitorChoice::kPrimary,
       {Rain(0, 0, 1024, 768, 2.0, 0)}},
      {"nothing usable", {Monitor(0, 0, 0, 0)}, MonitorChoice::kSpan, {}},
      // Overlapping monitors share one window, so no two saver windows cover each other.
      {"mirrored at the origin with unequal sizes: one window over both",
       {Monitor(0, 0, 1920, 1080), Monitor(0, 0, 1280, 1024)},
       MonitorChoice::kPrimary,
       {Rain(0, 0, 1920, 1080, 1.0, 0)}},
      {"a 1-pixel monitor inside another",
       {Monitor(0, 0, 1920, 1080), Monitor(500, 500, 1, 1)},
       MonitorChoice::kEvery,
       {Rain(0, 0, 1920, 1080, 1.0, 0)}},
      {"the primary's flag and scale win in its group, which goes first",
       {Monitor(-800, 0, 800, 600), Monitor(1000, 0, 1000, 800, 1.0),
        Monitor(1500, 200, 1000, 800, 2.0, true)},
       MonitorChoice::kEvery,
       {Rain(1000, 0, 1500, 1000, 2.0, 0), Rain(-800, 0, 800, 600, 1.0, 1)}},
      {"overlap through a third: all three in one window; a touching edge is no overlap",
       {Monitor(0, 0, 100, 100), Monitor(200, 0, 100, 100), Monitor(50, 50, 200, 10),
        Monitor(300, 0, 100, 100)},
       MonitorChoice::kPrimary,
       {Rain(0, 0, 300, 100, 1.0, 0), Black(300, 0, 100, 100, 1.0)}},
  };
  for (const Case& c : cases) {
    // Each case plans from its own monitor list, so no case's result depends on another's.
    const auto plans = PlanSaverWindows(c.monitors, c.choice);
    EXPECT_EQ(plans, c.expected) << c.name << ": " << Describe(plans);
  }
}

TEST(MonitorLayout, TheStoredChoiceIsADwordOfZeroToTwoElseEveryMonitor) {
  // Only a dword of 0, 1 or 2 picks a choice; a dword past that range, the digit 2 stored as a
  // string and a raw hex value all read as kEvery.
  const std::vector<std::pair<std::string, MonitorChoice>> cases = {
      {"", MonitorChoice::kEvery},
      {"\"Monitors\"=dword:00000000", MonitorChoice::kEvery},
      {"\"Monitors\"=dword:00000001", MonitorChoice::kPrimary},
      {"\"Monitors\"=dword:00000002", MonitorChoice::kSpan},
      {"\"Monitors\"=dword:00000003", MonitorChoice::kEvery},
      {"\"Monitors\"=dword:ffffffff", MonitorChoice::kEvery},
      {"\"Monitors\"=\"2\"", MonitorChoice::kEvery},
      {"\"Monitors\"=hex:02", MonitorChoice::kEvery},
  };
  for (const auto& [line, expected] : cases) {
    TempDir dir;
    // The empty case still writes a settings file, just one with no lines; the case without any
    // file follows the loop.
    dir.Write("settings.reg", SettingsText(line.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{line}));
    SettingsFileRegistry registry(dir.Path());
    EXPECT_EQ(ReadMonitorChoice(registry), expected) << line;
  }
  TempDir empty;  // no settings file at all
  SettingsFileRegistry none(empty.Path());
  EXPECT_EQ(ReadMonitorChoice(none), MonitorChoice::kEvery);
}

TEST(MonitorLayout, TheDialogsOkLeavesTheStoredChoiceAsItWas) {
  // The dialog opens over a stored kSpan; OK must write that value back unchanged while also
  // storing FirstUse as 0.
  DialogRig rig;
  rig.Store({"\"Monitors\"=dword:00000002"});
  rig.Open();
  rig.form.StoreAndClose();
  EXPECT_NE(rig.File().find("\"Monitors\"=dword:00000002"), std::string::npos) << rig.File();
  EXPECT_NE(rig.File().find("\"FirstUse\"=dword:00000000"), std::string::npos);
  EXPECT_EQ(ReadMonitorChoice(rig.registry), MonitorChoice::kSpan);
}

TEST(SaverGroup, ThePrimarysRainIsAOneMonitorRunsAndNoOtherLooksLikeIt) {
  TempDir dir;
  // The group gets seed 21, the same seed the lone run below gets, and runs three monitors for 80
  // ticks; the first two have the same size.
  GroupRig rig(dir.Path(), 21);
  rig.Run({{800, 600}, {800, 600}, {600, 800}}, 80);

  // A single-monitor saver of the primary's size and seed, ticked the same 80 times, supplies the
  // reference grid and pixels.
  SaverRig alone(800, 600, RunMode::kSaver, 21);
  alone.Start();
  for (int t = 0; t < 80; ++t)
    alone.form->Tick();
  std::ostringstream expected;
  DumpGrid(alone.form->rain().State(), expected);
  EXPECT_EQ(rig.Dump(0), expected.str());
  // Samples every 7th row and every 3rd column instead of every pixel; the first mismatch ends the
  // test.
  for (int y = 0; y < 600; y += 7) {
    for (int x = 0; x < 800; x += 3) {
      ASSERT_EQ(rig.hosts[0]->Surface().Pixel(x, y), alone.Colour(x, y)) << x << ',' << y;
    }
  }
  EXPECT_NE(rig.Dump(1), rig.Dump(0)) << "a monitor of the primary's size has a rain of its own";
  EXPECT_NE(rig.Dump(2), rig.Dump(1));
  EXPECT_NE(rig.Dump(2).find("grid 26 34"), std::string::npos) << "its own size: 600 x 800";

  GroupRig again(dir.Path(), 21);  // the same seed gives the same rains on every monitor
  again.Run({{800, 600}, {800, 600}, {600, 800}}, 80);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(again.Dump(i), rig.Dump(i)) << i;
}

TEST(MixSeed, KeepsThePrimarysSeedAndGivesEveryOtherIndexItsOwn) {
  // Index 0 is the primary, whose seed must pass through unchanged so its rain matches a
  // one-monitor run.
  EXPECT_EQ(MixSeed(12345, 0), 12345u);
  std::set<std::uint32_t> seen;
  for (std::uint32_t seed : {0u, 1u, 12345u}) {
    for (int index = 1; index <= 8; ++index)
      seen.insert(MixSeed(seed, index));
  }
  // Three seeds times indexes 1 to 8 are 24 calls; 24 distinct results means no two of these seed
  // and index pairs give the same seed.
  EXPECT_EQ(seen.size(), 24u);
}

}  // namespace cirrel::test
