// The full-screen saver among other windows on the same display: monitors that overlap (a laptop
// mirrored onto a projector), a second saver, and a screen locker started before or after it.
// The server's restacking is watched on the root window: whatever happens, it comes to rest.

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "x11_test_support.h"

// After the test framework, whose names Xlib's macros would clash with.
#include <X11/Xutil.h>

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

  // Waits until a whole `quiet` passed without a restack (of `only`'s windows, when given);
  // false when `limit` passed first.
  bool WaitForRest(std::chrono::milliseconds quiet = kQuiet,
                   std::chrono::milliseconds limit = kSettleLimit,
                   const std::vector<Window>& only = {}) {
    auto last = std::chrono::steady_clock::now();
    int seen = Of(only);
    return WaitUntil(
        [&] {
          if (const int now = Of(only); now != seen) {
            seen = now;
            last = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - last >= quiet;
        },
        limit);
  }

  int Total() {
    Drain();
    return total_;
  }

  // The restacks of these windows so far (of every window when none is given).
  int Of(const std::vector<Window>& windows) {
    Drain();
    if (windows.empty()) return total_;
    int sum = 0;
    for (const Window w : windows)
      sum += per_window_[w];
    return sum;
  }

 private:
  void Drain() {
    while (XPending(client_.get()) > 0) {
      XEvent event;
      XNextEvent(client_.get(), &event);
      if (event.type != ConfigureNotify) continue;
      ++total_;
      ++per_window_[event.xconfigure.window];
    }
  }

  XClient client_;
  int total_ = 0;
  std::map<Window, int> per_window_;
};

// Override-redirect windows that come back on top whenever something covers them, in turns, as a
// screen locker's windows do (one per monitor, each handled on its own): a thread of the test
// watches their visibility and raises them all, the first one a different one each time.
class SelfRaisingWindows {
 public:
  SelfRaisingWindows(const std::string& display, const std::vector<Geometry>& places)
      : client_(display) {
    Display* d = client_.get();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
    attributes.event_mask = VisibilityChangeMask;
    for (const Geometry& g : places) {
      const Window w = XCreateWindow(d, client_.Root(), g.x, g.y, static_cast<unsigned>(g.width),
                                     static_cast<unsigned>(g.height), 0, CopyFromParent,
                                     InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
      XClassHint hint{const_cast<char*>("fighter"), const_cast<char*>("Fighter")};
      XSetClassHint(d, w, &hint);
      XMapRaised(d, w);
      windows_.push_back(w);
    }
    XSync(d, False);
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  }

  const std::vector<Window>& Windows() const { return windows_; }

  // Takes one away and shows it again, from the test's thread, while they go on raising.
  void Flash(std::size_t index, XClient& other) {
    XUnmapWindow(other.get(), windows_[index]);
    XSync(other.get(), False);
    XMapRaised(other.get(), windows_[index]);
    XSync(other.get(), False);
  }

 private:
  void Run(const std::stop_token& stop) {
    Display* d = client_.get();
    std::size_t turn = 0;
    while (!stop.stop_requested()) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      ::poll(&fd, 1, 20);
      bool covered = false;
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        covered |=
            event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured;
      }
      if (!covered) continue;
      ++turn;
      for (std::size_t i = 0; i < windows_.size(); ++i)
        XRaiseWindow(d, windows_[(turn + i) % windows_.size()]);
      XFlush(d);
    }
  }

  XClient client_;
  std::vector<Window> windows_;
  std::jthread thread_;  // last: it stops before the connection closes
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
    for (const Window w : SaverIds())
      found.push_back(client.GeometryOf(w));
    return found;
  }

  std::vector<Window> SaverIds() {
    std::vector<Window> found;
    for (const Window w : client.Children(client.Root())) {
      if (client.Viewable(w) && client.ClassName(w) == "cirrel") found.push_back(w);
    }
    return found;
  }

  // The classes of the viewable windows, top first.
  std::vector<std::string> StackClasses() {
    std::vector<std::string> classes;
    const auto children = client.Children(client.Root());
    for (auto w = children.rbegin(); w != children.rend(); ++w) {
      if (client.Viewable(*w)) classes.push_back(client.ClassName(*w));
    }
    return classes;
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

namespace cirrel::test {

// A locker whose windows (one per monitor, or several on one) raise themselves in turns whenever
// something covers them: the saver's raises stop within a second or so, it says so once, and it
// never raises against those windows again, not even when one of them goes and comes back.
TEST_F(StackingTest, ALockersWindowsTakingTurnsOnTopWinWhateverTheirNumber) {
  struct Case {
    std::string name;
    std::vector<std::string> monitors;  // xrandr --setmonitor geometries; none: the whole screen
    std::size_t saver_windows;
    std::vector<Geometry> lockers;
  };
  const Case cases[] = {
      {"two windows over one saver window", {}, 1, {{0, 0, 960, 1080}, {960, 0, 960, 1080}}},
      {"three monitors, a window over each",
       {"640/169x1080/286+0+0", "640/169x1080/286+640+0", "640/169x1080/286+1280+0"},
       3,
       {{0, 0, 640, 1080}, {640, 0, 640, 1080}, {1280, 0, 640, 1080}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
      SetMonitor("m" + std::to_string(i), c.monitors[i], i == 0 ? "screen" : "none");
    }
    RestackWatch watch(server.Name());
    auto saver = StartSaver(env, {"/s", "--monitors", "all"});
    ASSERT_TRUE(WaitUntil([&] { return SaverIds().size() == c.saver_windows; })) << saver->Err();
    const std::vector<Window> savers = SaverIds();
    SelfRaisingWindows locker(server.Name(), c.lockers);

    const auto said = [&] { return saver->Err().find("left on top\n") != std::string::npos; };
    EXPECT_TRUE(WaitUntil(said, kSettleLimit))
        << "the saver raised itself " << watch.Of(savers) << " times";
    EXPECT_TRUE(watch.WaitForRest(kQuiet, kSettleLimit, savers))
        << "the saver still raises itself after " << watch.Of(savers) << " times";
    const int raises = watch.Of(savers);
    for (std::size_t i = 0; i < c.lockers.size(); ++i)
      locker.Flash(i, client);
    for (const Window w : savers)
      EXPECT_TRUE(client.Ping(w));
    EXPECT_TRUE(watch.WaitForRest(kQuiet, kSettleLimit, savers));
    EXPECT_EQ(watch.Of(savers), raises) << "raised again against the locker";

    const auto stack = StackClasses();
    ASSERT_GE(stack.size(), c.lockers.size());
    EXPECT_EQ(std::count(stack.begin(),
                         stack.begin() + static_cast<std::ptrdiff_t>(c.lockers.size()), "fighter"),
              static_cast<std::ptrdiff_t>(c.lockers.size()));
    EXPECT_TRUE(saver->Running());
    saver->Signal(SIGTERM);
    saver->Wait();
    const std::string err = saver->Err();
    std::size_t lines = 0;
    for (auto at = err.find("left on top"); at != std::string::npos;
         at = err.find("left on top", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << err;
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
      RunTool(server.Name(), {"xrandr", "--delmonitor", "m" + std::to_string(i)});
    }
  }
}

}  // namespace cirrel::test
