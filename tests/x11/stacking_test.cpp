// The full-screen saver among other windows on the same display: monitors that overlap (a laptop
// mirrored onto a projector), a second saver, and a screen locker started before or after it.
// The server's restacking is watched on the root window: whatever happens, it comes to rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "x11_test_support.h"

namespace cirrel::test {

namespace {

constexpr auto kQuiet = 1500ms;  // no restacking for this long: the windows have settled
constexpr auto kSettleLimit = 30s;

// Counts what the server reports of the root window's children being moved, sized or restacked.
class RestackWatch {
 public:
  explicit RestackWatch(const std::string& display) : client_(display) {
    XSelectInput(client_.get(), client_.Root(), SubstructureNotifyMask);
    XSync(client_.get(), False);
  }

  // Waits until a whole `quiet` passed without a restack; false when `limit` passed first.
  bool WaitForRest(std::chrono::milliseconds quiet = kQuiet,
                   std::chrono::milliseconds limit = kSettleLimit) {
    auto last = std::chrono::steady_clock::now();
    return WaitUntil(
        [&] {
          if (Drain() > 0) last = std::chrono::steady_clock::now();
          return std::chrono::steady_clock::now() - last >= quiet;
        },
        limit);
  }

  int Total() {
    Drain();
    return total_;
  }

 private:
  int Drain() {
    int seen = 0;
    while (XPending(client_.get()) > 0) {
      XEvent event;
      XNextEvent(client_.get(), &event);
      if (event.type == ConfigureNotify) ++seen;
    }
    total_ += seen;
    return seen;
  }

  XClient client_;
  int total_ = 0;
};

class StackingTest : public ::testing::Test {
 protected:
  explicit StackingTest(const std::string& screen = "1920x1080x24") : server(screen) {}

  std::unique_ptr<Process> StartSaver(const SaverEnv& saver_env,
                                      const std::vector<std::string>& args = {"/s"}) {
    std::vector<std::string> argv = {CirrelPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(argv, saver_env.Vars());
  }

  std::unique_ptr<Process> StartLocker() {
    return std::make_unique<Process>(
        std::vector<std::string>{"i3lock", "-n"},
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", server.Name()}});
  }

  void SetMonitor(const std::string& name, const std::string& geometry, const std::string& output) {
    ASSERT_EQ(RunTool(server.Name(), {"xrandr", "--setmonitor", name, geometry, output}), 0);
  }

  // The class of the topmost viewable window on the screen ("" when there is none).
  std::string TopClass() {
    const auto children = client.Children(client.Root());
    for (auto w = children.rbegin(); w != children.rend(); ++w) {
      if (client.Viewable(*w)) return client.ClassName(*w);
    }
    return "";
  }

  // The saver's viewable windows.
  std::vector<Geometry> SaverWindows() {
    std::vector<Geometry> found;
    for (const Window w : client.Children(client.Root())) {
      if (client.Viewable(w) && client.ClassName(w) == "cirrel") {
        found.push_back(client.GeometryOf(w));
      }
    }
    return found;
  }

  Xvfb server;
  XClient client{server.Name()};
  SaverEnv env{server.Name()};
};

}  // namespace

// Overlapping monitors get one window over both, so the saver's own windows never take turns on
// top: a laptop mirrored onto a projector of another size, and a 1-pixel monitor inside another.
TEST_F(StackingTest, OverlappingMonitorsGetOneWindowAndTheStackComesToRest) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> monitors;  // geometry, output
  };
  const Case cases[] = {
      {"mirrored, unequal sizes",
       {{"1920/508x1080/286+0+0", "screen"}, {"1280/338x1024/270+0+0", "none"}}},
      {"a 1-pixel monitor inside another",
       {{"1920/508x1080/286+0+0", "screen"}, {"1/1x1/1+500+500", "none"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
      SetMonitor("m" + std::to_string(i), c.monitors[i].first, c.monitors[i].second);
    }
    RestackWatch watch(server.Name());
    for (const std::string choice : {"all", "primary"}) {
      auto saver = StartSaver(env, {"/s", "--monitors", choice});
      ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();
      EXPECT_TRUE(watch.WaitForRest())
          << choice << ": still restacking after " << watch.Total() << " changes";
      EXPECT_EQ(SaverWindows(), (std::vector<Geometry>{{0, 0, 1920, 1080}})) << choice;
      EXPECT_EQ(saver->Err(), "");
      saver->Signal(SIGTERM);
      saver->Wait();
    }
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
      RunTool(server.Name(), {"xrandr", "--delmonitor", "m" + std::to_string(i)});
    }
  }
}

// Two savers on one display (two users', or copies with markers of their own) fight for the top
// for a second at most: one gives way, says so once, and the stack rests.
TEST_F(StackingTest, TwoSaversOnOneDisplayStopRaisingEachOther) {
  SaverEnv other{server.Name()};
  RestackWatch watch(server.Name());
  auto first = StartSaver(env);
  ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << first->Err();
  auto second = StartSaver(other);
  ASSERT_TRUE(WaitUntil([&] { return SaverWindows().size() == 2; })) << second->Err();
  EXPECT_TRUE(watch.WaitForRest()) << "still restacking after " << watch.Total() << " changes";
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(second->Running());
  first->Signal(SIGTERM);
  second->Signal(SIGTERM);
  first->Wait();
  second->Wait();
  const std::string said = first->Err() + second->Err();
  EXPECT_NE(said.find("keeps covering the saver; it is left on top\n"), std::string::npos) << said;
}

// The saver holds no grab and does not outfight a locker: a locker started after it locks (it
// takes the keyboard and the pointer and stays on top), and one started before it stays on top.
TEST_F(StackingTest, AScreenLockerWinsWhicheverStartsFirst) {
  for (const bool locker_first : {false, true}) {
    SCOPED_TRACE(locker_first ? "locker first" : "saver first");
    RestackWatch watch(server.Name());
    std::unique_ptr<Process> locker, saver;
    if (locker_first) {
      locker = StartLocker();
      ASSERT_TRUE(WaitUntil([&] { return TopClass() == "i3lock"; })) << locker->Err();
      saver = StartSaver(env);
      ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();
    } else {
      saver = StartSaver(env);
      ASSERT_TRUE(client.WaitForSaverWindow(client.Root())) << saver->Err();
      locker = StartLocker();
    }
    EXPECT_TRUE(watch.WaitForRest()) << "still restacking after " << watch.Total() << " changes";
    EXPECT_TRUE(locker->Running()) << "the locker gave up: " << locker->Err();
    EXPECT_EQ(TopClass(), "i3lock");
    EXPECT_TRUE(saver->Running()) << saver->Err();
    locker->Signal(SIGTERM);
    locker->Wait();
    saver->Signal(SIGTERM);
    saver->Wait();
  }
}

}  // namespace cirrel::test
