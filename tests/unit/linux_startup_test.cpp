/*
 * Drives StartLinux, which reads the command line, a LinuxEnvironment and a LinuxPrograms table of
 * callbacks, chooses which window to run, takes a one-copy marker where needed and reports errors
 * as one line on standard error. StartRig fills that table with recording callbacks: each keeps
 * the SaverRequest, dialog scale or marker display it was handed and counts its calls. Its lock
 * callback acquires a real InstanceLock in a temporary runtime folder, and a rig built with
 * other_copy_runs holds that same lock first, so any lock the start-up takes reports that it is
 * held elsewhere. The tests then compare exit codes, recorded runs and the two output streams.
 */
#include "startup/linux_startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/shown_text.h"
#include "startup/usage.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

using Args = std::vector<std::string>;

// Start-up with recording stand-ins for the windows and a marker of its own.
struct StartRig {
  // Every rig starts on X display :99 with its own temporary settings folder; tests overwrite env
  // fields before calling Start.
  explicit StartRig(bool other_copy_runs = false) {
    env.display = ":99";
    env.settings_dir = settings.Path();
    // The process id keeps the marker name apart from other test processes running at the same
    // time.
    const std::string name = "cirrel-start-test-" + std::to_string(::getpid());
    // This lock lives as long as the rig; the callback below acquires the same name in the same
    // folder, so every lock it returns then reports HeldElsewhere.
    if (other_copy_runs) held.emplace(InstanceLock::Acquire(runtime.Path(), name));
    // Each call counts one lock and records the display string the start-up named for its marker,
    // so tests can check both whether a marker was taken and which display it covers.
    programs.lock = [this, name](const std::string& display) {
      ++locks_taken;
      marker_displays.push_back(display);
      return InstanceLock::Acquire(runtime.Path(), name);
    };
    // Returning 0 makes a saver run end the program with exit code 0.
    programs.saver = [this](const SaverParts& run) {
      saver_runs.push_back(run.request);
      return 0;
    };
    // Exit code 7 when registry.Create() succeeds and 8 when it does not, so an expected 7 shows
    // the dialog ran and was given a working registry.
    programs.config = [this](RegistryFactory& registry, std::optional<double> scale) {
      ++config_runs;
      config_scales.push_back(scale);
      return registry.Create() ? 7 : 8;
    };
    programs.wayland_saver = [this](const SaverParts& run) {
      wayland_runs.push_back(run.request);
      return 0;
    };
    // Answers with the compositor field, which tests overwrite before Start; nullopt means no
    // compositor answered the probe.
    programs.wayland_probe = [this]() -> std::optional<CompositorShells> {
      ++wayland_probes;
      return compositor;
    };
  }

  // A rig may be started more than once; its counters, vectors and streams keep adding up across
  // calls.
  int Start(const Args& args) { return StartLinux(args, env, programs, out, err); }

  // Members are built in declaration order, so both folders exist before the constructor body
  // takes the held lock, and held is destroyed before the runtime folder it lives in.
  TempDir settings;
  TempDir runtime;
  std::optional<InstanceLock> held;
  LinuxEnvironment env;
  LinuxPrograms programs;
  std::vector<SaverRequest> saver_runs;
  std::vector<SaverRequest> wayland_runs;
  // The first field is the layer shell and the second xdg-shell, as the layer and xdg cases below
  // show; by default both are offered.
  std::optional<CompositorShells> compositor = CompositorShells{true, true};
  int wayland_probes = 0;
  int config_runs = 0;
  std::vector<std::optional<double>> config_scales;
  int locks_taken = 0;
  std::vector<std::string> marker_displays;
  std::ostringstream out;
  std::ostringstream err;
};

}  // namespace

// Every switch takes exactly one marker here; only the dialog cases reach the config callback, and
// only the saver and preview cases reach the saver callback.
TEST(LinuxStartup, EachSwitchRunsItsWindow) {
  struct Case {
    Args args;
    int code;
    int config_runs;
    std::optional<RunMode> saver_mode;
  };
  // Each case gives the arguments, the expected exit code, how many times the dialog runs and the
  // mode of the saver run, if any.
  const std::vector<Case> cases = {
      {{}, 7, 1, std::nullopt},
      {{"/c"}, 7, 1, std::nullopt},
      {{"-C:1234"}, 7, 1, std::nullopt},
      {{"/s"}, 0, 0, RunMode::kSaver},
      {{"/a"}, 0, 0, RunMode::kSaver},
      {{"/p", "1234"}, 0, 0, RunMode::kPreview},
      {{"/S", "--seed", "9", "--ticks", "40"}, 0, 0, RunMode::kSaver},
  };
  for (const Case& c : cases) {
    StartRig rig;
    EXPECT_EQ(rig.Start(c.args), c.code) << c.args.size();
    EXPECT_EQ(rig.config_runs, c.config_runs);
    EXPECT_EQ(rig.locks_taken, 1);
    ASSERT_EQ(rig.saver_runs.size(), c.saver_mode ? 1u : 0u);
    if (c.saver_mode) {
      const SaverRequest& launch = rig.saver_runs.front();
      EXPECT_EQ(launch.mode, *c.saver_mode);
      // No --root, --window-id or XSCREENSAVER_WINDOW, so the run carries no daemon window.
      EXPECT_FALSE(launch.daemon);
      EXPECT_EQ(launch.settings_dir, rig.settings.Path());
    }
    EXPECT_EQ(rig.err.str(), "");
  }
  StartRig rig;
  rig.Start({"/p", "1234"});
  // The number after /p becomes the preview's parent window.
  EXPECT_EQ(rig.saver_runs.at(0).preview_parent, 1234u);
  StartRig seeded;
  seeded.Start({"/s", "--seed", "4294967295", "--ticks", "40"});
  // 4294967295 is the largest 32-bit value and is accepted, while 4294967296 is refused further
  // down.
  EXPECT_EQ(seeded.saver_runs.at(0).seed, 4294967295u);
  EXPECT_EQ(seeded.saver_runs.at(0).ticks, 40);
  StartRig full;
  full.Start({"/s", "--scale", "1.5", "--monitors", "primary", "--backend", "x11"});
  EXPECT_EQ(full.saver_runs.at(0).scale, 1.5);
  EXPECT_EQ(full.saver_runs.at(0).monitors, MonitorChoice::kPrimary);
  // Stored settings are read unless --ignore-settings is given.
  EXPECT_FALSE(full.saver_runs.at(0).ignore_stored);
}

// The dialog takes --scale as the windows do; without it, the display's scale decides.
TEST(LinuxStartup, TheDialogGetsTheScaleGiven) {
  StartRig plain, scaled;
  plain.Start({"/c"});
  scaled.Start({"/c", "--scale", "1.25"});
  // Without --scale the dialog receives nullopt, leaving the scale to the display.
  EXPECT_EQ(plain.config_scales, (std::vector<std::optional<double>>{std::nullopt}));
  EXPECT_EQ(scaled.config_scales, (std::vector<std::optional<double>>{1.25}));
  EXPECT_EQ(scaled.err.str(), "");
}

// Each case sets WAYLAND_DISPLAY, DISPLAY and what the compositor probe answers, then expects the
// Wayland saver to run or not, an exit code and part of the error line.
TEST(LinuxStartup, TheFullScreenSaverRunsOnWaylandWhenTheCompositorOffersAShell) {
  const CompositorShells layer{true, false}, xdg{false, true}, none{false, false};
  struct Case {
    std::string name;
    Args args;
    std::string wayland_display, display;
    std::optional<CompositorShells> compositor;
    bool on_wayland;
    int code;
    std::string message;  // a part of the one line on standard error
  };
  const std::vector<Case> cases = {
      {"layer shell", {"/s", "--seed", "3"}, "wayland-1", ":0", layer, true, 0, ""},
      {"xdg-shell only", {"/s"}, "wayland-1", ":0", xdg, true, 0, ""},
      {"no X display needed", {"/s"}, "wayland-1", "", layer, true, 0, ""},
      {"a compositor without a shell", {"/s"}, "wayland-1", ":0", none, false, 0, ""},
      {"none answers", {"/s"}, "wayland-1", ":0", std::nullopt, false, 0, ""},
      {"no compositor", {"/s"}, "", ":0", layer, false, 0, ""},
      {"neither", {"/s"}, "", "", layer, false, 1, "no X display"},
      {"forced to X11", {"/s", "--backend", "x11"}, "wayland-1", ":0", layer, false, 0, ""},
      {"forced to Wayland", {"/s", "--backend", "wayland"}, "wayland-1", "", xdg, true, 0, ""},
      {"forced, no compositor",
       {"/s", "--backend", "wayland"},
       "",
       ":0",
       layer,
       false,
       1,
       "WAYLAND_DISPLAY is not set"},
      {"forced, none answers",
       {"/s", "--backend", "wayland"},
       "wayland-9",
       ":0",
       std::nullopt,
       false,
       1,
       "no Wayland compositor answers on 'wayland-9'"},
      {"forced, no shell",
       {"/s", "--backend", "wayland"},
       "wayland-1",
       ":0",
       none,
       false,
       1,
       "neither the layer shell nor xdg-shell"},
      {"forced preview",
       {"/p", "5", "--backend", "wayland"},
       "wayland-1",
       ":0",
       layer,
       false,
       1,
       "the preview and a daemon's window are X11"},
      {"the dialog stays X11", {"/c"}, "wayland-1", ":0", layer, false, 7, ""},
      {"the dialog without X", {"/c"}, "wayland-1", "", layer, false, 1, "through XWayland"},
      {"the preview stays X11", {"/p", "5"}, "wayland-1", ":0", layer, false, 0, ""},
      {"the daemon's window stays X11", {"--root"}, "wayland-1", ":0", layer, false, 0, ""},
  };
  for (const Case& c : cases) {
    StartRig rig;
    rig.env.wayland_display = c.wayland_display;
    rig.env.display = c.display;
    rig.compositor = c.compositor;
    // The error stream is added to the failure message so a wrong exit code shows why.
    EXPECT_EQ(rig.Start(c.args), c.code) << c.name << ": " << rig.err.str();
    EXPECT_EQ(rig.wayland_runs.size(), c.on_wayland ? 1u : 0u) << c.name;
    const std::string message = rig.err.str();
    if (c.message.empty()) {
      EXPECT_EQ(message, "") << c.name;
    } else {
      // A refusal is exactly one line containing the expected fragment and never falls back to the
      // X11 saver.
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.name;
      EXPECT_TRUE(rig.saver_runs.empty()) << c.name;
    }
    if (c.on_wayland) {
      EXPECT_TRUE(rig.saver_runs.empty()) << c.name;
      EXPECT_EQ(rig.wayland_runs[0].mode, RunMode::kSaver);
      EXPECT_EQ(rig.wayland_runs[0].settings_dir, rig.settings.Path());
      // The Wayland saver still takes the one-copy marker.
      EXPECT_EQ(rig.locks_taken, 1) << "one copy of the saver";
    }
  }
  // With the default probe answer offering both shells, seed and ticks reach the Wayland request
  // unchanged.
  StartRig seeded;
  seeded.env.wayland_display = "wayland-0";
  seeded.Start({"/s", "--seed", "77", "--ticks", "9"});
  ASSERT_EQ(seeded.wayland_runs.size(), 1u);
  EXPECT_EQ(seeded.wayland_runs[0].seed, 77u);
  EXPECT_EQ(seeded.wayland_runs[0].ticks, 9);
}

TEST(LinuxStartup, TheWallpaperIsTheLayerShellsOrTheX11RootAndTakesNoMarker) {
  // The marker is held by another copy, yet the wallpaper runs, because it never asks for one.
  StartRig on_wayland(/*other_copy_runs=*/true);
  on_wayland.env.wayland_display = "wayland-1";
  on_wayland.compositor = CompositorShells{true, false};
  EXPECT_EQ(on_wayland.Start({"--wallpaper", "--seed", "4"}), 0);
  ASSERT_EQ(on_wayland.wayland_runs.size(), 1u) << "a running saver does not stop it";
  EXPECT_TRUE(on_wayland.wayland_runs[0].wallpaper);
  EXPECT_EQ(on_wayland.locks_taken, 0);

  // No Wayland compositor, none that answers, or X11 asked for: the root window.
  struct X11Case {
    std::string wayland_display;
    std::optional<CompositorShells> compositor;
    Args args;
  };
  const std::vector<X11Case> x11_cases = {
      {"", CompositorShells{false, true}, {"--wallpaper"}},
      {"wayland-1", std::nullopt, {"--wallpaper"}},
      {"wayland-1", CompositorShells{false, true}, {"--wallpaper", "--backend", "x11"}},
      {"wayland-1", CompositorShells{true, true}, {"--wallpaper", "--backend", "x11"}},
  };
  for (const X11Case& c : x11_cases) {
    StartRig on_x11;
    on_x11.env.wayland_display = c.wayland_display;
    on_x11.compositor = c.compositor;
    EXPECT_EQ(on_x11.Start(c.args), 0) << on_x11.err.str();
    ASSERT_EQ(on_x11.saver_runs.size(), 1u) << c.wayland_display << " " << c.args.size();
    // DaemonWindow{true, 0} is the root-window form, with no window id.
    EXPECT_EQ(on_x11.saver_runs[0].daemon, (DaemonWindow{true, 0})) << "the root window";
    EXPECT_EQ(on_x11.locks_taken, 0);
  }

  // A Wayland compositor without the layer shell (GNOME, weston, cage) cannot show a wallpaper:
  // one line and exit code 1, whatever DISPLAY holds; XWayland's root window is never drawn in.
  for (const std::string display : {":0", ""}) {
    // Both an xdg-shell-only compositor and a default-built CompositorShells are refused, with or
    // without an X display.
    for (const CompositorShells shells : {CompositorShells{false, true}, CompositorShells{}}) {
      StartRig refused;
      refused.env.display = display;
      refused.env.wayland_display = "wayland-1";
      refused.compositor = shells;
      EXPECT_EQ(refused.Start({"--wallpaper"}), 1) << "DISPLAY=" << display;
      EXPECT_EQ(refused.err.str(),
                "cirrel: the Wayland compositor on 'wayland-1' offers no layer shell, which "
                "--wallpaper needs\n");
      EXPECT_TRUE(refused.saver_runs.empty()) << "drew in XWayland's root window";
      EXPECT_TRUE(refused.wayland_runs.empty());
    }
  }

  StartRig forced;
  forced.env.wayland_display = "wayland-1";
  forced.compositor = CompositorShells{false, true};
  // Forcing Wayland gives the same refusal when the layer shell is missing.
  EXPECT_EQ(forced.Start({"--wallpaper", "--backend", "wayland"}), 1);
  EXPECT_NE(forced.err.str().find("no layer shell, which --wallpaper needs"), std::string::npos)
      << forced.err.str();
  StartRig with_switch;
  // Exit code 2 marks a command-line mistake; here --wallpaper is combined with a switch.
  EXPECT_EQ(with_switch.Start({"/s", "--wallpaper"}), 2);
  EXPECT_NE(with_switch.err.str().find("--wallpaper goes with no switch"), std::string::npos);
}

// With the marker already held, every mode ends with code 0, runs nothing and prints nothing.
TEST(LinuxStartup, ASecondCopyEndsAtOnceWhateverItsMode) {
  for (const Args& args : std::vector<Args>{{}, {"/c"}, {"/s"}, {"/p", "77"}}) {
    StartRig rig(/*other_copy_runs=*/true);
    // Exit code 0 even without a display shows the marker is consulted before the start-up demands
    // a display.
    rig.env.display.clear();  // it needs no display to end
    EXPECT_EQ(rig.Start(args), 0);
    EXPECT_TRUE(rig.saver_runs.empty());
    EXPECT_EQ(rig.config_runs, 0);
    EXPECT_EQ(rig.err.str(), "");
  }
}

// The marker names the display the copy runs on: the X display, or the Wayland compositor's socket
// by its full path, so savers on two compositors of one user do not stop each other.
TEST(LinuxStartup, TheMarkerNamesTheDisplayTheCopyRunsOn) {
  struct Case {
    std::string wayland_display;
    Args args;
    std::string marker;
  };
  const Case cases[] = {
      {"", {"/s"}, ":99"},
      {"wayland-2", {"/s"}, "wayland:/run/user/5/wayland-2"},
      {"/tmp/sway/wayland-9", {"/s"}, "wayland:/tmp/sway/wayland-9"},
      {"wayland-2", {"/s", "--backend", "x11"}, ":99"},
      {"wayland-2", {"/c"}, ":99"},  // the dialog is an X11 window
  };
  for (const Case& c : cases) {
    StartRig rig;
    rig.env.wayland_display = c.wayland_display;
    rig.env.runtime_dir = "/run/user/5";
    rig.Start(c.args);
    EXPECT_EQ(rig.err.str(), "");
    // Exactly one marker is taken, and it names the expected display.
    EXPECT_EQ(rig.marker_displays, std::vector<std::string>{c.marker}) << c.wayland_display;
  }
}

// Running out of memory anywhere, here in a headless run far larger than the memory allowed, is
// one line and exit 1.
TEST(LinuxStartup, RunningOutOfMemoryIsOneLineAndExitOne) {
#if defined(__SANITIZE_ADDRESS__)
  // Skipped under the address sanitizer, whose own reservations would not fit in the address-space
  // limit.
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  // Runs in a child so the address-space limit does not stay on the test process.
  const auto report = RunInChild([] {
    // 512u << 20 is 512 MiB, used as both the soft and the hard limit on address space.
    const rlimit limit{512u << 20, 512u << 20};
    // If the limit cannot be set, the child ends with kChildCannotStart instead of running the
    // start-up.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kChildCannotStart);
    StartRig rig;
    // A 16384x16384 grid is 268,435,456 cells; the run must fail inside that limit and turn the
    // failure into one line.
    const int code = rig.Start({"--dump-grid", "--size", "16384x16384", "--ticks", "1"});
    return std::to_string(code) + " " + rig.err.str();
  });
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, "1 cirrel: out of memory\n");
}

TEST(LinuxStartup, APreviewHandleThatIsNoIntegerEndsWithTheConversionError) {
  const std::string lead = "cirrel: /p takes an X window id in decimal: ";
  // A missing handle reads as the empty string, and a newline inside the value is shown escaped as
  // \n.
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"/p", "abc"}, lead + "'abc' is not a valid integer value\n"},
      {{"/p"}, lead + "'' is not a valid integer value\n"},
      {{"/P", "12x"}, lead + "'12x' is not a valid integer value\n"},
      {{"/p", "1\n2"}, lead + "'1\\n2' is not a valid integer value\n"},
  };
  // The same errors appear whether or not another copy holds the marker, so the handle is checked
  // before the marker ends a second copy.
  for (const bool other_copy_runs : {false, true}) {
    for (const auto& [args, message] : cases) {
      StartRig rig(other_copy_runs);
      EXPECT_EQ(rig.Start(args), 1);
      EXPECT_EQ(rig.err.str(), message);
      EXPECT_TRUE(rig.saver_runs.empty());
    }
  }
}

TEST(LinuxStartup, WithoutADisplayItSaysWhatToDo) {
  // Each of these needs an X display; without one the single line suggests an X session and
  // --record.
  for (const Args& args : std::vector<Args>{{"/s"}, {"/c"}, {"--root"}}) {
    StartRig rig;
    rig.env.display.clear();
    EXPECT_EQ(rig.Start(args), 1);
    const std::string message = rig.err.str();
    EXPECT_NE(message.find("run it in an X session"), std::string::npos);
    EXPECT_NE(message.find("--record"), std::string::npos);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
    EXPECT_TRUE(rig.saver_runs.empty());
    EXPECT_EQ(rig.config_runs, 0);
  }
  StartRig headless;
  headless.env.display.clear();
  // --dump-grid needs no display and writes a text that starts with "grid " to standard output.
  EXPECT_EQ(headless.Start({"--dump-grid", "--size", "40x30", "--ticks", "3", "--seed", "5"}), 0);
  EXPECT_EQ(headless.out.str().rfind("grid ", 0), 0u);
}

TEST(LinuxStartup, DaemonWindowsComeFromOptionsOrTheEnvironment) {
  struct Case {
    Args args;
    std::string env;
    DaemonWindow window;
  };
  // Single and double dashes are alike; ids may be decimal or hex with 0x or 0X;
  // XSCREENSAVER_WINDOW supplies the window when no option names one, and it wins over --root.
  const std::vector<Case> cases = {
      {{"--root"}, "", {true, 0}},
      {{"-root"}, "", {true, 0}},
      {{"--window-id", "4194311"}, "", {false, 4194311}},
      {{"-window-id", "0x400007"}, "", {false, 0x400007}},
      {{"--window-id", "0X1f"}, "0x22", {false, 0x1f}},  // the option wins
      {{}, "0x400007", {false, 0x400007}},
      {{"--root"}, "123", {false, 123}},  // the daemon's own window over its root
      {{"--seed", "3"}, "123", {false, 123}},
  };
  for (const Case& c : cases) {
    StartRig rig;
    rig.env.xscreensaver_window = c.env;
    EXPECT_EQ(rig.Start(c.args), 0) << rig.err.str();
    ASSERT_EQ(rig.saver_runs.size(), 1u);
    EXPECT_EQ(rig.saver_runs[0].daemon, c.window);
    EXPECT_EQ(rig.saver_runs[0].mode, RunMode::kSaver);
    EXPECT_EQ(rig.locks_taken, 0);  // a daemon runs a copy per screen
  }
  // A switch keeps its meaning when the environment names a window.
  StartRig rig;
  rig.env.xscreensaver_window = "0x10";
  rig.Start({"/c"});
  EXPECT_EQ(rig.config_runs, 1);
  EXPECT_TRUE(rig.saver_runs.empty());
}

TEST(LinuxStartup, WrongOptionsAreReportedOnOneLine) {
  // Every case exits with 2, and its line starts with "cirrel: " and the expected text; 0 and
  // 0x1ffffffff, which does not fit in 32 bits, are both refused as window ids.
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"--window-id", "abc"}, "--window-id takes a window id"},
      {{"--window-id", "0x"}, "--window-id takes a window id"},
      {{"--window-id", "0"}, "--window-id takes a window id"},
      {{"--window-id", "0x1ffffffff"}, "--window-id takes a window id"},
      {{"--window-id"}, "--window-id needs a value"},
      {{"--ticks", "-3"}, "--ticks takes a whole number"},
      {{"--seed", "4294967296"}, "--seed takes a 32-bit number"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"/s", "--root"}, "--root and --window-id go with no switch"},
      {{"/s", "--size", "640x480"}, "--size works only with --record or --dump-grid"},
      {{"/p", "5", "--monitors", "span"}, "--monitors works only with /s"},
      {{"/c", "--tracers", "2"}, "--tracers works only with /s, /p, --root, --window-id,"},
      {{"--tracers", "2"}, "--tracers works only with"},
      {{"/s", "--scale", "1,5"}, "--scale takes a decimal"},
      {{"/s", "--monitors", "both"}, "--monitors takes all, primary or span"},
      {{"/s", "--backend", "gtk"}, "--backend takes x11 or wayland"},
      {{"/s", "--interval", "-5"}, "--interval takes milliseconds"},
      {{"--dump-grid", "--root"}, "--record and --dump-grid need no display"},
  };
  for (const auto& [args, message] : cases) {
    StartRig rig;
    EXPECT_EQ(rig.Start(args), 2) << message;
    EXPECT_EQ(rig.err.str().rfind("cirrel: " + message, 0), 0u) << rig.err.str();
    EXPECT_TRUE(rig.saver_runs.empty());
  }
  // XSCREENSAVER_WINDOW is checked like --window-id: a value that is no window id is a
  // command-line error.
  StartRig env;
  env.env.xscreensaver_window = "window";
  EXPECT_EQ(env.Start({}), 2);
  EXPECT_EQ(env.err.str().rfind("cirrel: XSCREENSAVER_WINDOW takes a window id", 0), 0u);
}

// What a new user's first command lines do: the exit code, and on standard error exactly one
// line or nothing. Slips for help inform, daemon hack options run, and refusals say what is wrong.
TEST(LinuxStartup, CommandLinesEndWithTheirCodeAndOneLine) {
  TempDir files;
  const std::string gif = files.Path() + "/rain.gif";
  const std::string nowhere = files.Path() + "/missing/rain.gif";
  files.Write("plain", "a file, not a folder");
  const std::string plain = files.Path() + "/plain";
  struct Case {
    Args args;
    int code;
    std::string err;  // the one line, without its end; empty: nothing
    std::string out;  // what standard output starts with
    int saver_runs;
  };
  // Each case lists the arguments, the exit code, the whole error line or nothing, how standard
  // output starts, and how many saver runs it makes.
  const std::vector<Case> cases = {
      {{"-h"}, 0, "", "Usage: cirrel ", 0},
      {{"-help"}, 0, "", "Usage: cirrel ", 0},
      {{"-?"}, 0, "", "Usage: cirrel ", 0},
      {{"/?"}, 0, "", "Usage: cirrel ", 0},
      {{"-version"}, 0, "", "cirrel 2.0.0", 0},
      {{"/p"},
       1,
       "cirrel: /p takes an X window id in decimal: '' is not a valid integer value",
       "",
       0},
      {{"--root", "-delay", "20000", "-fps", "-install", "-visual", "default"}, 0, "", "", 1},
      {{"-root", "-geometry", "800x600"},
       2,
       "cirrel: unknown option '-geometry' (see cirrel --help)",
       "",
       0},
      {{"--frob\nnicate"},
       2,
       "cirrel: unknown option '--frob\\nnicate' (see cirrel --help)",
       "",
       0},
      {{"/s", "--size", "640x480"},
       2,
       "cirrel: --size works only with --record or --dump-grid",
       "",
       0},
      {{"--record", nowhere, "--ticks", "1"},
       2,
       "cirrel: cannot write " + ShownPath(nowhere) + ": the folder " +
           ShownPath(files.Path() + "/missing") + " does not exist",
       "",
       0},
      {{"--record", plain + "/rain.gif"},
       2,
       "cirrel: cannot write " + ShownPath(plain + "/rain.gif") + ": " + ShownPath(plain) +
           " is not a folder",
       "",
       0},
      {{"help"}, 2, "cirrel: unknown switch or option 'help': did you mean --help?", "", 0},
      {{"foo"},
       2,
       "cirrel: unknown switch or option 'foo': a switch is /s, /c or /p WINDOW-ID (see cirrel "
       "--help)",
       "",
       0},
      {{"-record", gif},
       2,
       "cirrel: unknown switch or option '-record': did you mean --record?",
       "",
       0},
      {{"--tracers=3"},
       2,
       "cirrel: --tracers takes its value after a space (--tracers N), not after '='",
       "",
       0},
      {{"--record", gif, "--size", "16x16", "--ticks", "2"},
       0,
       "cirrel: recorded 2 ticks to " + ShownPath(gif),
       "",
       0},
      {{"--record", gif, "--size", "16x16", "--interval", "2000"},
       0,
       "cirrel: recorded 5 ticks to " + ShownPath(gif) +
           ", 10 s at 2000 ms a tick (--ticks N records N ticks)",
       "",
       0},
  };
  // Every case runs with and without an X display; cases that start a saver are skipped without
  // one, since they need it.
  for (const bool display : {true, false}) {
    for (const Case& c : cases) {
      StartRig rig;
      if (!display) rig.env.display.clear();
      if (!display && c.saver_runs > 0) continue;
      EXPECT_EQ(rig.Start(c.args), c.code) << c.args[0] << ": " << rig.err.str();
      EXPECT_EQ(rig.err.str(), c.err.empty() ? "" : c.err + "\n");
      EXPECT_EQ(rig.out.str().rfind(c.out, 0), 0u) << c.args[0] << ": " << rig.out.str();
      EXPECT_EQ(static_cast<int>(rig.saver_runs.size()), c.saver_runs) << c.args[0];
    }
  }
  StartRig daemon;
  ASSERT_EQ(daemon.Start({"--root", "-delay", "20000"}), 0);
  // -delay is in microseconds and becomes milliseconds: 20000 gives 20.
  EXPECT_EQ(daemon.saver_runs.at(0).interval, 20);
  EXPECT_EQ(daemon.saver_runs.at(0).daemon, (DaemonWindow{true, 0}));
  StartRig from_environment;
  from_environment.env.xscreensaver_window = "0x40";
  ASSERT_EQ(from_environment.Start({"-delay", "45600", "-fps"}), 0);
  // 45600 µs is 45.6 ms, and it arrives rounded to 46.
  EXPECT_EQ(from_environment.saver_runs.at(0).interval, 46);
  EXPECT_EQ(from_environment.saver_runs.at(0).daemon, (DaemonWindow{false, 0x40}));
}

// --on-idle asks for an idle source for its time; with none on this desktop it says where it
// looked and ends with exit code 1, before any saver or marker.
TEST(LinuxStartup, OnIdleWithNothingToWatchSaysWhereItLooked) {
  StartRig rig;
  std::vector<std::chrono::seconds> asked;
  // The idle-source callback records the idle time it was asked for and returns null, meaning no
  // idle source was found.
  rig.programs.idle_source = [&](std::chrono::seconds idle_time) {
    asked.push_back(idle_time);
    return std::unique_ptr<IdleSource>();
  };
  EXPECT_EQ(rig.Start({"--on-idle", "75", "--monitors", "primary"}), 1);
  EXPECT_EQ(asked, (std::vector<std::chrono::seconds>{std::chrono::seconds(75)}));
  EXPECT_EQ(rig.err.str(),
            "cirrel: --on-idle finds no idle time to watch: no Wayland compositor with an idle "
            "notification (WAYLAND_DISPLAY), no GNOME idle monitor on the session bus and no X "
            "display (DISPLAY)\n");
  EXPECT_TRUE(rig.saver_runs.empty());
  EXPECT_EQ(rig.locks_taken, 0);
  // --on-idle 0 is a command-line error, refused before the idle source is asked, so the count
  // stays at one.
  EXPECT_EQ(rig.Start({"--on-idle", "0"}), 2);
  EXPECT_EQ(asked.size(), 1u);
}

TEST(LinuxStartup, HelpAndVersionAreTexts) {
  StartRig help;
  // --help and --version print their text and end with 0 whatever else is on the line.
  EXPECT_EQ(help.Start({"/s", "--help"}), 0);
  EXPECT_EQ(help.out.str(), UsageText());
  StartRig version;
  EXPECT_EQ(version.Start({"--record", "x.gif", "--version"}), 0);
  EXPECT_EQ(version.out.str(), VersionText());
  EXPECT_TRUE(help.saver_runs.empty());
  EXPECT_TRUE(version.saver_runs.empty());
}

TEST(LinuxStartup, SettingOptionsReachTheSaverForThisRunOnly) {
  for (const Args& args : std::vector<Args>{{"/s", "--tracers", "2", "--no-mirror"},
                                            {"--tracers", "2", "--root", "--no-mirror"}}) {
    StartRig rig;
    EXPECT_EQ(rig.Start(args), 0) << rig.err.str();
    ASSERT_EQ(rig.saver_runs.size(), 1u);
    // The overrides keep the order of the options: Tracers first, as 2, then FontMirror, which
    // --no-mirror sets to 0.
    const auto& overrides = rig.saver_runs[0].overrides;
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides[0].name, "Tracers");
    EXPECT_EQ(overrides[0].value, DwordValue(2));
    EXPECT_EQ(overrides[1].name, "FontMirror");
    EXPECT_EQ(overrides[1].value, DwordValue(0));
  }
  StartRig daemon;
  // --ignore-settings, --interval and --scale all reach a daemon run.
  EXPECT_EQ(daemon.Start({"--root", "--ignore-settings", "--interval", "20", "--scale", "2"}), 0)
      << daemon.err.str();
  ASSERT_EQ(daemon.saver_runs.size(), 1u);
  EXPECT_TRUE(daemon.saver_runs[0].ignore_stored);
  EXPECT_EQ(daemon.saver_runs[0].interval, 20);
  EXPECT_EQ(daemon.saver_runs[0].scale, 2.0);
  StartRig wrong;
  // A missing value names the option and explains what it takes, including its range.
  EXPECT_EQ(wrong.Start({"/s", "--tracers"}), 2);
  EXPECT_EQ(wrong.err.str(),
            "cirrel: --tracers needs a value: --tracers N, how often tracers start, 0 to 5\n");
}

// --store writes settings.reg and says what it stored where, in one line; it runs no window and
// takes no marker. Refused or failing, it leaves settings.reg as it was.
TEST(LinuxStartup, StoreWritesTheSettingsAndSaysWhere) {
  struct Case {
    std::optional<std::string> stored;
    Args args;
    int code;
    std::string err;  // after "cirrel: ", without its end
  };
  // whole is a full settings text with one changed value; three holds only FirstUse and Tracers,
  // so the store has settings to fill in.
  const std::string whole = SettingsText(StoredValues({{"Density", "dword:00000002"}}));
  const std::string three =
      SettingsText({"\"FirstUse\"=dword:00000000", "\"Tracers\"=dword:00000002"});
  const std::vector<Case> cases = {
      {std::nullopt,
       {"--store", "--glyphs", "katakana", "--tracers", "2"},
       0,
       "stored GlyphSet, Tracers in <file>; every other setting is the first-use one"},
      {whole, {"--store", "--no-mirror"}, 0, "stored FontMirror in <file>"},
      {three,
       {"--store", "--erasers", "1"},
       0,
       "stored Erasers in <file>; the settings it lacked are the first-use ones"},
      {whole, {"--store"}, 2, "--store needs setting options to store, such as --glyphs katakana"},
      {whole,
       {"--store", "/s", "--shocks", "1"},
       2,
       "--store takes setting options alone, not '/s'"},
  };
  for (const Case& c : cases) {
    StartRig rig;
    // A case without stored text starts with no settings.reg at all.
    if (c.stored) rig.settings.Write("settings.reg", *c.stored);
    const std::string file = ShownPath(rig.settings.Path() + "/settings.reg");
    std::string err = "cirrel: " + c.err + "\n";
    if (const auto at = err.find("<file>"); at != std::string::npos) err.replace(at, 6, file);
    EXPECT_EQ(rig.Start(c.args), c.code) << rig.err.str();
    EXPECT_EQ(rig.err.str(), err);
    EXPECT_EQ(rig.out.str(), "");
    EXPECT_TRUE(rig.saver_runs.empty() && rig.wayland_runs.empty());
    EXPECT_EQ(rig.config_runs, 0);
    EXPECT_EQ(rig.locks_taken, 0);
    if (c.code != 0) {
      // A refused store leaves the file as it was; when there was none, an absent file reads as
      // the empty string.
      EXPECT_EQ(rig.settings.Exists("settings.reg") ? rig.settings.Read("settings.reg") : "",
                c.stored.value_or(""));
    }
  }
  StartRig unreadable;
  // A folder named settings.reg cannot be read as the settings, which is a run failure with exit
  // code 1, not a command-line one.
  ASSERT_EQ(::mkdir((unreadable.settings.Path() + "/settings.reg").c_str(), 0700), 0);
  EXPECT_EQ(unreadable.Start({"--store", "--tracers", "1"}), 1);
  EXPECT_EQ(unreadable.err.str().rfind("cirrel: Cannot open the settings: cannot read ", 0), 0u)
      << unreadable.err.str();
}

TEST(LinuxStartup, AnErrorThatEscapesAWindowEndsTheProgramWithOneLine) {
  StartRig rig;
  // Both callbacks throw: the saver a standard exception and the dialog a RegistryError.
  rig.programs.saver = [](const SaverParts&) -> int {
    throw std::runtime_error("the preview host window 5 does not exist");
  };
  rig.programs.config = [](RegistryFactory&, std::optional<double>) -> int {
    throw RegistryError("cannot write the settings");
  };
  // One rig is started twice, so its error stream holds both lines, one for each start, each
  // ending with exit code 1.
  EXPECT_EQ(rig.Start({"/p", "5"}), 1);
  EXPECT_EQ(rig.Start({"/c"}), 1);
  EXPECT_EQ(rig.err.str(),
            "cirrel: the preview host window 5 does not exist\n"
            "cirrel: cannot write the settings\n");
}

}  // namespace cirrel::test
