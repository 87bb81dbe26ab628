// The full-screen saver on a screen of two monitors (RandR monitors made with xrandr on a wide
// Xvfb), and at the display scale that Xft.dpi gives. Frames are read back from the screen and
// compared with the memory canvas's.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "x11_test_support.h"

namespace cirrel::test {

namespace {

// Each of the two monitors is half of the default 2560x720 screen, so the second one starts at x =
// 1280, and a span covers 2 * kHalf = 2560 pixels.
constexpr int kHalf = 1280;
constexpr int kHeight = 720;

// Each test gets its own Xvfb, a client and a saver environment on it. The members are built in
// the order they are declared, so `server` comes first and `client` and `env`, which take
// `server.Name()`, connect to a running display.
class MonitorsTest : public ::testing::Test {
 protected:
  // ScaleTest passes another screen size; the monitor tests rely on this wide default.
  explicit MonitorsTest(const std::string& screen = "2560x720x24") : server(screen) {}

  // Runs the program with the given arguments and the environment's variables. The caller owns the
  // process and waits on it for the exit code.
  std::unique_ptr<Process> Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CirrelPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(argv, env.Vars());
  }

  void SplitScreen() { ASSERT_TRUE(SplitIntoTwoMonitors(server.Name())); }

  // Reads from row 0 of the root window, so `x` chooses the monitor: 0 for the first, kHalf for
  // the second.
  std::vector<ColourRef> Screen(int x, int width, int height = kHeight) {
    return client.Pixels(client.Root(), x, 0, width, height);
  }

  // Polls the screen's area until it shows the frame; the diff of the last look.
  FrameDiff WaitForArea(int x, int width, int height, const std::vector<ColourRef>& expected) {
    // The diff is kept outside the lambda so that, on a timeout, the caller can describe the last
    // look. The result of WaitUntil is not checked; callers check `differing`.
    FrameDiff diff;
    WaitUntil(
        [&] {
          diff = Compare(expected, Screen(x, width, height), width);
          return diff.differing == 0;
        },
        30s);
    return diff;
  }

  // Sorting by x puts the left monitor's window first whatever the stacking order, so the result
  // can be compared with a fixed vector.
  std::vector<Geometry> SaverWindows() {
    std::vector<Geometry> found;
    for (const Window w : client.Children(client.Root()))
      found.push_back(client.GeometryOf(w));
    std::sort(found.begin(), found.end(),
              [](const Geometry& a, const Geometry& b) { return a.x < b.x; });
    return found;
  }

  Xvfb server;
  XClient client{server.Name()};
  SaverEnv env{server.Name()};
};

}  // namespace

TEST_F(MonitorsTest, EachMonitorHasARainThePrimarysIsTheOneMonitorFrameAndAKeyEndsBoth) {
  SplitScreen();
  // A stored CellSize of 1 changes both frames: the memory frames read the same settings
  // directory, so the expected frames match it.
  env.settings.Write("settings.reg", SettingsText(StoredValues({{"CellSize", "dword:00000001"}})));
  auto saver = Start({"/s", "--seed", "17", "--ticks", "40"});
  ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();

  // The first monitor must show exactly what a run alone on a 1280x720 screen draws with the same
  // seed and ticks.
  FrameSpec one_monitor;
  one_monitor.screen_width = one_monitor.window_width = kHalf;
  one_monitor.screen_height = one_monitor.window_height = kHeight;
  one_monitor.seed = 17;
  one_monitor.ticks = 40;
  const auto first = MemoryFrame(env.settings.Path(), one_monitor);
  FrameDiff diff = WaitForArea(0, kHalf, kHeight, first);
  EXPECT_EQ(diff.differing, 0u) << "first monitor: " << Describe(diff) << saver->Err();

  const auto frames =
      GroupFrames(env.settings.Path(), {{kHalf, kHeight}, {kHalf, kHeight}}, 17, 40);
  ASSERT_EQ(frames[0], first);
  // More than 5000 lit pixels shows the second frame is a real rain, so the inequality on the next
  // line cannot pass on a black frame.
  EXPECT_GT(CountNonBlack(frames[1]), 5000u);
  EXPECT_NE(frames[1], first) << "the second monitor has a rain of its own";
  diff = WaitForArea(kHalf, kHalf, kHeight, frames[1]);
  EXPECT_EQ(diff.differing, 0u) << "second monitor: " << Describe(diff);

  EXPECT_EQ(SaverWindows(),
            (std::vector<Geometry>{{0, 0, kHalf, kHeight}, {kHalf, 0, kHalf, kHeight}}));
  // x = 1900 lies within 1280..2559, on the second monitor, so this checks that the pointer is
  // also hidden there.
  XWarpPointer(client.get(), None, client.Root(), 0, 0, 0, 0, 1900, 300);
  XSync(client.get(), False);
  EXPECT_TRUE(client.PointerInvisible()) << "over the second monitor";
  EXPECT_EQ(RunTool(server.Name(), {"xdotool", "key", "a"}), 0);
  EXPECT_EQ(saver->Wait(), 0) << saver->Err();
  EXPECT_TRUE(client.Children(client.Root()).empty());
  EXPECT_FALSE(client.PointerInvisible());
}

TEST_F(MonitorsTest, StoredChoiceOneLeavesTheSecondBlackAndAClickThereEndsIt) {
  SplitScreen();
  env.settings.Write("settings.reg",
                     SettingsText({"\"Monitors\"=dword:00000001"}));  // first use, primary only
  // The pointer is put over the second monitor before the start, which is where the later click
  // lands.
  XWarpPointer(client.get(), None, client.Root(), 0, 0, 0, 0, 2000, 400);
  XSync(client.get(), False);
  auto saver = Start({"/s", "--seed", "5", "--ticks", "30"});
  ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();
  FrameSpec one_monitor;
  one_monitor.screen_width = one_monitor.window_width = kHalf;
  one_monitor.screen_height = one_monitor.window_height = kHeight;
  one_monitor.seed = 5;
  one_monitor.ticks = 30;
  const FrameDiff diff =
      WaitForArea(0, kHalf, kHeight, MemoryFrame(env.settings.Path(), one_monitor));
  EXPECT_EQ(diff.differing, 0u) << Describe(diff) << saver->Err();
  EXPECT_EQ(SaverWindows(),
            (std::vector<Geometry>{{0, 0, kHalf, kHeight}, {kHalf, 0, kHalf, kHeight}}));
  EXPECT_EQ(CountNonBlack(Screen(kHalf, kHalf)), 0u) << "the second monitor is black";
  EXPECT_TRUE(client.PointerInvisible());
  EXPECT_EQ(RunTool(server.Name(), {"xdotool", "click", "1"}), 0);
  EXPECT_EQ(saver->Wait(), 0) << saver->Err();
  EXPECT_TRUE(client.Children(client.Root()).empty());
}

TEST_F(MonitorsTest, SpanIsOneRainOverBothAndAMoveAcrossThemEndsIt) {
  SplitScreen();
  auto saver = Start({"/s", "--monitors", "span", "--seed", "8", "--ticks", "30"});
  ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();
  FrameSpec span;
  span.screen_width = span.window_width = 2 * kHalf;
  span.screen_height = span.window_height = kHeight;
  span.seed = 8;
  span.ticks = 30;
  const FrameDiff diff = WaitForArea(0, 2 * kHalf, kHeight, MemoryFrame(env.settings.Path(), span));
  EXPECT_EQ(diff.differing, 0u) << Describe(diff) << saver->Err();
  EXPECT_EQ(SaverWindows(), (std::vector<Geometry>{{0, 0, 2 * kHalf, kHeight}}));
  // The Ping shows that the saver still answers after the first move. The second move, 20 pixels
  // to the right across x = 1280, is the one that has to end it.
  EXPECT_EQ(RunTool(server.Name(), {"xdotool", "mousemove", "1270", "300"}), 0);
  EXPECT_TRUE(client.Ping(client.Children(client.Root()).front()));
  EXPECT_EQ(RunTool(server.Name(), {"xdotool", "mousemove", "1290", "320"}), 0);
  EXPECT_EQ(saver->Wait(), 0) << saver->Err();
}

// A monitor that comes while the saver runs gets a window and a rain of its own, as the second
// monitor of a run that started with both; one that goes takes its window with it, and the
// primary's rain runs on.
TEST_F(MonitorsTest, AMonitorAddedWhileItRunsGetsARainAndOneTakenAwayLosesIt) {
  // This test does not split the screen: only a "left" monitor of 1280x720 (338x190 mm) exists,
  // and the right half of the screen belongs to no monitor.
  ASSERT_EQ(
      RunTool(server.Name(), {"xrandr", "--setmonitor", "left", "1280/338x720/190+0+0", "screen"}),
      0);
  auto saver = Start({"/s", "--seed", "17", "--ticks", "40"});
  ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();
  // The expected frames are those of a two-monitor group. frames[1] is what the added monitor must
  // show, as if the run had started with both monitors.
  const auto frames =
      GroupFrames(env.settings.Path(), {{kHalf, kHeight}, {kHalf, kHeight}}, 17, 40);
  FrameDiff diff = WaitForArea(0, kHalf, kHeight, frames[0]);
  EXPECT_EQ(diff.differing, 0u) << "one monitor: " << Describe(diff) << saver->Err();
  EXPECT_EQ(SaverWindows(), (std::vector<Geometry>{{0, 0, kHalf, kHeight}}));

  ASSERT_EQ(RunTool(server.Name(),
                    {"xrandr", "--setmonitor", "right", "1280/338x720/190+1280+0", "none"}),
            0);
  diff = WaitForArea(kHalf, kHalf, kHeight, frames[1]);
  EXPECT_EQ(diff.differing, 0u) << "the added monitor: " << Describe(diff) << saver->Err();
  EXPECT_EQ(SaverWindows(),
            (std::vector<Geometry>{{0, 0, kHalf, kHeight}, {kHalf, 0, kHalf, kHeight}}));
  // Adding a monitor must not restart or change the rain the primary monitor already shows.
  EXPECT_EQ(Compare(frames[0], Screen(0, kHalf), kHalf).differing, 0u) << "the primary's rain";

  ASSERT_EQ(RunTool(server.Name(), {"xrandr", "--delmonitor", "right"}), 0);
  // The window goes away some time after the monitor does, so the test polls before checking the
  // geometry.
  EXPECT_TRUE(WaitUntil([&] { return SaverWindows().size() == 1; }));
  EXPECT_EQ(SaverWindows(), (std::vector<Geometry>{{0, 0, kHalf, kHeight}}));
  EXPECT_EQ(RunTool(server.Name(), {"xdotool", "key", "a"}), 0);
  EXPECT_EQ(saver->Wait(), 0) << saver->Err();
}

// A single 1024x768 monitor. The FrameSpec below keeps its default size fields for this screen.
class ScaleTest : public MonitorsTest {
 protected:
  ScaleTest() : MonitorsTest("1024x768x24") {}
};

TEST_F(ScaleTest, XftDpiOf192DrawsTheScaleTwoFrameAndScaleOptionOverridesIt) {
  // 192 dpi is twice the usual 96, so with no option the saver draws the scale 2.0 frame. The
  // resource is merged with `-nocpp` so that xrdb loads the line as it is.
  env.settings.Write("resources", "Xft.dpi: 192\n");
  ASSERT_EQ(
      RunTool(server.Name(), {"xrdb", "-nocpp", "-merge", env.settings.Path() + "/resources"}), 0);
  for (const double scale : {2.0, 1.0}) {
    std::vector<std::string> args = {"/s", "--seed", "3", "--ticks", "30"};
    // The second pass adds `--scale 1`, which must take precedence over the Xft.dpi resource.
    if (scale == 1.0) args.insert(args.end(), {"--scale", "1"});
    auto saver = Start(args);
    ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();
    FrameSpec spec;
    spec.seed = 3;
    spec.ticks = 30;
    spec.scale = scale;
    const auto expected = MemoryFrame(env.settings.Path(), spec);
    const FrameDiff diff = WaitForArea(0, 1024, 768, expected);
    EXPECT_EQ(diff.differing, 0u) << "scale " << scale << ": " << Describe(diff) << saver->Err();
    // Each pass ends its saver with a key before the next one starts, so only one saver window
    // exists at a time.
    EXPECT_EQ(RunTool(server.Name(), {"xdotool", "key", "a"}), 0);
    EXPECT_EQ(saver->Wait(), 0);
  }
}

}  // namespace cirrel::test
