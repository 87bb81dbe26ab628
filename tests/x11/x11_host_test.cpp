// The X11 saver window's own services: the screen it covers and the pointer it hides.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/posix/settings_file.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_saver.h"
#include "platform/x11/x11_window.h"
#include "saver/saver_run.h"
#include "saver/saver_window.h"
#include "x11_test_support.h"

namespace cirrel::test {

TEST(PrimaryArea, IsThePrimaryMonitorElseTheWholeScreen) {
  const MonitorInfo left{Rect{0, 0, 1280, 1024}, 1.0, false};
  const MonitorInfo right{Rect{1280, 0, 3200, 1080}, 1.0, true};
  const MonitorInfo empty{Rect{0, 0, 0, 0}, 1.0, true};
  const MonitorInfo whole{Rect{0, 0, 3200, 1080}, 1.0, false};
  EXPECT_EQ(PrimaryArea({left, right}, 3200, 1080), right);
  EXPECT_EQ(PrimaryArea({right, left}, 3200, 1080), right);
  EXPECT_EQ(PrimaryArea({left}, 3200, 1080), whole);
  EXPECT_EQ(PrimaryArea({}, 3200, 1080), whole);
  EXPECT_EQ(PrimaryArea({empty, left}, 3200, 1080), whole);
}

class X11HostTest : public ::testing::Test {
 protected:
  Xvfb server;
  XClient client{server.Name()};
  X11Display display{server.Name()};
};

TEST_F(X11HostTest, TheSaverCoversTheScreenAndHidesThePointerWhileTheCountIsNegative) {
  X11WindowHost host(display, X11HostSetup{X11WindowKind::kSaver, 0, "test"});
  EXPECT_EQ(host.Screen().Width, 1024);
  EXPECT_EQ(host.Screen().Height, 768);
  host.SetBounds(0, 0, 1024, 768);
  host.Canvas();
  host.Show();
  XWarpPointer(client.get(), None, client.Root(), 0, 0, 0, 0, 500, 400);
  XSync(client.get(), False);
  EXPECT_EQ(client.GeometryOf(host.Window()), (Geometry{0, 0, 1024, 768}));
  EXPECT_TRUE(client.OverrideRedirect(host.Window()));

  const std::vector<std::pair<bool, int>> steps = {{false, -1}, {false, -2}, {true, -1}, {true, 0},
                                                   {true, 1},   {false, 0},  {false, -1}};
  for (const auto& [show, count] : steps) {
    EXPECT_EQ(host.ShowCursor(show), count);
    XSync(display.get(), False);
    EXPECT_EQ(client.PointerInvisible(), count < 0) << "count " << count;
  }
  host.SetCapture(true);  // the grab keeps the pointer hidden
  XSync(display.get(), False);
  EXPECT_TRUE(client.PointerInvisible());
  host.ShowCursor(true);
  XSync(display.get(), False);
  EXPECT_FALSE(client.PointerInvisible());
}

TEST_F(X11HostTest, APreviewLeavesThePointerToItsHost) {
  const Window parent = client.CreateWindow(300, 200);
  X11WindowHost host(display, X11HostSetup{X11WindowKind::kPreview, parent, "test"});
  host.Canvas();
  host.SetBounds(0, 0, 300, 200);
  host.Show();
  XWarpPointer(client.get(), None, client.Root(), 0, 0, 0, 0, 100, 100);
  EXPECT_EQ(host.ShowCursor(false), -1);
  host.SetCapture(true);
  XSync(display.get(), False);
  EXPECT_FALSE(client.PointerInvisible());
  EXPECT_EQ(client.GeometryOf(host.Window()), (Geometry{0, 0, 300, 200}));
}

TEST_F(X11HostTest, AForeignWindowThatDoesNotExistCannotBeDrawnOn) {
  const Window gone = client.CreateWindow(10, 10);
  client.Destroy(gone);
  for (const X11WindowKind kind : {X11WindowKind::kPreview, X11WindowKind::kDaemon}) {
    X11WindowHost host(display, X11HostSetup{kind, gone, "test"});
    EXPECT_THROW(host.Canvas(), X11WindowError);
    EXPECT_THROW(host.Canvas(), X11WindowError);  // every drawing fails again
  }
}

}  // namespace cirrel::test

namespace cirrel::test {

namespace {

// A run that counts the ticks its display hands it.
class CountedRun : public SaverRun {
 public:
  using SaverRun::SaverRun;
  void Tick() override {
    ++ticks;
    SaverRun::Tick();
  }
  std::atomic<int> ticks = 0;
};

// What a run in the test's own process needs: a settings folder of its own and a fixed seed.
struct RunParts {
  RunParts() { request.settings_dir = settings.Path(); }
  TempDir settings;
  SaverRequest request;
  FixedSeed seeds{1};
  SettingsFileRegistry registry{settings.Path()};
  FileProfiles profiles{settings.Path()};
};

}  // namespace

TEST_F(X11HostTest, ACloseRequestEndsTheRunAndAnotherCloseDeletesNothingMore) {
  RunParts parts;
  parts.settings.Write("CONTROL.INI", "[Screen Saver.Cirrel]\r\nSpeed=0\r\n");
  X11SaverDisplay windows(display, parts.request, parts.registry);
  CountedRun run(RunMode::kSaver, parts.seeds, parts.registry, parts.profiles);
  // Another program sees the saver's window, with the pointer hidden over it, and asks it to
  // close.
  bool shown = false, hidden = false;
  std::thread closer([&] {
    XClient other(server.Name());
    const auto window = other.WaitForSaverWindow(other.Root());
    if (!window || !other.Ping(*window)) return;
    shown = true;
    XWarpPointer(other.get(), None, *window, 0, 0, 0, 0, 100, 100);
    hidden = other.PointerInvisible();
    other.AskToClose(*window);
  });
  run.Run(windows);  // returns once the form has closed
  closer.join();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(hidden);
  X11WindowHost& host = windows.Window(0);
  EXPECT_EQ(host.Timer().Interval(), 0u);
  EXPECT_EQ(run.ticks, 0);
  EXPECT_EQ(host.CursorCount(), 0);
  EXPECT_EQ(host.PaletteState().created, 1);
  EXPECT_EQ(host.PaletteState().deleted, 1);

  run.At(0).CloseOrDestroy();  // the window's destruction closes it once more
  EXPECT_EQ(host.CursorCount(), 1);
  EXPECT_EQ(host.PaletteState().deleted, 1);
  EXPECT_EQ(host.PaletteState().selected, 1u);  // the display's own palette is back
}

// The monitors go off: the loop asks their power state once a second, and between two looks that
// find them off no tick comes; once they are on again the rain goes on. (The power state stands
// in for the server's: the test's X server has no power management.)
TEST_F(X11HostTest, NoTickComesWhileTheMonitorsAreOffAndTheRainGoesOnWhenTheyAreOn) {
  RunParts parts;
  std::atomic<bool> off = false;
  std::mutex lock;
  std::vector<int> ticks_at_looks_while_off;  // the run's ticks each time the loop finds them off
  CountedRun* counted = nullptr;
  X11SaverDisplay windows(display, parts.request, parts.registry, [&] {
    if (!off) return false;
    const std::lock_guard<std::mutex> held(lock);
    ticks_at_looks_while_off.push_back(counted->ticks);
    return true;
  });
  CountedRun run(RunMode::kSaver, parts.seeds, parts.registry, parts.profiles);
  counted = &run;
  const auto looks_while_off = [&] {
    const std::lock_guard<std::mutex> held(lock);
    return ticks_at_looks_while_off.size();
  };
  int woke_at = 0;
  std::thread monitors([&] {
    XClient other(server.Name());
    const auto window = other.WaitForSaverWindow(other.Root());
    if (!window) return;
    EXPECT_TRUE(WaitUntil([&] { return run.ticks > 3; }));
    off = true;
    EXPECT_TRUE(WaitUntil([&] { return looks_while_off() >= 3; }));
    woke_at = run.ticks;
    off = false;
    EXPECT_TRUE(WaitUntil([&] { return run.ticks > woke_at + 3; }));
    other.AskToClose(*window);
  });
  run.Run(windows);
  monitors.join();
  ASSERT_GE(ticks_at_looks_while_off.size(), 3u);
  EXPECT_EQ(ticks_at_looks_while_off.back(), ticks_at_looks_while_off.front());
  EXPECT_EQ(woke_at, ticks_at_looks_while_off.back());
  EXPECT_GT(run.ticks, woke_at + 3);
}

// Unseen, the rain goes on for a second, so that a brief cover stays smooth, and then no tick
// comes until the window is seen again. (The test's clock counts that second: it passes only when
// the test moves the clock on.)
TEST_F(X11HostTest, UnseenTheRainGoesOnForASecondThenWaitsUntilSeen) {
  RunParts parts;
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> seconds = 0;
  X11SaverDisplay windows(display, parts.request, parts.registry, nullptr,
                          [&] { return start + std::chrono::seconds(seconds.load()); });
  CountedRun run(RunMode::kSaver, parts.seeds, parts.registry, parts.profiles);
  bool hidden = false, went_on = false, paused = false, resumed = false;
  std::thread viewer([&] {
    XClient other(server.Name());
    const auto window = other.WaitForSaverWindow(other.Root());
    if (!window) return;
    other.Unmap(*window);
    hidden = other.Ping(*window);  // the loop has read that nobody can see the window
    const int ticks_hidden = run.ticks;
    went_on = WaitUntil([&] { return run.ticks > ticks_hidden + 3; });
    seconds = 1;
    // The run's loop is the process's main thread.
    paused = WaitUntil([&] { return WaitsForEventsOnly(getpid()); }, 30s);
    const int ticks_paused = run.ticks;
    other.Map(*window);
    resumed = WaitUntil([&] { return run.ticks > ticks_paused + 3; });
    other.AskToClose(*window);
  });
  run.Run(windows);
  viewer.join();
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(went_on) << "no tick came in the first second unseen";
  EXPECT_TRUE(paused) << "the loop kept a time limit a second after the window was hidden";
  EXPECT_TRUE(resumed) << "no tick came once the window was seen again";
}

// With the monitors off and the window unseen for a second, the loop waits for events only: it
// no longer looks at the monitors, whose coming on would not bring a tick while nobody sees the
// window. Once seen again with the monitors on, the rain goes on.
TEST_F(X11HostTest, UnseenWithTheMonitorsOffTheLoopWaitsForEventsOnly) {
  RunParts parts;
  std::atomic<bool> off = false;
  std::atomic<int> looks_while_off = 0;
  X11SaverDisplay windows(display, parts.request, parts.registry, [&] {
    if (off) ++looks_while_off;
    return off.load();
  });
  CountedRun run(RunMode::kSaver, parts.seeds, parts.registry, parts.profiles);
  bool paused = false, held = false;
  int ticks_paused = 0;
  std::thread viewer([&] {
    XClient other(server.Name());
    const auto window = other.WaitForSaverWindow(other.Root());
    if (!window) return;
    EXPECT_TRUE(WaitUntil([&] { return run.ticks > 3; }));
    off = true;
    EXPECT_TRUE(WaitUntil([&] { return looks_while_off >= 2; }));
    other.Unmap(*window);
    paused = WaitUntil([&] { return WaitsForEventsOnly(getpid()); }, 30s);
    const int looks = looks_while_off;
    ticks_paused = run.ticks;
    held = KeepsHolding([&] { return looks_while_off == looks && run.ticks == ticks_paused; }, 2s);
    off = false;
    other.Map(*window);
    EXPECT_TRUE(WaitUntil([&] { return run.ticks > ticks_paused + 3; }))
        << "no tick came once the window was seen with the monitors on";
    other.AskToClose(*window);
  });
  run.Run(windows);
  viewer.join();
  EXPECT_TRUE(paused) << "the loop kept a time limit";
  EXPECT_TRUE(held) << "it looked at the monitors or ticked while nobody saw the window";
}

}  // namespace cirrel::test
