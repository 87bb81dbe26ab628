#pragma once

// Shared pieces of the X11 tests: a private Xvfb per test, child processes, an X client that
// looks at windows, pixels and the pointer, and the memory canvas's frame to compare with.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/colour.h"
#include "saver/run_mode.h"
#include "test_support.h"

namespace cirrel {

// A rectangle in test messages.
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

}  // namespace cirrel

namespace cirrel::test {

using namespace std::chrono_literals;

// Waits until `done` holds, looking every 20 ms; false when `limit` passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
// Whether `holds` holds at every look, every 20 ms, for `span`.
bool KeepsHolding(const std::function<bool()>& holds, std::chrono::milliseconds span);

// Whether the process sits in its loop's poll (on the display and the signal pipe) with no time
// limit: it waits for events only, with no tick to come. False when its state cannot be read.
bool WaitsForEventsOnly(pid_t pid);
// Whether the process sits in its loop's poll with a time limit: it waits for a tick (or another
// timer).
bool WaitsWithTimeLimit(pid_t pid);

class Process {
 public:
  // Starts the program with the given environment changes (an empty value removes a variable).
  Process(const std::vector<std::string>& argv,
          const std::vector<std::pair<std::string, std::string>>& env);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();  // kills what still runs

  pid_t Pid() const { return pid_; }
  bool Running();
  // The exit code (128 + n for a signal), or nothing when it still runs after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit = 10s);
  void Signal(int signal);
  std::string Out() const;
  std::string Err() const;

 private:
  TempDir output_;
  pid_t pid_ = -1;
  std::optional<int> code_;
};

// A virtual X server on a display of its own.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1024x768x24");
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb();
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// A client of the test's display.
class XClient {
 public:
  explicit XClient(const std::string& display);
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  ~XClient();
  Display* get() const { return display_; }
  Window Root() const { return DefaultRootWindow(display_); }

  // A viewable window of the saver's class among the children of `parent`.
  std::optional<Window> SaverWindow(Window parent);
  std::optional<Window> WaitForSaverWindow(Window parent, std::chrono::milliseconds limit = 10s);
  std::vector<Window> Children(Window parent);
  // Place relative to the parent, size.
  Geometry GeometryOf(Window window);
  bool OverrideRedirect(Window window);
  // The instance name of the window's class ("" when it has none), and whether it is viewable.
  std::string ClassName(Window window);
  bool Viewable(Window window);
  bool Exists(Window window);
  // The window's pixels, row by row.
  std::vector<ColourRef> Pixels(Window window, int x, int y, int width, int height);
  // A mapped top-level window of the given size and place, black.
  Window CreateWindow(int width, int height, int x = 0, int y = 0);
  // Gives the window a new size and waits until the server has.
  void Resize(Window window, int width, int height);
  void Destroy(Window window);
  void Unmap(Window window);
  void Map(Window window);
  // Sends WM_DELETE_WINDOW.
  void AskToClose(Window window);
  // _NET_WM_PING: true once the window's owner answered, so it has handled every event that
  // reached it before; false when `limit` passed. With a `mask`, the ping goes to the clients
  // that select it on the window instead (one that draws in another's window).
  bool Ping(Window window, std::chrono::milliseconds limit = 10s, long mask = NoEventMask);
  // True when the pointer's current image is fully transparent.
  bool PointerInvisible();

 private:
  Display* display_;
};

// The saver program, with a settings folder and a private runtime folder.
struct SaverEnv {
  explicit SaverEnv(const std::string& display) : display(display) {}
  std::vector<std::pair<std::string, std::string>> Vars() const;
  std::string display;
  TempDir settings;
  TempDir runtime;
};

std::string CirrelPath();

// Runs a tool (xdotool, xrandr) on the display and returns its exit code.
int RunTool(const std::string& display, const std::vector<std::string>& argv);
// Makes a 2560x720 screen two 1280x720 monitors side by side, the left one the primary; the first
// takes the screen's output, so RandR lists no third. False when xrandr failed.
bool SplitIntoTwoMonitors(const std::string& display);

// The memory canvas's frame after `ticks` ticks with the settings in `settings_dir`: the saver on
// a screen of `screen`, or the preview placed on a host of `window` size.
struct FrameSpec {
  RunMode mode = RunMode::kSaver;
  int screen_width = 1024, screen_height = 768;
  int window_width = 1024, window_height = 768;
  std::uint32_t seed = 1;
  std::int64_t ticks = 0;
  double scale = 1.0;
};
std::vector<ColourRef> MemoryFrame(const std::string& settings_dir, const FrameSpec& spec);
// The saver's frame on a screen (or a full-screen surface) of the given size.
FrameSpec FullScreenFrame(int width, int height, std::uint32_t seed, std::int64_t ticks);
// The rains of a run over monitors of the given sizes, the primary's first, as the memory canvas
// draws them with the settings in `settings_dir`.
std::vector<std::vector<ColourRef>> GroupFrames(const std::string& settings_dir,
                                                const std::vector<ScreenSize>& screens,
                                                std::uint32_t seed, int ticks);

// How two frames differ: the count of differing pixels and the first of them.
struct FrameDiff {
  std::size_t differing = 0;
  int first_x = -1, first_y = -1;
  ColourRef expected = 0, actual = 0;
};
FrameDiff Compare(const std::vector<ColourRef>& expected, const std::vector<ColourRef>& actual,
                  int width);
std::string Describe(const FrameDiff& diff);
// Polls the window's area until it shows `expected` (30 s at most); the diff of the last look.
FrameDiff WaitForArea(XClient& client, Window window, const Geometry& area,
                      const std::vector<ColourRef>& expected);
std::size_t CountNonBlack(const std::vector<ColourRef>& frame);

// How many savers an idle watcher (cirrel --on-idle) has started, by its own lines.
int SaversStarted(const Process& watcher);

}  // namespace cirrel::test
