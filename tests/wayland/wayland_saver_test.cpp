// The cirrel program on a headless sway with two outputs: a layer-shell surface on each, frames
// equal to the memory canvas's, and the input that ends the saver. No X display anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "sway_session.h"

namespace cirrel::test {

namespace {

const SwayOutput kFirst{"HEADLESS-1", 640, 480, 0, 0};
const SwayOutput kSecond{"HEADLESS-2", 320, 240, 640, 0};

class WaylandSaverTest : public ::testing::Test {
 protected:
  std::unique_ptr<Process> StartSaver(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CirrelPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return sway.Start(argv);
  }

  void Speed(int milliseconds) {
    sway.settings.Write("CONTROL.INI",
                        "[Screen Saver.Cirrel]\r\nSpeed=" + std::to_string(milliseconds) + "\r\n");
  }

  // The pointer sits at the home position before a saver starts: the compositor tells a surface
  // where the pointer is on the first pointer event after it appears, and that place becomes
  // the saver's reference position.
  void SetUp() override { ASSERT_TRUE(Cursor("set", kHomeX, kHomeY)); }

  bool Cursor(const std::string& how, int x, int y) {
    return sway.Swaymsg({"--", "seat", "-", "cursor", how, std::to_string(x), std::to_string(y)})
        .has_value();
  }

  static constexpr int kHomeX = 300, kHomeY = 200;

  // Starts the full-screen saver and checks that the first output shows the memory canvas's
  // frame for the seed; returns the saver and that frame.
  std::pair<std::unique_ptr<Process>, std::vector<ColourRef>> ShowsMemoryFrame(std::uint32_t seed,
                                                                               std::int64_t ticks) {
    auto saver =
        StartSaver({"/s", "--seed", std::to_string(seed), "--ticks", std::to_string(ticks)});
    auto expected = MemoryFrame(sway.settings.Path(),
                                FullScreenFrame(kFirst.width, kFirst.height, seed, ticks));
    EXPECT_GT(CountNonBlack(expected), 1000u);
    // The saver hides the pointer once the compositor reports it over a surface; a move of one
    // pixel does that and does not end it.
    EXPECT_TRUE(sway.WaitForRain(kFirst.name, 0)) << saver->Err();
    EXPECT_TRUE(Cursor("move", 1, 0));
    const FrameDiff diff = sway.WaitForFrame(kFirst.name, expected, kFirst.width);
    EXPECT_EQ(diff.differing, 0u) << Describe(diff) << "\n" << saver->Err();
    return {std::move(saver), std::move(expected)};
  }

  // The saver still runs a while after the input (it had time to handle it).
  static bool StillRunning(Process& saver) { return !saver.Wait(400ms).has_value(); }

  HeadlessSway sway{{kFirst, kSecond}};
};

FrameSpec FrameOf(const SwayOutput& output, std::uint32_t seed, std::int64_t ticks) {
  return FullScreenFrame(output.width, output.height, seed, ticks);
}

}  // namespace

TEST_F(WaylandSaverTest, TheFirstOutputShowsTheMemoryCanvasFrameAndTheSecondItsOwnRain) {
  constexpr std::uint32_t kSeed = 4242;
  constexpr std::int64_t kTicks = 60;
  const auto [saver, expected] = ShowsMemoryFrame(kSeed, kTicks);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(sway.WaitForRain(kSecond.name)) << saver->Err();
  // The second output's rain is its own, not the first's frame cut to its size: the one the X11
  // saver draws on a second monitor of that size.
  const auto frames =
      GroupFrames(sway.settings.Path(),
                  {{kFirst.width, kFirst.height}, {kSecond.width, kSecond.height}}, kSeed, kTicks);
  ASSERT_EQ(frames[0], expected);
  const auto primary_at_that_size =
      MemoryFrame(sway.settings.Path(), FrameOf(kSecond, kSeed, kTicks));
  ASSERT_NE(frames[1], primary_at_that_size);
  const FrameDiff second = sway.WaitForFrame(kSecond.name, frames[1], kSecond.width);
  EXPECT_EQ(second.differing, 0u) << "second output: " << Describe(second);
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "a"}), 0);
  EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
  EXPECT_EQ(saver->Err(), "");
}

// Katakana in another colour: the first output shows the memory canvas's frame.
TEST_F(WaylandSaverTest, KatakanaInAnotherColourIsTheMemoryCanvasFrame) {
  constexpr std::uint32_t kSeed = 77;
  constexpr std::int64_t kTicks = 40;
  sway.settings.Write("settings.reg",
                      SettingsText(StoredValues(
                          {{"GlyphSet", "dword:00000001"}, {"RainColour", "dword:00ff8800"}})));
  const auto [saver, expected] = ShowsMemoryFrame(kSeed, kTicks);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "a"}), 0);
  EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
}

// With the primary's rain only, the first output has the one-output frame and the second is a
// black surface that still ends the saver on input; the stored choice asks the same.
TEST_F(WaylandSaverTest, MonitorsPrimaryLeavesTheOtherOutputsBlack) {
  constexpr std::uint32_t kSeed = 9;
  constexpr std::int64_t kTicks = 20;
  for (const bool stored : {false, true}) {
    std::vector<std::string> args = {"/s", "--seed", std::to_string(kSeed), "--ticks",
                                     std::to_string(kTicks)};
    if (stored) {
      sway.settings.Write("settings.reg", SettingsText({"\"Monitors\"=dword:00000001"}));
    } else {
      args.insert(args.end(), {"--monitors", "primary"});
    }
    auto saver = StartSaver(args);
    const auto expected = MemoryFrame(sway.settings.Path(), FrameOf(kFirst, kSeed, kTicks));
    ASSERT_TRUE(sway.WaitForRain(kFirst.name, 0)) << saver->Err();
    ASSERT_TRUE(Cursor("move", 1, 0));
    const FrameDiff diff = sway.WaitForFrame(kFirst.name, expected, kFirst.width);
    EXPECT_EQ(diff.differing, 0u) << Describe(diff) << "\n" << saver->Err();
    // Over the second output (a move along one axis), its black surface hides the pointer too.
    ASSERT_TRUE(Cursor("set", 700, kHomeY));
    ASSERT_TRUE(StillRunning(*saver));
    const auto second = sway.Screenshot(kSecond.name, true);
    EXPECT_EQ(second.size(), static_cast<std::size_t>(kSecond.width * kSecond.height));
    EXPECT_EQ(CountNonBlack(second), 0u) << "stored: " << stored;
    ASSERT_TRUE(Cursor("set", 700, 100));
    EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
    ASSERT_TRUE(Cursor("set", kHomeX, kHomeY));
  }
}

// Two compositors of one user in one runtime folder (two seats, or a nested session): each runs a
// saver of its own, since the running-copy marker names the compositor's socket.
TEST_F(WaylandSaverTest, TwoCompositorsInOneRuntimeFolderEachRunASaver) {
  const SwayOutput only{"HEADLESS-1", 320, 240, 0, 0};
  HeadlessSway beside({only}, &sway);
  ASSERT_EQ(beside.Runtime(), sway.Runtime());
  auto first = StartSaver({"/s"});
  ASSERT_TRUE(sway.WaitForRain(kFirst.name)) << first->Err();
  auto second = beside.Start({CirrelPath(), "/s"});
  EXPECT_TRUE(beside.WaitForRain(only.name)) << second->Err();
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(second->Running()) << second->Err();
  // A second saver on the same compositor still ends at once.
  auto again = StartSaver({"/s"});
  EXPECT_EQ(again->Wait(10s), 0) << again->Err();
  EXPECT_TRUE(first->Running());
}

// The marker knows the compositor by its socket file: a second saver ends at once whatever path
// its environment gives to the same socket.
TEST_F(WaylandSaverTest, ASecondSaverEndsAtOnceHoweverTheSocketIsSpelled) {
  Speed(0);
  auto first = StartSaver({"/s"});
  ASSERT_TRUE(sway.WaitForRain(kFirst.name, 0)) << first->Err();
  std::string socket;
  for (const auto& [name, value] : sway.Vars()) {
    if (name == "WAYLAND_DISPLAY") socket = value;
  }
  const std::string runtime = sway.Runtime();
  const std::vector<std::pair<std::string, std::string>> spellings = {
      {"WAYLAND_DISPLAY", runtime + "/" + socket},
      {"WAYLAND_DISPLAY", runtime + "//" + socket},
      {"WAYLAND_DISPLAY", runtime + "/./" + socket},
      {"XDG_RUNTIME_DIR", runtime + "/"}};
  for (const auto& spelling : spellings) {
    auto second = sway.Start({CirrelPath(), "/s"}, {spelling});
    EXPECT_EQ(second->Wait(10s), 0)
        << spelling.first << "=" << spelling.second << ": " << second->Err();
  }
  EXPECT_TRUE(first->Running());
}

TEST_F(WaylandSaverTest, AClickEndsIt) {
  for (const char* button : {"button1", "button3"}) {
    auto saver = StartSaver({"/s"});
    ASSERT_TRUE(sway.WaitForRain(kFirst.name, 0)) << saver->Err();
    ASSERT_TRUE(Cursor("move", 1, 1));
    EXPECT_TRUE(StillRunning(*saver)) << "a move of one pixel ended it";
    ASSERT_TRUE(sway.Swaymsg({"seat", "-", "cursor", "press", button}));
    ASSERT_TRUE(sway.Swaymsg({"seat", "-", "cursor", "release", button}));
    EXPECT_EQ(saver->Wait(10s), 0) << button << ": " << saver->Err();
  }
}

TEST_F(WaylandSaverTest, MotionEndsItOnlyPastTwoPixelsOnBothAxesFromTheFirstPosition) {
  auto saver = StartSaver({"/s"});
  ASSERT_TRUE(sway.WaitForRain(kFirst.name, 0)) << saver->Err();
  // Places in the layout; the home position is the reference. Far along one axis, into the
  // second output's part of the layout too, and 3 pixels on one axis with 2 on the other never
  // end it; 3 on both does.
  const std::vector<std::pair<int, int>> moves = {{310, 200}, {300, 210}, {900, 200}, {300, 20},
                                                  {303, 202}, {298, 197}, {300, 200}};
  for (const auto& [x, y] : moves) {
    ASSERT_TRUE(Cursor("set", x, y));
    ASSERT_TRUE(StillRunning(*saver)) << "ended at " << x << "," << y;
  }
  ASSERT_TRUE(Cursor("move", -3, -3));
  EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
}

TEST_F(WaylandSaverTest, ThePointerIsHiddenOverTheSurfaces) {
  Speed(0);  // no ticks: the surfaces stay black
  auto saver = StartSaver({"/s"});
  ASSERT_TRUE(WaitUntil([&] { return !sway.Screenshot(kFirst.name).empty(); }));
  ASSERT_TRUE(Cursor("move", 0, 1));
  EXPECT_TRUE(StillRunning(*saver));
  const auto shot = sway.Screenshot(kFirst.name, true);
  ASSERT_EQ(shot.size(), static_cast<std::size_t>(kFirst.width * kFirst.height));
  EXPECT_EQ(CountNonBlack(shot), 0u) << "the pointer shows over the saver";
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "q"}), 0);
  EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
}

}  // namespace cirrel::test

namespace cirrel::test {

TEST_F(WaylandSaverTest, AnOutputAddedWhileItRunsGetsARain) {
  auto saver = StartSaver({"/s"});
  ASSERT_TRUE(sway.WaitForRain(kFirst.name)) << saver->Err();
  ASSERT_TRUE(sway.Swaymsg({"create_output"}));
  EXPECT_TRUE(sway.WaitForRain("HEADLESS-3")) << saver->Err();
  EXPECT_TRUE(StillRunning(*saver)) << saver->Err();
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "x"}), 0);
  EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
}

namespace {

// The named output's wl_output and layer surface, as the saver's protocol log names them; empty
// before the saver has made both.
struct OutputInLog {
  std::string output, layer;
};

OutputInLog FindInLog(const std::string& log, const std::string& name) {
  std::smatch m;
  const std::regex named(R"((wl_output@\d+)\.name\(")" + name + R"("\))");
  if (!std::regex_search(log, m, named)) return {};
  const std::string output = m[1];
  const std::regex made(
      R"(get_layer_surface\(new id (zwlr_layer_surface_v1@\d+), wl_surface@\d+, )" + output + ",");
  if (!std::regex_search(log, m, made)) return {};
  return {output, m[1]};
}

}  // namespace

// In a sway nested in another, an output whose window the outer closes is gone for real: the
// saver lets go of it, runs on, and the output left shows the one-output frame of the seed.
TEST(NestedSwayTest, AnOutputTakenAwayLeavesTheOthers) {
  const SwayOutput first{"WL-1", 320, 240, 0, 0}, second{"WL-2", 200, 160, 320, 0};
  HeadlessSway outer({{"HEADLESS-1", 640, 400, 0, 0}});
  HeadlessSway sway({first, second}, HeadlessSway::Nested{outer});
  constexpr std::uint32_t kSeed = 31;
  constexpr std::int64_t kTicks = 300;  // some 5 s, well past the output's going
  sway.settings.Write("CONTROL.INI", "[Screen Saver.Cirrel]\r\nSpeed=15\r\n");
  const auto expected =
      MemoryFrame(sway.settings.Path(), FullScreenFrame(first.width, first.height, kSeed, kTicks));
  const auto cursor = [&](const std::string& how, int x, int y) {
    return sway.Swaymsg({"--", "seat", "-", "cursor", how, std::to_string(x), std::to_string(y)})
        .has_value();
  };
  ASSERT_TRUE(cursor("set", 100, 100));
  auto saver = sway.Start(
      {CirrelPath(), "/s", "--seed", std::to_string(kSeed), "--ticks", std::to_string(kTicks)},
      {{"WAYLAND_DEBUG", "1"}});
  // The saver has the second output and a surface on it that shows its rain.
  OutputInLog seen;
  ASSERT_TRUE(WaitUntil([&] {
    seen = FindInLog(saver->Err(), second.name);
    return !seen.layer.empty() &&
           saver->Err().find(seen.layer + ".configure(") != std::string::npos;
  })) << "no surface on " + second.name;
  ASSERT_TRUE(sway.WaitForRain(second.name, 100));
  ASSERT_TRUE(sway.Unplug(second.name));
  EXPECT_TRUE(WaitUntil([&] {
    const auto outputs = sway.Swaymsg({"-t", "get_outputs"});
    return outputs && outputs->find('"' + second.name + '"') == std::string::npos;
  })) << second.name + " is still there";
  // It let go of the output and its surface.
  EXPECT_TRUE(WaitUntil([&] {
    const std::string log = saver->Err();
    return log.find("-> " + seen.layer + ".destroy()") != std::string::npos &&
           log.find("-> " + seen.output + ".release()") != std::string::npos;
  })) << "the saver did not let go of " + second.name;
  ASSERT_TRUE(saver->Running()) << "it ended when the output went";
  ASSERT_TRUE(cursor("move", 1, 0));  // hides the pointer
  const FrameDiff diff = sway.WaitForFrame(first.name, expected, first.width, 60s);
  EXPECT_EQ(diff.differing, 0u) << Describe(diff);
  // A click ends it (sway 1.7 gives no surface the keyboard once the one that had it is gone).
  ASSERT_TRUE(sway.Swaymsg({"seat", "-", "cursor", "press", "button1"}));
  ASSERT_TRUE(sway.Swaymsg({"seat", "-", "cursor", "release", "button1"}));
  EXPECT_EQ(saver->Wait(10s), 0);
}

// The output the pointer is on goes: the compositor puts the pointer on the one left, far from
// where it was on both axes. That is no move of the user's; a real one from there still ends it.
TEST(NestedSwayTest, WhereThePointerIsPutWhenItsOutputGoesIsNoMove) {
  const SwayOutput first{"WL-1", 320, 240, 0, 0}, second{"WL-2", 200, 320, 320, 0};
  HeadlessSway outer({{"HEADLESS-1", 640, 480, 0, 0}});
  HeadlessSway sway({first, second}, HeadlessSway::Nested{outer});
  const auto cursor = [&](const std::string& how, int x, int y) {
    return sway.Swaymsg({"--", "seat", "-", "cursor", how, std::to_string(x), std::to_string(y)})
        .has_value();
  };
  ASSERT_TRUE(cursor("set", 500, 300));  // low on the second output, below the first one's rows
  auto saver = sway.Start({CirrelPath(), "/s"}, {{"WAYLAND_DEBUG", "1"}});
  ASSERT_TRUE(sway.WaitForRain(second.name, 100)) << saver->Err();
  const auto enters = [&] {
    const std::string log = saver->Err();
    const std::regex enter(R"(wl_pointer@\d+\.enter\()");
    return std::distance(std::sregex_iterator(log.begin(), log.end(), enter),
                         std::sregex_iterator());
  };
  // The pointer's first report over the second output is the saver's reference.
  ASSERT_TRUE(cursor("move", 1, 0));
  ASSERT_TRUE(WaitUntil([&] { return enters() == 1; })) << saver->Err();
  ASSERT_TRUE(sway.Unplug(second.name));
  ASSERT_TRUE(WaitUntil([&] {
    return std::regex_search(saver->Err(), std::regex(R"(wl_pointer@\d+\.leave\()"));
  })) << "the pointer never left the output that went";
  // The compositor put the pointer on the first output; sway tells its surface on the next move
  // (inwards, should the pointer be in a corner), and that entry is where the pointer was put.
  ASSERT_TRUE(cursor("move", -1, -1));
  ASSERT_TRUE(WaitUntil([&] { return enters() == 2; })) << saver->Err();
  EXPECT_FALSE(saver->Wait(400ms).has_value()) << "it ended when the pointer was put elsewhere";
  // Moves count from there: 2 pixels on both axes do not end it, 3 do.
  ASSERT_TRUE(cursor("move", -2, -2));
  EXPECT_FALSE(saver->Wait(400ms).has_value()) << "a move of 2 pixels ended it";
  ASSERT_TRUE(cursor("move", -1, -1));
  EXPECT_EQ(saver->Wait(10s), 0);
}

}  // namespace cirrel::test

namespace cirrel::test {

namespace {

// What the saver asked of the compositor, read from libwayland's protocol log.
struct FrameLog {
  int commits = 0;
  int commits_before_callback = 0;  // a commit while the last frame's callback was still out
  int whole_surface_damage = 0;     // commits whose damage was the whole first output
};

FrameLog ReadFrameLog(const std::string& log, int width, int height) {
  FrameLog result;
  std::map<std::string, std::string> callback_surface;  // frame callback -> its surface
  std::set<std::string> waiting;                        // surfaces whose callback is out
  std::map<std::string, std::vector<std::array<int, 4>>> damage;
  std::istringstream lines(log);
  std::string line;
  const std::regex request(R"(-> (wl_surface@\d+)\.(\w+)\((.*)\))");
  const std::regex done(R"(\] (wl_callback@\d+)\.done\()");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, request)) {
      const std::string surface = m[1], what = m[2], args = m[3];
      if (what == "frame") {
        callback_surface[args.substr(args.find("wl_callback@"))] = surface;
      } else if (what == "damage_buffer") {
        std::array<int, 4> r{};
        std::sscanf(args.c_str(), "%d, %d, %d, %d", &r[0], &r[1], &r[2], &r[3]);
        damage[surface].push_back(r);
      } else if (what == "commit") {
        ++result.commits;
        if (waiting.count(surface)) ++result.commits_before_callback;
        for (const auto& r : damage[surface]) {
          if (r[2] == width && r[3] == height) ++result.whole_surface_damage;
        }
        damage[surface].clear();
        if (std::any_of(callback_surface.begin(), callback_surface.end(),
                        [&](const auto& entry) { return entry.second == surface; })) {
          waiting.insert(surface);
        }
      }
    } else if (std::regex_search(line, m, done)) {
      const auto it = callback_surface.find(m[1]);
      if (it != callback_surface.end()) {
        waiting.erase(it->second);
        callback_surface.erase(it);
      }
    }
  }
  return result;
}

}  // namespace

// With a tick every millisecond the rain runs far faster than the outputs' frames: the saver
// still commits each surface only after the compositor's callback for its last frame, and each
// frame carries the rectangles that changed, not the whole surface. The first frame and the
// rain's opening black fill are whole. A frame then holds some sixteen ticks of sliding columns,
// whose full-height strips now and then join into the whole surface: a few more may be whole.
TEST_F(WaylandSaverTest, FramesWaitForTheCompositorsCallbackAndCarryOnlyWhatChanged) {
  Speed(1);
  auto saver = sway.Start({CirrelPath(), "/s"}, {{"WAYLAND_DEBUG", "1"}});
  ASSERT_TRUE(sway.WaitForRain(kFirst.name)) << saver->Err();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "z"}), 0);
  EXPECT_EQ(saver->Wait(10s), 0);
  const FrameLog log = ReadFrameLog(saver->Err(), kFirst.width, kFirst.height);
  EXPECT_GT(log.commits, 20);
  EXPECT_EQ(log.commits_before_callback, 0);
  EXPECT_LE(log.whole_surface_damage, 2 + log.commits / 10) << "of " << log.commits << " commits";
}

}  // namespace cirrel::test

namespace cirrel::test {

namespace {

// Pixels of colours the rain never uses (black and its four greens are the rain's).
std::size_t NotRain(const std::vector<ColourRef>& shot) {
  const std::set<ColourRef> rain = {0x000000, 0x004400, 0x008800, 0x55BB55, 0x88FF88};
  return static_cast<std::size_t>(
      std::count_if(shot.begin(), shot.end(), [&](ColourRef c) { return !rain.count(c); }));
}

}  // namespace

TEST_F(WaylandSaverTest, TheWallpaperSitsBelowWindowsIgnoresInputAndEndsOnSigterm) {
  auto wallpaper = StartSaver({"--wallpaper"});
  ASSERT_TRUE(sway.WaitForRain(kFirst.name)) << wallpaper->Err();
  ASSERT_TRUE(sway.WaitForRain(kSecond.name)) << wallpaper->Err();
  // The rain covers the output; the pointer keeps its image over it.
  ASSERT_TRUE(Cursor("set", kSecond.x + 100, 100));
  EXPECT_EQ(NotRain(sway.Screenshot(kFirst.name)), 0u);
  EXPECT_GT(NotRain(sway.Screenshot(kSecond.name)), 0u) << "the pointer is hidden";
  // Keys, clicks and moves go past it.
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "a"}), 0);
  ASSERT_TRUE(Cursor("set", kHomeX, kHomeY));
  ASSERT_TRUE(Cursor("move", 50, 50));
  ASSERT_TRUE(sway.Swaymsg({"seat", "-", "cursor", "press", "button1"}));
  ASSERT_TRUE(sway.Swaymsg({"seat", "-", "cursor", "release", "button1"}));
  EXPECT_TRUE(StillRunning(*wallpaper)) << wallpaper->Err();
  // A second copy runs beside it: the one-copy rule is the saver's.
  auto second = StartSaver({"--wallpaper"});
  EXPECT_TRUE(StillRunning(*second)) << second->Err();
  second->Signal(SIGTERM);
  ASSERT_TRUE(second->Wait(10s));
  // An ordinary window shows above it.
  auto window = sway.Start({"weston-flower"});
  EXPECT_TRUE(WaitUntil([&] { return NotRain(sway.Screenshot(kFirst.name)) > 1000; }))
      << "the window does not show: " << window->Err();
  EXPECT_TRUE(wallpaper->Running());
  wallpaper->Signal(SIGTERM);
  EXPECT_EQ(wallpaper->Wait(10s), 128 + SIGTERM) << "ended by the signal, after its clean-up";
  EXPECT_EQ(wallpaper->Err(), "");
}

}  // namespace cirrel::test

namespace cirrel::test {

// At output scale 2 the surface is half the output's size in layout coordinates, its buffer has
// the output's own pixels and the rain's cells grow with the scale: the frame is the memory
// canvas's (and the recorder's) at the output's size in pixels and scale 2, sharp, not a half-size
// frame blown up by the compositor. --scale stands in for the output's scale.
TEST_F(WaylandSaverTest, AtOutputScaleTwoTheFrameIsTheScaleTwoFrameOfTheOutputsPixels) {
  ASSERT_TRUE(sway.Swaymsg({"output", kFirst.name, "scale", "2"}));
  constexpr std::uint32_t kSeed = 77;
  constexpr std::int64_t kTicks = 30;
  struct Case {
    std::vector<std::string> extra;
    double scale;
  };
  const std::vector<Case> cases = {{{}, 2.0}, {{"--scale", "1"}, 1.0}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"/s", "--seed", std::to_string(kSeed), "--ticks",
                                     std::to_string(kTicks)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto saver = StartSaver(args);
    FrameSpec spec = FrameOf(kFirst, kSeed, kTicks);
    spec.scale = c.scale;
    const auto expected = MemoryFrame(sway.settings.Path(), spec);
    ASSERT_TRUE(sway.WaitForRain(kFirst.name, 0)) << saver->Err();
    ASSERT_TRUE(Cursor("move", 1, 0));  // hides the pointer
    const FrameDiff diff = sway.WaitForFrame(kFirst.name, expected, kFirst.width);
    EXPECT_EQ(diff.differing, 0u) << "scale " << c.scale << ": " << Describe(diff) << "\n"
                                  << saver->Err();
    if (c.extra.empty()) {
      // The scale-1 frame of the same pixels differs: the cells did grow.
      spec.scale = 1.0;
      EXPECT_NE(MemoryFrame(sway.settings.Path(), spec), expected);
      // A scale changed while it runs gives that output a new rain at the new scale (one that
      // starts after the run's ticks are spent, so it stays black).
      ASSERT_TRUE(sway.Swaymsg({"output", kFirst.name, "scale", "1"}));
      EXPECT_TRUE(WaitUntil([&] { return sway.Screenshot(kFirst.name) != expected; }));
      EXPECT_TRUE(StillRunning(*saver));
      ASSERT_TRUE(sway.Swaymsg({"output", kFirst.name, "scale", "2"}));
    }
    EXPECT_EQ(sway.Run({"wtype", "-s", "300", "k"}), 0);
    EXPECT_EQ(saver->Wait(10s), 0) << saver->Err();
  }
}

}  // namespace cirrel::test
