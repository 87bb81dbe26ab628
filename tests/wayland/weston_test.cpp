// The saver where the compositor has no layer shell: weston, whose desktop offers xdg-shell only.
// The saver makes a full-screen window on the output. Weston runs nested in a private Xvfb
// through its X11 backend, since its headless backend has no input devices to send a key with;
// the frame is read back from weston's X window and keys come through the X server. The saver
// itself has no X display, unless a test gives it weston's as a desktop's XWayland would.

#include <gtest/gtest.h>

#include <filesystem>

#include "sway_session.h"
#include "x11_test_support.h"

namespace cirrel::test {

namespace {

constexpr int kWidth = 640, kHeight = 480;

class WestonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GiveToUnprivileged(runtime.Path());
    GiveToUnprivileged(settings.Path());
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
    weston = std::make_unique<Process>(
        AsCompositorUser({"weston", "--backend=x11-backend.so", "--use-pixman",
                          "--width=" + std::to_string(kWidth),
                          "--height=" + std::to_string(kHeight), "--socket=" + kSocket,
                          "--idle-time=0", "--no-config"}),
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", server.Name()},
                                                         {"XDG_RUNTIME_DIR", runtime.Path()},
                                                         {"HOME", runtime.Path()},
                                                         {"WAYLAND_DISPLAY", ""}});
    ASSERT_TRUE(WaitUntil([&] {
      const auto children = client.Children(client.Root());
      if (children.empty()) return false;
      window = children.front();
      return std::filesystem::exists(runtime.Path() + "/" + kSocket);
    })) << weston->Err();
    // The pointer rests inside weston's window before a saver starts: any move after that is
    // the saver's to judge.
    ASSERT_EQ(RunTool(server.Name(), {"xdotool", "mousemove", "--sync", "200", "200"}), 0);
  }

  std::unique_ptr<Process> StartSaver(const std::vector<std::string>& args,
                                      const std::string& x_display = "") {
    std::vector<std::string> argv = {CirrelPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(
        AsCompositorUser(argv),
        std::vector<std::pair<std::string, std::string>>{{"WAYLAND_DISPLAY", kSocket},
                                                         {"XDG_RUNTIME_DIR", runtime.Path()},
                                                         {"HOME", runtime.Path()},
                                                         {"DISPLAY", x_display},
                                                         {"CIRREL_CONFIG_DIR", settings.Path()}});
  }

  const std::string kSocket = "cirrel-weston";
  Xvfb server{"800x600x24"};
  XClient client{server.Name()};
  TempDir runtime;
  TempDir settings;
  std::unique_ptr<Process> weston;
  Window window = 0;
};

}  // namespace

TEST_F(WestonTest, AFullScreenWindowShowsTheMemoryCanvasFrameAndAKeyEndsIt) {
  constexpr std::uint32_t kSeed = 31;
  constexpr std::int64_t kTicks = 40;
  auto saver =
      StartSaver({"/s", "--seed", std::to_string(kSeed), "--ticks", std::to_string(kTicks)});
  const auto expected =
      MemoryFrame(settings.Path(), FullScreenFrame(kWidth, kHeight, kSeed, kTicks));
  ASSERT_GT(CountNonBlack(expected), 1000u);
  FrameDiff diff;
  WaitUntil(
      [&] {
        diff = Compare(expected, client.Pixels(window, 0, 0, kWidth, kHeight), kWidth);
        return diff.differing == 0;
      },
      30s);
  EXPECT_EQ(diff.differing, 0u) << Describe(diff) << "\n" << saver->Err();
  EXPECT_TRUE(saver->Running());
  EXPECT_EQ(RunTool(server.Name(), {"xdotool", "key", "a"}), 0);
  EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
  EXPECT_EQ(saver->Err(), "");
}

// Weston has no layer shell, so no background layer: the wallpaper says so and ends, also when
// an X display is at hand (as XWayland's is on a GNOME desktop), whose root window nobody sees.
TEST_F(WestonTest, TheWallpaperEndsWithOneLineWhateverDisplayHolds) {
  for (const std::string& x_display : {server.Name(), std::string()}) {
    auto wallpaper = StartSaver({"--wallpaper"}, x_display);
    EXPECT_EQ(wallpaper->Wait(20s), 1) << "DISPLAY=" << x_display;
    EXPECT_EQ(wallpaper->Err(),
              "cirrel: the Wayland compositor on '" + kSocket +
                  "' offers no layer shell, which --wallpaper needs\n")
        << "DISPLAY=" << x_display;
  }
}

}  // namespace cirrel::test
