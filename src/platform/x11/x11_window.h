#pragma once

// The saver's window on X11 and what it makes of the events about it; the display's loop
// (X11SaverDisplay) waits for them and hands each to the window it is about.
//  - Saver: a borderless, override-redirect black window over the primary monitor, raised again
//    when another program's window covers it, at most every 30 ms and for a second at most
//    against foreign windows that keep coming back on top, one or several taking turns (a screen
//    locker wins, with a window per monitor or one over all). It takes the focus
//    when shown but holds no grab: key presses (a modifier alone included), buttons and motion
//    reach the form as the X input extension's raw events on the root window, so that input
//    counts wherever it goes and a locker can take the keyboard and the pointer; the pointer is
//    invisible over it while the cursor display count is negative.
//  - Preview: a child window of a foreign host window, at the host's (0, 0); it takes no input.
//  - Daemon: the foreign window itself (a screen-saver daemon's, or the root), at its own size;
//    no input, no grabs, its cursor untouched.
// WM_DELETE_WINDOW and the destruction of the window (or of the preview host) reach the form as
// its close and destroy messages. _NET_WM_PING is answered, so other programs can tell when every
// event sent before the ping has been handled. Whatever the kind, what the server loses of the
// window (an area that another window uncovers, strips scrolled out from under one) is painted
// again from the canvas's frame in the same pass. A change of the window's size (a daemon's window,
// the root, a preview's host) and, for the saver, a change of the monitors are kept for the run to
// act on. What nobody can see costs nothing: while the window is unmapped or not viewable (a
// daemon's window or a preview's host unmapped) or fully covered, nothing is sent: the rain goes on
// in the canvas's frame for a second, then waits until seen (X11SaverDisplay); once seen again,
// what changed is painted from the frame. (Under a compositing manager the server may report a
// covered window as uncovered; it then goes on drawing.)

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_canvas.h"
#include "platform/palette_device.h"
#include "platform/posix/steady_timer.h"
#include "platform/window.h"
#include "platform/x11/x11_canvas.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_monitors.h"
#include "saver/saver_events.h"

namespace cirrel {

enum class X11WindowKind { kSaver, kPreview, kDaemon };

struct X11HostSetup {
  X11WindowKind kind = X11WindowKind::kSaver;
  // The preview host, or the daemon's window (the root window when 0).
  XWindowId foreign = 0;
  std::string title;
};

// Where a window of the full-screen saver goes and how its rain is drawn.
struct X11SaverPlace {
  // Its part of the screen, in screen coordinates: its monitor, or the span of them all; by
  // default the primary monitor.
  std::optional<MonitorInfo> area;
  // The display scale the rain is drawn at (X11WindowHost::Scale); for every kind of window.
  double scale = 1.0;
  // Another saver window of the same run takes the keyboard and the pointer; this one only
  // covers its monitor and hides the pointer over it.
  bool companion = false;
};

class X11WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class X11WindowHost : public SaverWindowHost {
 public:
  X11WindowHost(X11Display& display, X11HostSetup setup, X11SaverPlace place = {});
  X11WindowHost(const X11WindowHost&) = delete;
  X11WindowHost& operator=(const X11WindowHost&) = delete;
  ~X11WindowHost() override;

  // The first call makes the native window; it raises X11WindowError when the foreign window
  // (preview host or daemon's window) does not exist.
  PaintCanvas& Canvas() override;
  std::unique_ptr<CanvasBitmap> NewBitmap() override;
  ScreenSize Screen() const override;
  double Scale() const override { return place_.scale; }
  void SetBounds(int left, int top, int width, int height) override;
  int Height() const override;
  int ShowCursor(bool show) override;
  void SetCapture(bool capture) override;
  void Terminate() override { quit_ = true; }
  AnimationTimer& Timer() override { return timer_; }
  PaletteDevice& Palette() override { return palette_; }

  // The foreign window's size (the preview host's), or nothing when it does not exist.
  std::optional<ScreenSize> ForeignSize();
  // Maps the window and waits until the server has; the saver then takes the keyboard.
  void Show();
  // Whether an event about `window` is this window's: its own, or the one it watches.
  bool Owns(XWindowId window) const {
    return window != 0 && (window == window_ || window == watched_);
  }
  // Hands an event (an XEvent) to `events`: one of Owns's windows, or one about no window of the
  // run (raw input, a change of the monitors), which only the run's first window reads.
  void Handle(void* event, SaverEvents& events);
  // Paints again from the frame what the server lost since the last call.
  void RepaintExposed();
  // Acts on the errors the server reported: the loss of the window as its destruction.
  void CheckErrors(SaverEvents& events);
  // Whether Terminate was called: the run's loop ends.
  bool Terminated() const { return quit_; }
  // The timer as the loop reads it.
  SteadyTimer& Clock() { return timer_; }
  // A saver window that the server reports covered, to raise again; forgotten once read.
  bool TakeCovered() { return std::exchange(covered_, false); }
  bool Covered() const { return covered_; }
  // Sends the drawing that the window's canvas holds back (nothing before the window exists).
  void SendDrawing();
  // The size the watched window (a daemon's window, the root, a preview's host) has taken since
  // the last call, when it differs from the window's.
  std::optional<ScreenSize> TakeResize();
  // Whether the monitors or the screen's size changed since the last call (the saver's first
  // window watches them once shown).
  bool TakeScreenChange();
  // A daemon's window has taken this size: it is the screen of the next rain drawn in it.
  void Follow(ScreenSize size);
  // The window's part of the screen, for the full-screen saver.
  const MonitorInfo& Area() const { return screen_; }

  XWindowId Window() const { return window_; }
  int CursorCount() const { return cursor_count_; }
  const HandlePaletteDevice& PaletteState() const { return palette_; }
  // Whether anybody may see the window: it is viewable and not fully covered.
  bool Seen() const { return viewable_ && !fully_covered_; }

 private:
  struct Native;
  bool TakesInput() const { return setup_.kind == X11WindowKind::kSaver; }
  // The run's first window reads the input for every window of the run.
  bool ReadsInput() const { return TakesInput() && !place_.companion; }
  bool OwnsWindow() const { return setup_.kind != X11WindowKind::kDaemon; }
  // Raises X11WindowError, naming the window as `what`, when the watched window is gone.
  X11WindowInfo ForeignWindow(const std::string& what);
  void AttachToForeignWindow();
  void CreateOwnWindow();
  void DescribeWindow();  // names, class, protocols and state for other programs
  void ApplyCursor();
  void ReadRawInput();
  void DispatchRawInput(void* event, SaverEvents& events);
  void Configured(void* event);
  // Notes an area the server lost when it had handled request `serial`; the canvas paints it
  // again, with what the rain scrolled it on to before the report was read.
  void Exposed(const Rect& area, unsigned long serial);
  // The window or the one it lives in was mapped or unmapped: asks whether it is viewable now.
  void Remapped();
  void ShowSeen();  // tells the canvas
  void Gone(SaverEvents& events);

  X11Display& display_;
  X11HostSetup setup_;
  X11SaverPlace place_;
  MonitorInfo screen_{};
  MemoryBackend memory_;
  SteadyTimer timer_;
  HandlePaletteDevice palette_;
  std::unique_ptr<Native> native_;
  std::unique_ptr<X11WindowCanvas> canvas_;
  XWindowId window_ = 0;   // what the rain draws on
  XWindowId watched_ = 0;  // the preview host or the daemon's window
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int cursor_count_ = 0;
  bool quit_ = false;
  bool gone_ = false;
  bool covered_ = false;  // a saver window something covers, to raise
  int errors_shown_ = 0;
  std::optional<ScreenSize> resized_;
  bool screen_changed_ = false;
  bool viewable_ = true;
  bool fully_covered_ = false;
};

}  // namespace cirrel
