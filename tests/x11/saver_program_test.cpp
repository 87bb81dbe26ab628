// The cirrel program on a private X server: the full-screen saver, the preview and the daemon's
// window, driven with xdotool and read back pixel by pixel.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>

#include "x11_test_support.h"

namespace cirrel::test {

namespace {

// The screen size these tests assume for the private server: the full-screen window's geometry,
// the root-window pixel read and the root-window frames are all checked against 1024 by 768.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Each test gets its own server, a client on it and a saver environment for it; members are built
// in declaration order, so `client` and `env` take the name of a server that already exists.
class SaverProgramTest : public ::testing::Test {
 protected:
  // Runs the cirrel binary with `args` after its path, in the environment's variables followed by
  // `extra`; tests use `extra` to give one run another DISPLAY, XDG_RUNTIME_DIR or
  // XSCREENSAVER_WINDOW, including an empty one.
  std::unique_ptr<Process> Start(const std::vector<std::string>& args,
                                 std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::string> argv = {CirrelPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto vars = env.Vars();
    vars.insert(vars.end(), extra.begin(), extra.end());
    return std::make_unique<Process>(argv, vars);
  }

  // The full-screen saver, shown and ready for input.
  std::pair<std::unique_ptr<Process>, Window> StartSaver(const std::vector<std::string>& args) {
    // The checks below are EXPECTs, not ASSERTs, so a missing window does not stop the test: the
    // caller gets window 0 and later checks fail on it instead.
    auto saver = Start(args);
    const auto window = client.WaitForSaverWindow(client.Root());
    EXPECT_TRUE(window) << saver->Err();
    EXPECT_TRUE(window && client.Ping(*window)) << "no answer to a ping";
    return {std::move(saver), window.value_or(0)};
  }

  // Writes the INI text with CRLF line ends; Speed(7), for example, writes "[Screen
  // Saver.Cirrel]\r\nSpeed=7\r\n". The tests pass 0 or -5 so that the saver never ticks and its
  // screen stays black.
  void Speed(int milliseconds) {
    env.settings.Write("CONTROL.INI",
                       "[Screen Saver.Cirrel]\r\nSpeed=" + std::to_string(milliseconds) + "\r\n");
  }

  // Runs xdotool against this fixture's server only and returns its exit code; a second display
  // needs RunTool with that display's name.
  int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(server.Name(), argv);
  }

  // Polls the window until it shows the memory canvas's frame; the diff of the last look.
  FrameDiff WaitForFrame(Window window, const FrameSpec& spec) {
    // The expected frame is computed from the same settings folder the program reads. The
    // 1000-pixel floor keeps a comparison from passing only because both frames are black.
    const auto expected = MemoryFrame(env.settings.Path(), spec);
    EXPECT_GT(CountNonBlack(expected), 1000u);
    // Compares the rectangle from the window's origin with the spec's window size, so the spec
    // must carry the window's dimensions, not the screen's.
    return WaitForArea(client, window, {0, 0, spec.window_width, spec.window_height}, expected);
  }

  Xvfb server;
  XClient client{server.Name()};
  SaverEnv env{server.Name()};
};

// Settings to compare frames with: first use, and two stored sets far from it.
const std::vector<std::pair<std::string, std::vector<std::string>>>& SettingsCases() {
  // Built once on first call. Entry 0 stores nothing (first use); entry 1 is also the settings of
  // the full-screen frame test, so reordering the list changes that test.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"first use", {}},
      {"small cells, shocks, no mirror", StoredValues({{"CellSize", "dword:00000000"},
                                                       {"Shocks", "dword:00000009"},
                                                       {"Scrolling", "dword:00000009"},
                                                       {"FontMirror", "dword:00000000"},
                                                       {"TextA4", "dword:00000001"},
                                                       {"Speed", "dword:00000004"}})},
      {"large cells, plain Arial", StoredValues({{"CellSize", "dword:00000007"},
                                                 {"FontName", "\"Arial\""},
                                                 {"FontBold", "dword:00000000"},
                                                 {"Tracers", "dword:00000005"},
                                                 {"Shocks", "dword:00000005"}})},
  };
  return cases;
}

}  // namespace

TEST_F(SaverProgramTest, TheFullScreenWindowCoversTheScreenAndIsBlackBeforeTheFirstTick) {
  // Each speed starts its own saver and ends it with a key before the next iteration.
  for (const int speed : {0, -5}) {  // neither interval ever ticks
    Speed(speed);
    auto [saver, window] = StartSaver({"/s"});
    EXPECT_EQ(client.GeometryOf(window), (Geometry{0, 0, kScreenWidth, kScreenHeight}));
    EXPECT_TRUE(client.OverrideRedirect(window));
    // The size check makes sure all 786432 pixels (1024 × 768) were read, so a zero non-black
    // count covers the whole screen and not a short read.
    const auto screen = client.Pixels(client.Root(), 0, 0, kScreenWidth, kScreenHeight);
    EXPECT_EQ(screen.size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    EXPECT_EQ(CountNonBlack(screen), 0u) << "Speed " << speed;
    EXPECT_TRUE(client.PointerInvisible());
    EXPECT_EQ(Xdotool({"key", "a"}), 0);
    EXPECT_EQ(saver->Wait(), 0);
  }
}

TEST_F(SaverProgramTest, TheKeyboardStaysTheSaversWhenTheFocusMoves) {
  const Window other = client.CreateWindow(100, 100);
  auto [saver, window] = StartSaver({"/s"});
  // Focus is moved away and read back first, so when the key still ends the saver, focus on the
  // saver's window was not what delivered it.
  XSetInputFocus(client.get(), other, RevertToParent, CurrentTime);
  XSync(client.get(), False);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(client.get(), &focus, &revert);
  EXPECT_EQ(focus, other);
  EXPECT_EQ(Xdotool({"key", "b"}), 0);
  EXPECT_EQ(saver->Wait(), 0);
}

TEST_F(SaverProgramTest, AKeyAModifierAloneOrAClickEndsItAndThePointerComesBack) {
  // Letter keys, modifiers pressed alone, and buttons 1 and 3 must each end the saver; each input
  // gets a fresh saver.
  const std::vector<std::vector<std::string>> inputs = {
      {"key", "a"}, {"key", "Shift_L"}, {"key", "Control_R"}, {"click", "1"}, {"click", "3"}};
  for (const auto& input : inputs) {
    auto [saver, window] = StartSaver({"/s"});
    EXPECT_TRUE(client.PointerInvisible()) << input[1];
    // The time from sending the input to the process exiting is only recorded, as a property such
    // as "key_a_ms" or "click_3_ms"; no limit is asserted on it.
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(Xdotool(input), 0);
    EXPECT_EQ(saver->Wait(), 0) << input[1] << ": " << saver->Err();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    RecordProperty(input[0] + "_" + input[1] + "_ms", static_cast<int>(took.count()));
    EXPECT_FALSE(client.PointerInvisible()) << input[1];
    // After the exit, the pointer must be visible and no saver window may be left on the root.
    EXPECT_FALSE(client.SaverWindow(client.Root()));
    EXPECT_EQ(saver->Err(), "");
  }
}

TEST_F(SaverProgramTest, TabAloneAndTheWheelDoNotEndIt) {
  auto [saver, window] = StartSaver({"/s"});
  // (Shift with Tab would end it: Shift goes down first.)
  for (const auto& input : std::vector<std::vector<std::string>>{
           {"key", "Tab"}, {"click", "4"}, {"click", "5"}, {"click", "6"}, {"key", "Tab"}}) {
    EXPECT_EQ(Xdotool(input), 0);
    EXPECT_TRUE(client.Ping(window)) << input[1] << " ended it";
  }
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  EXPECT_EQ(saver->Wait(), 0);
}

TEST_F(SaverProgramTest, MotionEndsItOnlyPastTwoPixelsOnBothAxesFromTheFirstPosition) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> moves;  // the first is recorded; the last one ends it
  };
  // Offsets count from the first position. First case: (310,300) is 10 off on x but 0 on y, and
  // (303,302) is 2 off on y, not past it; (303,303) is 3 on both and ends it. Second case:
  // (302,302) is only 2 off; (303,303) ends it. Third: (398,380) is -2 on x; (397,397) is -3 on
  // both, so direction does not matter.
  const std::vector<Case> cases = {
      {"one axis never, both axes past 2",
       {{300, 300}, {310, 300}, {300, 310}, {303, 302}, {302, 303}, {303, 303}}},
      {"small moves add up", {{300, 300}, {301, 301}, {302, 302}, {303, 303}}},
      {"backwards", {{400, 400}, {398, 380}, {397, 397}}},
  };
  for (const Case& c : cases) {
    auto [saver, window] = StartSaver({"/s"});
    // Every move but the last must leave the saver answering pings; only the last is expected to
    // end it.
    for (std::size_t i = 0; i + 1 < c.moves.size(); ++i) {
      const auto [x, y] = c.moves[i];
      EXPECT_EQ(Xdotool({"mousemove", std::to_string(x), std::to_string(y)}), 0);
      EXPECT_TRUE(client.Ping(window)) << c.name << ": ended at move " << i;
    }
    const auto [x, y] = c.moves.back();
    EXPECT_EQ(Xdotool({"mousemove", std::to_string(x), std::to_string(y)}), 0);
    EXPECT_EQ(saver->Wait(), 0) << c.name;
  }
}

TEST_F(SaverProgramTest, ASecondCopyEndsByItselfWhateverItsMode) {
  // Speed 0 keeps the first saver from ticking while the second copies run.
  Speed(0);
  auto [first, window] = StartSaver({"/s"});
  // Every mode, including a preview with an arbitrary handle and no switch at all, must exit 0
  // with nothing on stderr while the first saver runs.
  for (const auto& args : std::vector<std::vector<std::string>>{{"/s"}, {"/c"}, {}, {"/p", "7"}}) {
    auto second = Start(args);
    EXPECT_EQ(second->Wait(), 0) << (args.empty() ? "no switch" : args[0]);
    EXPECT_EQ(second->Err(), "");
  }
  EXPECT_EQ(client.Children(client.Root()).size(), 1u);  // the first saver's window alone
  EXPECT_TRUE(client.Ping(window));
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  EXPECT_EQ(first->Wait(), 0);
}

// The marker is per user and display: a saver on another display of the same user runs beside
// the first, while a second copy on either display still ends by itself.
TEST_F(SaverProgramTest, EachDisplayRunsASaverOfItsOwn) {
  Speed(0);
  auto [first, window] = StartSaver({"/s"});
  // A second server and its client; the saver beside the first gets this server's name through an
  // overriding DISPLAY.
  Xvfb other_server;
  XClient other{other_server.Name()};
  auto beside = Start({"/s"}, {{"DISPLAY", other_server.Name()}});
  const auto other_window = other.WaitForSaverWindow(other.Root());
  ASSERT_TRUE(other_window) << "the saver on the second display did not start: " << beside->Err();
  EXPECT_TRUE(other.Ping(*other_window));
  // A third copy on either display must exit 0 while both savers stay running, checked just after.
  for (const std::string& display : {server.Name(), other_server.Name()}) {
    auto third = Start({"/s"}, {{"DISPLAY", display}});
    EXPECT_EQ(third->Wait(), 0) << display;
  }
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(beside->Running());
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(RunTool(other_server.Name(), {"xdotool", "key", "space"}), 0);
  EXPECT_EQ(beside->Wait(), 0);
}

// However the display or the runtime folder is spelled, a second copy finds the first.
TEST_F(SaverProgramTest, ASecondCopyEndsByItselfHoweverItsDisplayIsSpelled) {
  Speed(0);
  auto [first, window] = StartSaver({"/s"});
  // For a server named ":5", for example, the DISPLAY spellings become ":05", ":5.0", "unix:5" and
  // "unix/:5".
  const std::string number = server.Name().substr(1);  // the display's number, after ':'
  const std::string runtime = env.runtime.Path();
  // XDG_RUNTIME_DIR is spelled with a trailing slash, a double slash and a trailing "/.", each
  // naming the same folder as the first copy's.
  const std::vector<std::pair<std::string, std::string>> spellings = {
      {"DISPLAY", ":0" + number},         {"DISPLAY", ":" + number + ".0"},
      {"DISPLAY", "unix:" + number},      {"DISPLAY", "unix/:" + number},
      {"XDG_RUNTIME_DIR", runtime + "/"}, {"XDG_RUNTIME_DIR", runtime + "//"},
      {"XDG_RUNTIME_DIR", runtime + "/."}};
  for (const auto& spelling : spellings) {
    auto second = Start({"/s"}, {spelling});
    EXPECT_EQ(second->Wait(), 0) << spelling.first << "=" << spelling.second;
    EXPECT_EQ(second->Err(), "") << spelling.second;
  }
  EXPECT_EQ(client.Children(client.Root()).size(), 1u);  // the first saver's window alone
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  EXPECT_EQ(first->Wait(), 0);
}

// A copy started without XDG_RUNTIME_DIR finds, in the session's /run/user/UID, the first copy
// started with it.
TEST_F(SaverProgramTest, ASecondCopyWithoutXdgRuntimeDirFindsTheSessionsMarker) {
  Speed(0);
  // The lambda returns "" on success and a description otherwise. RunWithSessionRuntime gives no
  // value when it could not set up the session folder, which skips the test.
  const auto report = RunWithSessionRuntime([this] {
    const std::string session = "/run/user/" + std::to_string(::getuid());
    auto first = Start({"/s"}, {{"XDG_RUNTIME_DIR", session}});
    XClient look(server.Name());
    if (!look.WaitForSaverWindow(look.Root())) return "the first did not start: " + first->Err();
    // An empty XDG_RUNTIME_DIR is given, not a missing one.
    auto second = Start({"/s"}, {{"XDG_RUNTIME_DIR", ""}});
    const auto code = second->Wait();
    // Wait yields no code while the copy still runs; an empty optional also compares unequal to 0,
    // so that case reports "runs".
    if (code != 0)
      return "without XDG_RUNTIME_DIR the second copy " +
             (code ? "ended with " + std::to_string(*code) : std::string("runs"));
    if (Xdotool({"key", "space"}) != 0 || first->Wait() != 0) return std::string("no end");
    return std::string();
  });
  if (!report) GTEST_SKIP() << "no mount namespace of its own for /run/user";
  EXPECT_EQ(*report, "");
}

// Where no folder is private the marker is an abstract socket, and its holder answers every
// copy that asks: twenty second copies in a row each end at once.
TEST_F(SaverProgramTest, TwentySecondCopiesOfASaverWithTheAbstractMarkerEachEndAtOnce) {
  Speed(0);
  // Opening both folders to everyone is what makes the saver report that no folder is private and
  // use the abstract socket named in the note.
  ASSERT_EQ(::chmod(env.runtime.Path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(env.settings.Path().c_str(), 0777), 0);
  auto [first, window] = StartSaver({"/s"});
  // The socket name is built from the display name and the user id; for display ":5" and uid 1000
  // it would be "@cirrel-:5-1000".
  const std::string note = "cirrel: no private folder for the one-copy marker (XDG_RUNTIME_DIR '" +
                           env.runtime.Path() + "' is not private, nor is the settings folder '" +
                           env.settings.Path() + "'): it is the socket @cirrel-" + server.Name() +
                           "-" + std::to_string(::getuid()) + "\n";
  EXPECT_EQ(first->Err(), note);
  // ASSERT stops at the first copy that fails to exit 0; each copy must print the same note as the
  // first.
  for (int copy = 0; copy < 20; ++copy) {
    auto second = Start({"/s"});
    ASSERT_EQ(second->Wait(), 0) << "copy " << copy;
    EXPECT_EQ(second->Err(), note);
  }
  EXPECT_TRUE(client.Ping(window));
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  EXPECT_EQ(first->Wait(), 0);
}

// Another user who holds the abstract marker's name with a full queue neither hangs the saver
// nor stops it: it runs, with one line that says it has no marker.
TEST_F(SaverProgramTest, AnotherUsersSocketWithAFullQueueLeavesARunningSaver) {
  Speed(0);
  ASSERT_EQ(::chmod(env.runtime.Path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(env.settings.Path().c_str(), 0777), 0);
  // The abstract name without its '@', as the saver composes it for this display and user; another
  // user binds it before the saver starts.
  const std::string name = "cirrel-" + server.Name() + "-" + std::to_string(::getuid());
  const OtherUsersSocket squatter(name, true);
  // Skipped rather than failed when the socket cannot be bound as another user.
  if (!squatter.Ready()) GTEST_SKIP() << "binding as another user needs root";
  auto [saver, window] = StartSaver({"/s"});
  ASSERT_NE(window, 0u);
  // The saver must still show a window and print exactly this one line; it runs without a marker.
  EXPECT_EQ(saver->Err(), "cirrel: the one-copy marker @" + name +
                              " is taken and its holder does not answer: this copy runs without "
                              "one\n");
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  EXPECT_EQ(saver->Wait(), 0);
}

TEST_F(SaverProgramTest, TheFullScreenFrameIsTheMemoryCanvasFrame) {
  // The settings of entry 1, "small cells, shocks, no mirror", written before the saver starts.
  env.settings.Write("settings.reg", SettingsText(SettingsCases()[1].second));
  // The seed and tick count passed here must equal those given to FullScreenFrame below for the
  // frames to match.
  auto [saver, window] = StartSaver({"/s", "--seed", "11", "--ticks", "40"});
  const FrameDiff diff = WaitForFrame(window, FullScreenFrame(kScreenWidth, kScreenHeight, 11, 40));
  EXPECT_EQ(diff.differing, 0u) << Describe(diff);
  EXPECT_EQ(Xdotool({"click", "1"}), 0);
  EXPECT_EQ(saver->Wait(), 0);
}

TEST_F(SaverProgramTest, APreviewDrawsA33By25GridInItsHostAndEndsWithIt) {
  const Window host = client.CreateWindow(200, 150);
  auto preview = Start({"/p", std::to_string(host), "--seed", "7", "--ticks", "60"});
  const auto child = client.WaitForSaverWindow(host);
  ASSERT_TRUE(child) << preview->Err();
  EXPECT_EQ(client.GeometryOf(*child), (Geometry{0, 0, 200, 150}));
  FrameSpec spec = FullScreenFrame(200, 150, 7, 60);
  spec.mode = RunMode::kPreview;
  // The spec starts from the host's 200 × 150 size; only the screen size is set to the full screen
  // afterwards.
  spec.screen_width = kScreenWidth;  // the saver's screen; the host's size is the window's
  spec.screen_height = kScreenHeight;
  const FrameDiff diff = WaitForFrame(*child, spec);
  EXPECT_EQ(diff.differing, 0u) << Describe(diff);
  // 33 columns of 5 pixels: nothing right of 165.
  const auto right = client.Pixels(*child, 165, 0, 35, 150);
  EXPECT_EQ(CountNonBlack(right), 0u);
  EXPECT_GT(CountNonBlack(client.Pixels(*child, 0, 0, 165, 125)), 200u);

  // It takes no input.
  XWarpPointer(client.get(), None, *child, 0, 0, 0, 0, 50, 50);
  XSync(client.get(), False);
  EXPECT_EQ(Xdotool({"click", "1"}), 0);
  EXPECT_EQ(Xdotool({"key", "a"}), 0);
  EXPECT_EQ(Xdotool({"mousemove", "150", "120"}), 0);
  EXPECT_TRUE(client.Ping(*child));

  // Destroying the host alone must end the preview cleanly, with exit 0 and an empty stderr.
  client.Destroy(host);
  EXPECT_EQ(preview->Wait(), 0) << preview->Err();
  EXPECT_EQ(preview->Err(), "");
}

TEST_F(SaverProgramTest, APreviewEndsWhenItsHostAsksItToClose) {
  const Window host = client.CreateWindow(152, 112);
  auto preview = Start({"/p", std::to_string(host)});
  const auto child = client.WaitForSaverWindow(host);
  ASSERT_TRUE(child) << preview->Err();
  client.AskToClose(*child);
  EXPECT_EQ(preview->Wait(), 0);
  // The preview ends on the request without taking its host with it.
  EXPECT_TRUE(client.Exists(host));
}

TEST_F(SaverProgramTest, APreviewHandleThatIsNoWindowEndsWithoutAWindow) {
  // Created and destroyed, so the id once named a window and now names none.
  const Window gone = client.CreateWindow(10, 10);
  client.Destroy(gone);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/p", "abc"},
       "cirrel: /p takes an X window id in decimal: 'abc' is not a valid integer value\n"},
      {{"/p"}, "cirrel: /p takes an X window id in decimal: '' is not a valid integer value\n"},
      {{"/p", std::to_string(gone)},
       "cirrel: the preview host window " + std::to_string(gone) + " does not exist\n"},
  };
  // Each bad handle must exit 1 with exactly its message and leave no window on the root.
  for (const auto& [args, message] : cases) {
    auto run = Start(args);
    EXPECT_EQ(run->Wait(), 1);
    EXPECT_EQ(run->Err(), message);
    EXPECT_TRUE(client.Children(client.Root()).empty());
  }
}

TEST_F(SaverProgramTest, ADaemonsWindowShowsTheMemoryFrameAndTheSaverEndsOnSigterm) {
  for (const auto& [name, settings] : SettingsCases()) {
    // The first-use case writes an empty settings.reg rather than leaving an older case's file in
    // place.
    env.settings.Write("settings.reg", settings.empty() ? "" : SettingsText(settings));
    const Window target = client.CreateWindow(640, 480);
    // The pointer is put in the middle of the target, (320, 240), so that the key and click below
    // are aimed at the window the saver draws into.
    XWarpPointer(client.get(), None, target, 0, 0, 0, 0, 320, 240);
    auto saver = Start({"--window-id", std::to_string(target), "--seed", "5", "--ticks", "30"});
    EXPECT_EQ(Xdotool({"key", "a"}), 0);  // no input reaches it
    EXPECT_EQ(Xdotool({"click", "1"}), 0);
    const FrameDiff diff = WaitForFrame(target, FullScreenFrame(640, 480, 5, 30));
    EXPECT_EQ(diff.differing, 0u) << name << ": " << Describe(diff) << saver->Err();
    EXPECT_TRUE(saver->Running()) << name;
    saver->Signal(SIGTERM);
    // 128 + SIGTERM (143 on Linux) is expected as the exit code; the target window must outlive
    // the saver.
    EXPECT_EQ(saver->Wait(), 128 + SIGTERM) << name << ": ended by the signal, after its clean-up";
    EXPECT_TRUE(client.Exists(target));
    EXPECT_EQ(saver->Err(), "") << name;
    // Each case gets a new target, so the next saver draws into a fresh window.
    client.Destroy(target);
  }
}

TEST_F(SaverProgramTest, SettingOptionsActAsTheStoredValuesForOneRun) {
  const Window target = client.CreateWindow(400, 300);
  auto saver = Start({"--window-id", std::to_string(target), "--seed", "9", "--ticks", "50",
                      "--cell-size", "8", "--shocks", "9", "--no-mirror", "--control-codes"});
  // The stored values equal to the options given above, from which the expected frame is computed.
  env.settings.Write("settings.reg",  // what the options stand for, for the memory canvas
                     SettingsText(StoredValues({{"CellSize", "dword:00000000"},
                                                {"Shocks", "dword:00000009"},
                                                {"FontMirror", "dword:00000000"},
                                                {"TextA4", "dword:00000001"}})));
  const FrameDiff diff = WaitForFrame(target, FullScreenFrame(400, 300, 9, 50));
  EXPECT_EQ(diff.differing, 0u) << Describe(diff) << saver->Err();
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->Wait(), 128 + SIGTERM);
}

// Another glyph set in another colour, stored or given as the daemon's options: the window shows
// the memory canvas's frame of the same values stored.
TEST_F(SaverProgramTest, GlyphSetsAndColoursShowTheMemoryCanvasFrame) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> stored;
  };
  const std::vector<Case> cases = {
      {{}, {{"GlyphSet", "dword:00000001"}, {"RainColour", "dword:00ff8800"}}},
      {{"--ignore-settings", "--glyphs", "hex", "--colour", "40ffff"},
       {{"GlyphSet", "dword:00000003"}, {"RainColour", "dword:0040ffff"}}},
  };
  for (const Case& c : cases) {
    env.settings.Write("settings.reg", SettingsText(StoredValues(c.stored)));
    const Window target = client.CreateWindow(400, 300);
    std::vector<std::string> args = {
        "--window-id", std::to_string(target), "--seed", "9", "--ticks", "50"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto saver = Start(args);
    const FrameDiff diff = WaitForFrame(target, FullScreenFrame(400, 300, 9, 50));
    EXPECT_EQ(diff.differing, 0u) << Describe(diff) << saver->Err();
    saver->Signal(SIGTERM);
    saver->Wait();
  }
}

// The daemon's option file runs it with --ignore-settings: whatever is stored, the window shows
// the first-use rain with the panel's options over it.
TEST_F(SaverProgramTest, ADaemonRunThatIgnoresStoredSettingsShowsOnlyThePanelsChoice) {
  env.settings.Write("settings.reg", SettingsText(StoredValues({{"CellSize", "dword:00000007"},
                                                                {"Tracers", "dword:00000000"},
                                                                {"FontName", "\"Arial\""}})));
  Speed(7);
  const Window target = client.CreateWindow(400, 300);
  auto saver = Start({"--window-id", std::to_string(target), "--ignore-settings", "--seed", "9",
                      "--ticks", "50", "--shocks", "9", "--no-mirror"});
  // Waits until the saver has drawn before settings.reg is overwritten with the values the
  // expected frame is computed from: Shocks 9 and FontMirror 0, matching --shocks 9 and
  // --no-mirror.
  EXPECT_TRUE(WaitUntil([&] { return CountNonBlack(client.Pixels(target, 0, 0, 400, 300)) > 0; }));
  // What the run stands for, for the memory canvas.
  env.settings.Write(
      "settings.reg",
      SettingsText(StoredValues({{"Shocks", "dword:00000009"}, {"FontMirror", "dword:00000000"}})));
  const FrameDiff diff = WaitForFrame(target, FullScreenFrame(400, 300, 9, 50));
  EXPECT_EQ(diff.differing, 0u) << Describe(diff) << saver->Err();
  saver->Signal(SIGTERM);
  saver->Wait();
}

TEST_F(SaverProgramTest, ADaemonsSaverEndsWhenItsWindowGoesAwayOrOnSigint) {
  const Window target = client.CreateWindow(300, 200);
  std::ostringstream hex;
  // XSCREENSAVER_WINDOW gets the id in hexadecimal with a "0x" prefix, 0x200001 for example.
  hex << "0x" << std::hex << target;
  auto saver = Start({}, {{"XSCREENSAVER_WINDOW", hex.str()}});
  EXPECT_TRUE(WaitUntil([&] { return CountNonBlack(client.Pixels(target, 0, 0, 300, 200)) > 0; }));
  // Destroying the window the saver draws into must end it with exit 0.
  client.Destroy(target);
  EXPECT_EQ(saver->Wait(), 0) << saver->Err();

  // A root-window run; SIGINT must give 128 + SIGINT (130 on Linux).
  auto root = Start({"--root", "--seed", "3", "--ticks", "10"});
  const FrameDiff diff =
      WaitForFrame(client.Root(), FullScreenFrame(kScreenWidth, kScreenHeight, 3, 10));
  EXPECT_EQ(diff.differing, 0u) << Describe(diff);
  root->Signal(SIGINT);
  EXPECT_EQ(root->Wait(), 128 + SIGINT);
}

TEST_F(SaverProgramTest, TheWallpaperDrawsOnTheRootWindowTakesNoInputAndEndsOnSigterm) {
  auto wallpaper = Start({"--wallpaper", "--seed", "8", "--ticks", "12"});
  const FrameDiff diff =
      WaitForFrame(client.Root(), FullScreenFrame(kScreenWidth, kScreenHeight, 8, 12));
  EXPECT_EQ(diff.differing, 0u) << Describe(diff);
  // Drawing on the root without creating a window is checked by the root having no children.
  EXPECT_TRUE(client.Children(client.Root()).empty()) << "it made a window";
  EXPECT_EQ(Xdotool({"key", "a"}), 0);
  EXPECT_EQ(Xdotool({"click", "1"}), 0);
  EXPECT_EQ(Xdotool({"mousemove", "500", "500"}), 0);
  // Wait with a timeout yields no value while the process still runs: 300 ms after the inputs it
  // must not have ended.
  EXPECT_FALSE(wallpaper->Wait(300ms).has_value()) << "input ended it";
  // Unlike the full-screen saver, a second wallpaper copy must keep running rather than exit.
  auto second = Start({"--wallpaper"});  // a second copy runs beside it
  EXPECT_FALSE(second->Wait(300ms).has_value()) << second->Err();
  wallpaper->Signal(SIGTERM);
  EXPECT_EQ(wallpaper->Wait(), 128 + SIGTERM) << "ended by the signal, after its clean-up";
}

TEST_F(SaverProgramTest, WithoutADisplayItSaysWhatToDoAndStillRecords) {
  auto saver = Start({"/s"}, {{"DISPLAY", ""}});
  // An empty DISPLAY gives exit 1 and a message of exactly one line that says to run it in an X
  // session.
  EXPECT_EQ(saver->Wait(), 1);
  const std::string message = saver->Err();
  EXPECT_NE(message.find("run it in an X session"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);

  auto nowhere = Start({"/s"}, {{"DISPLAY", ":999"}});
  EXPECT_EQ(nowhere->Wait(), 1);
  // rfind with position 0 checks that stderr starts with this prefix.
  EXPECT_EQ(nowhere->Err().rfind("cirrel: cannot open the X display ':999'", 0), 0u);
  // The dialog says what to do too.
  auto dialog = Start({"/c"}, {{"DISPLAY", ":999"}});
  EXPECT_EQ(dialog->Wait(), 1);
  EXPECT_EQ(dialog->Err(),
            "cirrel: cannot open the X display ':999': the settings dialog is an X11 window; run "
            "it in an X session (on a Wayland desktop, through XWayland) or check DISPLAY\n");

  const std::string gif = env.settings.Path() + "/rain.gif";
  // Recording a GIF needs no display: with DISPLAY empty it must exit 0 and leave the file in the
  // settings folder.
  auto record = Start({"--record", gif, "--ticks", "3", "--size", "64x48"}, {{"DISPLAY", ""}});
  EXPECT_EQ(record->Wait(), 0) << record->Err();
  EXPECT_TRUE(env.settings.Exists("rain.gif"));
}

}  // namespace cirrel::test
