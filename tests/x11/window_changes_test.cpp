// The windows the program draws in, changed under it by the server and other programs: an area
// that another window covered and uncovers again, a window that takes a new size. Frames are read
// back and compared with the memory canvas's.

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>

#include "x11_test_support.h"

namespace cirrel::test {

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Where a window the program draws in is, and what it shows after the run's ticks.
struct Target {
  Window window = 0;
  FrameSpec frame;
};

// One way to run the program in a window: the arguments, and how to find its window once it runs.
struct RunCase {
  std::string name;
  std::function<std::vector<std::string>(XClient&)> args;  // may make the host window first
  std::function<Target(XClient&, std::uint32_t seed, std::int64_t ticks)> target;
};

class WindowChangesTest : public ::testing::Test {
 protected:
  std::unique_ptr<Process> Start(std::vector<std::string> args) {
    args.insert(args.begin(), CirrelPath());
    return std::make_unique<Process>(args, env.Vars());
  }

  // Polls the window until it shows the memory canvas's frame; the diff of the last look.
  FrameDiff WaitForFrame(const Target& target) {
    const auto expected = MemoryFrame(env.settings.Path(), target.frame);
    EXPECT_GT(CountNonBlack(expected), 300u);
    return WaitForArea(client, target.window,
                       {0, 0, target.frame.window_width, target.frame.window_height}, expected);
  }

  Xvfb server;
  XClient client{server.Name()};
  SaverEnv env{server.Name()};
  Window host = 0;  // the window a case makes for the program to draw in or under
};

FrameSpec Screen(int width, int height, std::uint32_t seed, std::int64_t ticks) {
  return FullScreenFrame(width, height, seed, ticks);
}

FrameSpec Preview(int width, int height, std::uint32_t seed, std::int64_t ticks) {
  FrameSpec spec = FullScreenFrame(width, height, seed, ticks);
  spec.mode = RunMode::kPreview;
  spec.screen_width = kScreenWidth;  // the saver's screen; the host's size is the window's
  spec.screen_height = kScreenHeight;
  return spec;
}

}  // namespace

// A window shown over the rain and taken away again, while the rain scrolls under it and after
// the last tick: the uncovered area, and the columns the rain scrolled down from under the
// window, show the memory canvas's frame again.
TEST_F(WindowChangesTest, AnAreaAnotherWindowUncoversShowsTheFrameAgain) {
  const auto on_root = [](XClient& c, std::uint32_t seed, std::int64_t ticks) {
    return Target{c.Root(), Screen(kScreenWidth, kScreenHeight, seed, ticks)};
  };
  const std::vector<RunCase> cases = {
      {"--root", [](XClient&) { return std::vector<std::string>{"--root"}; }, on_root},
      {"--wallpaper", [](XClient&) { return std::vector<std::string>{"--wallpaper"}; }, on_root},
      {"--window-id",
       [this](XClient& c) {
         host = c.CreateWindow(640, 480);
         return std::vector<std::string>{"--window-id", std::to_string(host)};
       },
       [this](XClient&, std::uint32_t seed, std::int64_t ticks) {
         return Target{host, Screen(640, 480, seed, ticks)};
       }},
      {"/p",
       [this](XClient& c) {
         host = c.CreateWindow(320, 240);
         return std::vector<std::string>{"/p", std::to_string(host)};
       },
       [this](XClient& c, std::uint32_t seed, std::int64_t ticks) {
         return Target{c.WaitForSaverWindow(host).value_or(0), Preview(320, 240, seed, ticks)};
       }},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t ticks = c.name == "/p" ? 15 : 80;  // the preview ticks every 300 ms
    auto args = c.args(client);
    Window cover = client.CreateWindow(400, 300, 40, 30);  // there before the rain starts
    args.insert(args.end(), {"--seed", "6", "--ticks", std::to_string(ticks)});
    auto saver = Start(args);
    const Target target = c.target(client, 6, ticks);
    ASSERT_NE(target.window, 0u) << saver->Err();
    // The rain runs beside the cover, and scrolls under it.
    EXPECT_TRUE(WaitUntil([&] {
      return CountNonBlack(client.Pixels(target.window, 0, 0, target.frame.window_width, 30)) > 0;
    }));
    client.Destroy(cover);
    FrameDiff diff = WaitForFrame(target);
    EXPECT_EQ(diff.differing, 0u) << "uncovered while it ticks: " << Describe(diff);

    cover = client.CreateWindow(400, 300, 40, 30);  // after the last tick
    client.Destroy(cover);
    diff = WaitForFrame(target);
    EXPECT_EQ(diff.differing, 0u) << "uncovered after the last tick: " << Describe(diff);

    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->Wait(), 128 + SIGTERM);
    EXPECT_EQ(saver->Err(), "");
    if (host != 0) client.Destroy(host);
    host = 0;
  }
}

// The window the rain fills takes a new size: the rain starts again at that size, and with a fixed
// seed it is the memory canvas's rain of that size after the same ticks from its new start.
TEST_F(WindowChangesTest, AWindowThatTakesANewSizeGetsTheRainOfThatSize) {
  struct Case {
    RunCase run;
    std::function<void()> resize;  // to 900 by 600
  };
  const std::vector<Case> cases = {
      {{"--window-id",
        [this](XClient& c) {
          host = c.CreateWindow(400, 300);
          return std::vector<std::string>{"--window-id", std::to_string(host)};
        },
        [this](XClient&, std::uint32_t seed, std::int64_t ticks) {
          return Target{host, Screen(400, 300, seed, ticks)};
        }},
       [this] { client.Resize(host, 900, 600); }},
      {{"/p",
        [this](XClient& c) {
          host = c.CreateWindow(400, 300);
          return std::vector<std::string>{"/p", std::to_string(host)};
        },
        [this](XClient& c, std::uint32_t seed, std::int64_t ticks) {
          return Target{c.WaitForSaverWindow(host).value_or(0), Preview(400, 300, seed, ticks)};
        }},
       [this] { client.Resize(host, 900, 600); }},
      {{"--root", [](XClient&) { return std::vector<std::string>{"--root"}; },
        [](XClient& c, std::uint32_t seed, std::int64_t ticks) {
          return Target{c.Root(), Screen(kScreenWidth, kScreenHeight, seed, ticks)};
        }},
       [this] {  // the screen's one output switches to a mode of that size
         const std::string d = server.Name();
         EXPECT_EQ(RunTool(d, {"xrandr", "--newmode", "m900", "0", "900", "0", "0", "0", "600", "0",
                               "0", "0"}),
                   0);
         EXPECT_EQ(RunTool(d, {"xrandr", "--addmode", "screen", "m900"}), 0);
         EXPECT_EQ(
             RunTool(d, {"xrandr", "--output", "screen", "--mode", "m900", "--fb", "900x600"}), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.name);
    const std::int64_t ticks = c.run.name == "/p" ? 12 : 30;
    auto args = c.run.args(client);
    args.insert(args.end(), {"--seed", "9", "--ticks", std::to_string(ticks)});
    auto saver = Start(args);
    Target target = c.run.target(client, 9, ticks);
    ASSERT_NE(target.window, 0u) << saver->Err();
    FrameDiff diff = WaitForFrame(target);
    EXPECT_EQ(diff.differing, 0u) << "before: " << Describe(diff);

    c.resize();
    target.frame = c.run.name == "/p" ? Preview(900, 600, 9, ticks) : Screen(900, 600, 9, ticks);
    EXPECT_TRUE(WaitUntil([&] { return client.GeometryOf(target.window).width == 900; }));
    EXPECT_EQ(client.GeometryOf(target.window), (Geometry{0, 0, 900, 600}));
    diff = WaitForFrame(target);
    EXPECT_EQ(diff.differing, 0u) << "after: " << Describe(diff) << saver->Err();

    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->Wait(), 128 + SIGTERM);
    EXPECT_EQ(saver->Err(), "");
    if (host != 0) client.Destroy(host);
    host = 0;
  }
}

}  // namespace cirrel::test
