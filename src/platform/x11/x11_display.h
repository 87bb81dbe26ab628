#pragma once

// The connection to the X server, and what the server reports about failed requests. X reports
// errors long after the request, so they are kept here and the window asks about its own windows
// (a daemon's or a preview host's window can go away at any moment).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct _XDisplay;

namespace cirrel {

using XWindowId = unsigned long;

class X11Unavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct X11Error {
  XWindowId resource = 0;
  int code = 0;
  int request = 0;
  std::string text;
};

// A window's place and drawing format.
struct X11WindowInfo {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  void* visual = nullptr;  // Visual*
  XWindowId colormap = 0;
  bool viewable = false;
};

class X11Display {
 public:
  // Opens the display that DISPLAY names; raises X11Unavailable with a one-line message.
  explicit X11Display(const std::string& name = "");
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  ~X11Display();

  _XDisplay* get() const { return display_.get(); }
  int Fd() const;
  XWindowId Root() const;

  // The window's attributes, or nothing when no window has that id.
  std::optional<X11WindowInfo> QueryWindow(XWindowId window);
  // The errors that arrived since the last call, oldest first.
  std::vector<X11Error> TakeErrors();
  // Whether the server's power management has the monitors off (standby, suspend or off); false
  // on a server without it. A round trip.
  bool MonitorsAsleep();

 private:
  struct Closer {
    void operator()(_XDisplay* display) const;
  };
  std::unique_ptr<_XDisplay, Closer> display_;
  std::optional<bool> has_power_management_;  // asked once
};

// The Xft.dpi of the X resource database a connection carries, rounded, or nothing: the desktop's
// pixels per inch, which the display scale is taken from.
std::optional<int> ResourceDpi(_XDisplay* display);

// The scale an X11 window is drawn at: the one given (--scale), else the display's Xft.dpi / 96,
// else 1. One X screen has one dpi.
double DisplayScale(_XDisplay* display, std::optional<double> given);

}  // namespace cirrel
