// The saver on the big desktops' own compositors, headless: KWin, which offers the layer shell,
// and GNOME Shell, which offers full-screen windows only. On each, `/s` covers every output with
// the memory canvas's frames and a key ends it; on GNOME, a monitor switched off under the
// pointer takes its rain away without ending the saver. `--on-idle` on each starts the saver after
// the idle time, and again after a key ended it, unless a program asks the session not to idle.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <regex>
#include <thread>

#include "desktop_session.h"

namespace cirrel::test {

namespace {

constexpr std::uint32_t kSeed = 57;
constexpr int kKeyA = 30;  // evdev's code of the A key
constexpr const char* kKeysymA = "0x61";

// How many times the protocol log holds the pattern.
std::ptrdiff_t Count(const std::string& log, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator());
}

// The saver's own lines on stderr (the rest is libwayland's protocol log).
std::string SaverLines(const std::string& log) {
  std::string lines;
  const std::regex own(R"(^cirrel:.*$)", std::regex::multiline);
  for (auto it = std::sregex_iterator(log.begin(), log.end(), own); it != std::sregex_iterator();
       ++it) {
    lines += it->str() + "\n";
  }
  return lines;
}

std::vector<ScreenSize> Sizes(const std::vector<DesktopOutput>& outputs) {
  std::vector<ScreenSize> sizes;
  for (const DesktopOutput& o : outputs)
    sizes.push_back({o.width, o.height});
  return sizes;
}

// Starts `/s` (or another mode) with the seed and ticks and checks that every output shows its
// rain of the memory canvas's run over those outputs, bit for bit.
std::unique_ptr<Process> CoversEveryOutput(DesktopSession& desktop, std::int64_t ticks,
                                           const std::string& mode = "/s") {
  auto saver = desktop.Start(
      {CirrelPath(), mode, "--seed", std::to_string(kSeed), "--ticks", std::to_string(ticks)},
      {{"WAYLAND_DEBUG", "1"}});
  const auto frames = GroupFrames(desktop.settings.Path(), Sizes(desktop.Outputs()), kSeed,
                                  static_cast<int>(ticks));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const DesktopOutput& output = desktop.Outputs()[i];
    EXPECT_GT(CountNonBlack(frames[i]), 1000u) << output.name;
    const FrameDiff diff = desktop.WaitForFrame(output, frames[i]);
    EXPECT_EQ(diff.differing, 0u) << output.name << ": " << Describe(diff) << "\n"
                                  << SaverLines(saver->Err());
  }
  return saver;
}

// The saver runs until the compositor quits, and then ends with one line.
void EndsWithOneLineWhenTheCompositorQuits(DesktopSession& desktop) {
  auto saver = desktop.Start({CirrelPath(), "/s"});
  ASSERT_TRUE(desktop.WaitForRain(desktop.Outputs()[0])) << saver->Err();
  desktop.Quit();
  EXPECT_EQ(saver->Wait(20s), 1);
  const std::string err = saver->Err();
  EXPECT_TRUE(std::regex_match(err, std::regex("cirrel: [^\n]*compositor[^\n]*\n"))) << err;
}

// A desktop for `--on-idle`: its compositor, what the watcher should name as its source of idle
// news, how a key reaches the saver, and a program that asks the session not to idle. On KWin that
// is a window with an idle inhibitor; GNOME Shell leaves inhibitors to the session manager it runs
// under, which a stand-in plays here.
struct IdleDesktop {
  std::string name;
  std::function<std::unique_ptr<DesktopSession>()> start;
  std::string source;
  std::function<bool(DesktopSession&)> key;
  std::function<std::vector<std::unique_ptr<Process>>(DesktopSession&)> inhibit;
};

std::ostream& operator<<(std::ostream& out, const IdleDesktop& desktop) {
  return out << desktop.name;
}

const IdleDesktop kIdleDesktops[] = {
    {"KWin", [] { return std::make_unique<KWinSession>(480, 360, 1); },
     "the compositor's ext-idle-notify-v1",
     [](DesktopSession& d) { return static_cast<KWinSession&>(d).Key(kKeyA); },
     [](DesktopSession& d) {
       std::vector<std::unique_ptr<Process>> held;
       held.push_back(d.StartReady({CIRREL_IDLE_INHIBITOR}, "inhibits"));
       return held;
     }},
    {"GNOME",
     [] {
       return std::make_unique<GnomeSession>(std::vector<std::pair<int, int>>{{480, 360}});
     },
     "GNOME's idle monitor on the session bus",
     [](DesktopSession& d) {
       return static_cast<GnomeSession&>(d).Input(std::string("keysym ") + kKeysymA);
     },
     [](DesktopSession& d) {
       auto& gnome = static_cast<GnomeSession&>(d);
       std::vector<std::unique_ptr<Process>> held;
       held.push_back(gnome.StartSessionManager());
       held.push_back(gnome.InhibitIdle());
       return held;
     }},
};

class OnIdleDesktopTest : public ::testing::TestWithParam<IdleDesktop> {
 protected:
  static constexpr std::int64_t kTicks = 40;

  // The saver's frame of the seed on the desktop's output.
  void SetUp() override {
    desktop_ = GetParam().start();
    output_ = desktop_->Outputs()[0];
    frame_ = GroupFrames(desktop_->settings.Path(), {{output_.width, output_.height}}, kSeed,
                         static_cast<int>(kTicks))[0];
    ASSERT_GT(CountNonBlack(frame_), 1000u);
  }

  // The watcher, once it named where its idle news come from.
  std::unique_ptr<Process> StartWatcher() {
    auto watcher = desktop_->Start({CirrelPath(), "--on-idle", "1", "--seed", std::to_string(kSeed),
                                    "--ticks", std::to_string(kTicks)});
    const std::string source = "as " + GetParam().source + " tells\n";
    EXPECT_TRUE(WaitUntil([&] { return watcher->Err().find(source) != std::string::npos; }, 20s))
        << watcher->Err();
    return watcher;
  }

  // Polls until the output shows the saver's frame, bit for bit.
  void ExpectSaverShows(Process& watcher) {
    const FrameDiff diff = desktop_->WaitForFrame(output_, frame_);
    EXPECT_EQ(diff.differing, 0u) << Describe(diff) << "\n" << watcher.Err();
  }

  // Ends the watcher with SIGTERM: exit code 0, and its saver gone from the output. The desktop
  // under it changes by itself (the shell's clock), so what tells is the rain: of its pixels,
  // hardly any left where the frame had them.
  void EndWatcher(Process& watcher) {
    watcher.Signal(SIGTERM);
    EXPECT_EQ(watcher.Wait(20s), 0) << watcher.Err();
    std::size_t left = 0;
    const bool gone = WaitUntil(
        [&] {
          const auto shot = desktop_->Screenshot(output_);
          if (shot.size() != frame_.size()) return false;
          left = 0;
          for (std::size_t i = 0; i < shot.size(); ++i)
            left += frame_[i] != kBlack && shot[i] == frame_[i];
          return left < CountNonBlack(frame_) / 10;
        },
        30s);
    EXPECT_TRUE(gone) << "the saver outlived the watcher: " << left << " of its pixels left";
  }

  std::unique_ptr<DesktopSession> desktop_;
  DesktopOutput output_;
  std::vector<ColourRef> frame_;
};

}  // namespace

TEST_P(OnIdleDesktopTest, IdleTimeStartsTheSaverAndAgainAfterAKeyEndsIt) {
  auto watcher = StartWatcher();
  ASSERT_FALSE(HasFailure());
  ExpectSaverShows(*watcher);
  EXPECT_EQ(SaversStarted(*watcher), 1);
  ASSERT_TRUE(GetParam().key(*desktop_));
  // The key ended it (the watcher runs one saver at a time); after another idle second the
  // watcher starts a new one, which shows the same frame of the same seed.
  ASSERT_TRUE(WaitUntil([&] { return SaversStarted(*watcher) == 2; }, 30s)) << watcher->Err();
  ExpectSaverShows(*watcher);
  EndWatcher(*watcher);
}

TEST_P(OnIdleDesktopTest, AProgramThatAsksNotToIdleHoldsTheSaverOffUntilItGoes) {
  auto held = GetParam().inhibit(*desktop_);
  auto watcher = StartWatcher();
  ASSERT_FALSE(HasFailure());
  // Nothing shows that nothing came, so the test gives it several idle times' worth (a slow machine
  // can only make this look miss a saver, never see one that did not start).
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(SaversStarted(*watcher), 0) << watcher->Err();
  held.back().reset();
  ASSERT_TRUE(WaitUntil([&] { return SaversStarted(*watcher) == 1; }, 30s)) << watcher->Err();
  ExpectSaverShows(*watcher);
  EndWatcher(*watcher);
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnIdleDesktopTest, ::testing::ValuesIn(kIdleDesktops),
                         [](const auto& info) { return info.param.name; });

// KWin offers the layer shell: an overlay surface on each output, which takes the keyboard.
TEST(KWinTest, AnOverlayOnEveryOutputShowsTheMemoryCanvasFramesAndAKeyEndsIt) {
  KWinSession kwin(640, 480, 2);
  auto saver = CoversEveryOutput(kwin, 40);
  const std::string log = saver->Err();
  // Layer 3 is the overlay, above panels and full-screen windows.
  EXPECT_EQ(Count(log, R"(zwlr_layer_shell_v1@\d+\.get_layer_surface\(.*, 3, "cirrel"\))"), 2);
  EXPECT_EQ(Count(log, R"(get_toplevel)"), 0);
  ASSERT_TRUE(saver->Running());
  ASSERT_TRUE(kwin.Key(kKeyA));
  EXPECT_EQ(saver->Wait(10s), 0);
  EXPECT_EQ(SaverLines(saver->Err()), "");
}

// The wallpaper is a surface in the background layer on each output.
TEST(KWinTest, TheWallpaperShowsTheMemoryCanvasFramesInTheBackgroundAndEndsOnSigterm) {
  KWinSession kwin(640, 480, 2);
  auto wallpaper = CoversEveryOutput(kwin, 40, "--wallpaper");
  // Layer 0 is the background, below every window.
  EXPECT_EQ(Count(wallpaper->Err(), R"(get_layer_surface\(.*, 0, "cirrel"\))"), 2);
  ASSERT_TRUE(wallpaper->Running());
  wallpaper->Signal(SIGTERM);
  EXPECT_EQ(wallpaper->Wait(10s), 128 + SIGTERM);
  EXPECT_EQ(SaverLines(wallpaper->Err()), "");
}

TEST(KWinTest, TheSaverEndsWithOneLineWhenKWinQuits) {
  KWinSession kwin(640, 480, 1);
  EndsWithOneLineWhenTheCompositorQuits(kwin);
}

// GNOME Shell has no layer shell: a full-screen window on each monitor, and no background layer
// for the wallpaper.
TEST(GnomeTest, AFullScreenWindowPerMonitorShowsTheMemoryCanvasFramesAKeyEndsItNoWallpaper) {
  GnomeSession gnome({{640, 480}, {320, 240}});
  auto saver = CoversEveryOutput(gnome, 40);
  const std::string log = saver->Err();
  EXPECT_EQ(Count(log, R"(xdg_toplevel@\d+\.set_fullscreen\(wl_output@\d+\))"), 2);
  EXPECT_EQ(Count(log, R"(get_layer_surface)"), 0);
  ASSERT_TRUE(saver->Running());
  ASSERT_TRUE(gnome.Input(std::string("keysym ") + kKeysymA));
  EXPECT_EQ(saver->Wait(10s), 0);
  EXPECT_EQ(SaverLines(saver->Err()), "");
  auto wallpaper = gnome.Start({CirrelPath(), "--wallpaper"});
  EXPECT_EQ(wallpaper->Wait(20s), 1);
  EXPECT_EQ(wallpaper->Err(),
            "cirrel: the Wayland compositor on 'cirrel-desktop' offers no layer "
            "shell, which --wallpaper needs\n");
}

TEST(GnomeTest, TheSaverEndsWithOneLineWhenTheShellQuits) {
  GnomeSession gnome({{640, 480}});
  EndsWithOneLineWhenTheCompositorQuits(gnome);
}

// The monitor the pointer is on goes: the shell puts the pointer on the one left, far from where
// it was. That is no move of the user's: the saver runs on, the monitor left shows the one-monitor
// frame of the seed, and moves count from where the pointer was put.
TEST(GnomeTest, WhereThePointerIsPutWhenItsMonitorGoesIsNoMove) {
  GnomeSession gnome({{320, 240}, {240, 320}});
  const DesktopOutput first = gnome.Outputs()[0], second = gnome.Outputs()[1];
  gnome.settings.Write("CONTROL.INI", "[Screen Saver.Cirrel]\r\nSpeed=15\r\n");
  constexpr std::int64_t kTicks = 300;  // some 5 s, past the monitor's going
  const auto expected =
      MemoryFrame(gnome.settings.Path(), FullScreenFrame(first.width, first.height, kSeed, kTicks));
  // The pointer rests on the second monitor, low, below the first one's rows: wherever the shell
  // puts it on the first, it lands far away on both axes.
  const int x = second.x + 60, y = second.height - 20;
  ASSERT_TRUE(gnome.Input("move " + std::to_string(x - (first.width - 1)) + " " +
                          std::to_string(y - (first.height - 1))));
  auto saver = gnome.Start(
      {CirrelPath(), "/s", "--seed", std::to_string(kSeed), "--ticks", std::to_string(kTicks)},
      {{"WAYLAND_DEBUG", "1"}});
  ASSERT_TRUE(gnome.WaitForRain(second, 100)) << SaverLines(saver->Err());
  const std::string enter = R"(wl_pointer@\d+\.enter\()";
  // The pointer's first report over the second monitor is the saver's reference.
  ASSERT_TRUE(gnome.Input("move 1 0"));
  ASSERT_TRUE(WaitUntil([&] { return Count(saver->Err(), enter) == 1; }))
      << "the pointer never entered";
  ASSERT_TRUE(gnome.KeepOnly(first.name));
  // The saver lets go of the monitor that went, and the shell tells the surface left where it
  // put the pointer.
  const std::string release = R"(-> wl_output@\d+\.release\(\))";
  ASSERT_TRUE(WaitUntil([&] {
    const std::string log = saver->Err();
    return (Count(log, release) >= 1 && Count(log, enter) == 2) || !saver->Running();
  })) << "no release of the monitor, or no entry on the one left";
  ASSERT_TRUE(saver->Running()) << "it ended when the pointer was put elsewhere";
  EXPECT_EQ(Count(saver->Err(), release), 1);
  const FrameDiff diff = gnome.WaitForFrame(first, expected);
  EXPECT_EQ(diff.differing, 0u) << Describe(diff);
  // Moves count from there: 2 pixels on both axes do not end it, 3 do.
  ASSERT_TRUE(gnome.Input("move -2 -2"));
  EXPECT_FALSE(saver->Wait(400ms).has_value()) << "a move of 2 pixels ended it";
  ASSERT_TRUE(gnome.Input("move -1 -1"));
  EXPECT_EQ(saver->Wait(10s), 0);
}

}  // namespace cirrel::test
