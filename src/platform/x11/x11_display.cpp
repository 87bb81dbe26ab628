/*
 * Opens and closes the X connection and keeps the errors the server reports about failed requests.
 * Xlib calls one process-wide error handler, installed once, which files each error under its
 * connection in a shared map; TakeErrors empties a connection's list, QueryWindow drops the errors
 * about the window it asked for, and the closer erases the list before closing. A lost connection
 * ends the process at once. The rest asks the server whether DPMS has the monitors off and reads
 * Xft.dpi from the resource database to choose the display scale.
 */
#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/dpms.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

#include "platform/display_scale.h"
#include "platform/text/shown_text.h"

namespace cirrel {

namespace {

// Xlib calls one process-wide function with each error; it files them under their connection.
std::map<Display*, std::vector<X11Error>>& PendingErrors() {
  static std::map<Display*, std::vector<X11Error>> pending;
  return pending;
}

// Returning 0 lets Xlib carry on; the list stops at 1000 errors, so a connection whose errors
// nobody takes cannot grow it without bound.
int KeepError(Display* display, XErrorEvent* event) {
  X11Error error;
  error.resource = event->resourceid;
  error.code = event->error_code;
  error.request = event->request_code;
  char text[256] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  error.text = text;
  auto& list = PendingErrors()[display];
  if (list.size() < 1000) list.push_back(std::move(error));
  return 0;
}

// std::_Exit ends the process without running destructors or atexit handlers, so nothing
// afterwards touches the dead connection.
int LostConnection(Display*) {
  std::cerr << "cirrel: lost the connection to the X display\n";
  std::_Exit(1);
}

void InstallHandlers() {
  // call_once keeps the handlers from being installed again however many displays are opened.
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(KeepError);
    XSetIOErrorHandler(LostConnection);
  });
}

}  // namespace

void X11Display::Closer::operator()(_XDisplay* display) const {
  // The list goes before the connection closes, so a later connection that gets the same address
  // starts with no errors.
  PendingErrors().erase(display);
  XCloseDisplay(display);
}

X11Display::X11Display(const std::string& name) {
  InstallHandlers();
  // An empty name passes null, which makes Xlib use DISPLAY.
  display_.reset(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
  if (!display_) {
    const char* shown = name.empty() ? std::getenv("DISPLAY") : name.c_str();
    throw X11Unavailable("cannot open the X display " + ShownValue(shown ? shown : "") +
                         ": run it in an X session, or record the rain without one: "
                         "cirrel --record rain.gif --ticks 300");
  }
}

X11Display::~X11Display() = default;

int X11Display::Fd() const {
  return ConnectionNumber(get());
}

XWindowId X11Display::Root() const {
  return DefaultRootWindow(get());
}

std::optional<X11WindowInfo> X11Display::QueryWindow(XWindowId window) {
  XWindowAttributes attributes{};
  // Window 0 is never queried; the call is a round trip, so any error it caused has already been
  // filed when the erase below runs.
  const Status ok = window != 0 && XGetWindowAttributes(get(), window, &attributes);
  // A failed query leaves its error behind; it tells nothing more than the status.
  auto& list = PendingErrors()[get()];
  // This also drops older errors about the same window, not only the query's own.
  std::erase_if(list, [window](const X11Error& e) { return e.resource == window; });
  if (!ok) return std::nullopt;
  X11WindowInfo info;
  info.x = attributes.x;
  info.y = attributes.y;
  info.width = attributes.width;
  info.height = attributes.height;
  info.depth = attributes.depth;
  info.visual = attributes.visual;
  info.colormap = attributes.colormap;
  info.viewable = attributes.map_state == IsViewable;
  return info;
}

std::vector<X11Error> X11Display::TakeErrors() {
  auto& list = PendingErrors()[get()];
  std::vector<X11Error> taken;
  taken.swap(list);
  return taken;
}

bool X11Display::MonitorsAsleep() {
  Display* d = get();
  // The extension is asked about on the first call only; has_power_management_ holds the answer
  // afterwards.
  if (!has_power_management_) {
    int event = 0, error = 0;
    has_power_management_ = DPMSQueryExtension(d, &event, &error) != 0;
  }
  if (!*has_power_management_) return false;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (!DPMSInfo(d, &level, &enabled)) return false;
  // A failed DPMSInfo or disabled DPMS counts as awake; standby, suspend and off all count as
  // asleep.
  return enabled && level != DPMSModeOn;
}

double DisplayScale(_XDisplay* display, std::optional<double> given) {
  if (given) return *given;
  const std::optional<int> dpi = ResourceDpi(display);
  return dpi ? ScaleForDpi(*dpi) : 1.0;
}

std::optional<int> ResourceDpi(_XDisplay* display) {
  const char* resources = XResourceManagerString(display);
  if (!resources) return std::nullopt;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (!database) return std::nullopt;
  std::optional<int> dpi;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    const double parsed = std::atof(value.addr);
    // Values outside 24 to 960, including text atof cannot read (0), give nothing; "120.6" gives
    // 121.
    if (parsed >= 24 && parsed <= 960) dpi = static_cast<int>(std::lround(parsed));
  }
  XrmDestroyDatabase(database);
  return dpi;
}

}  // namespace cirrel
