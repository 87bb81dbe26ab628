// The wallpaper under a full-screen window: the compositor asks it for no frame, so the rain stops
// ticking (the program waits for events only, with no tick to come) until the window goes; then it
// goes on from where it was, and a run with a tick limit shows the frame of exactly that many.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>

#include "sway_session.h"

namespace cirrel::test {

namespace {

const SwayOutput kOutput{"HEADLESS-1", 640, 480, 0, 0};

class UnseenWallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every window takes the whole output as it appears; the pointer's image leaves the frames.
    ASSERT_TRUE(sway.Swaymsg({"for_window", "[shell=\"xdg_shell\"]", "fullscreen", "enable"}));
    ASSERT_TRUE(sway.Swaymsg({"seat", "-", "hide_cursor", "100"}));
  }

  std::unique_ptr<Process> StartWallpaper(std::vector<std::string> args) {
    args.insert(args.begin(), {CirrelPath(), "--wallpaper"});
    return sway.Start(args);
  }

  // A full-screen window over the wallpaper, once the output shows it.
  std::unique_ptr<Process> Cover() {
    auto window = sway.Start({"weston-flower"});
    EXPECT_TRUE(WaitUntil([&] { return NotRain(sway.Screenshot(kOutput.name)) > 1000; }, 20s))
        << window->Err();
    EXPECT_TRUE(WaitUntil([&] {
      const auto tree = sway.Swaymsg({"-t", "get_tree"});
      return tree && tree->find("\"fullscreen_mode\": 1") != std::string::npos;
    }));
    return window;
  }

  // Pixels of colours the rain never uses.
  static std::size_t NotRain(const std::vector<ColourRef>& shot) {
    const std::array<ColourRef, 5> rain = {0x000000, 0x004400, 0x008800, 0x55BB55, 0x88FF88};
    return static_cast<std::size_t>(std::count_if(shot.begin(), shot.end(), [&](ColourRef c) {
      return std::find(rain.begin(), rain.end(), c) == rain.end();
    }));
  }

  HeadlessSway sway{{kOutput}};
};

}  // namespace

TEST_F(UnseenWallpaperTest, UnderAFullScreenWindowItStopsTickingAndGoesOnWhenTheWindowGoes) {
  // Without a tick limit only an unseen rain ever waits with no tick to come.
  auto wallpaper = StartWallpaper({});
  ASSERT_TRUE(sway.WaitForRain(kOutput.name)) << wallpaper->Err();
  EXPECT_FALSE(WaitsForEventsOnly(wallpaper->Pid()));
  auto window = Cover();
  EXPECT_TRUE(WaitUntil([&] { return WaitsForEventsOnly(wallpaper->Pid()); }, 30s))
      << "it goes on ticking under the window";
  window->Signal(SIGTERM);
  window->Wait();
  ASSERT_TRUE(sway.WaitForRain(kOutput.name)) << wallpaper->Err();
  const auto shown = sway.Screenshot(kOutput.name);
  EXPECT_TRUE(WaitUntil([&] { return sway.Screenshot(kOutput.name) != shown; }, 20s))
      << "the rain does not move again";
  EXPECT_FALSE(WaitsForEventsOnly(wallpaper->Pid()));
  wallpaper->Signal(SIGTERM);
  EXPECT_EQ(wallpaper->Wait(10s), 128 + SIGTERM);

  // Covered from its start, a run of 150 ticks makes only some before it stops, and the rest once
  // the window goes: the frame of 150 ticks.
  window = Cover();
  wallpaper = StartWallpaper({"--seed", "5", "--ticks", "150"});
  EXPECT_TRUE(WaitUntil([&] { return WaitsForEventsOnly(wallpaper->Pid()); }, 30s));
  window->Signal(SIGTERM);
  window->Wait();
  const auto expected =
      MemoryFrame(sway.settings.Path(), FullScreenFrame(kOutput.width, kOutput.height, 5, 150));
  const FrameDiff diff = sway.WaitForFrame(kOutput.name, expected, kOutput.width);
  EXPECT_EQ(diff.differing, 0u) << Describe(diff) << "\n" << wallpaper->Err();
  wallpaper->Signal(SIGTERM);
  EXPECT_EQ(wallpaper->Wait(10s), 128 + SIGTERM);
  EXPECT_EQ(wallpaper->Err(), "");
}

}  // namespace cirrel::test
