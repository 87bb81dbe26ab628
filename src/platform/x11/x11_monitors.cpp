/*
 * Finds the screen's monitor rectangles and watches for changes to them. QueryMonitors tries RandR
 * 1.5 monitors, then Xinerama heads, then the RandR 1.3 primary output; each helper frees what
 * Xlib allocated and returns an empty list on any failure, which sends the search on to the next.
 * Every rectangle is made with scale 1.0. WatchMonitors selects the root window's structure events
 * and RandR's screen change, and TakeMonitorEvent recognises those events and updates Xlib's idea
 * of the screen.
 */
#include "platform/x11/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace cirrel {

namespace {

// Origin and size become edges: x 1920, y 0, 1280 by 1024 gives Rect{1920, 0, 3200, 1024}.
MonitorInfo Monitor(int x, int y, int width, int height, bool primary) {
  return MonitorInfo{Rect{x, y, x + width, y + height}, 1.0, primary};
}

std::vector<MonitorInfo> RandrMonitors(Display* display, Window root) {
  std::vector<MonitorInfo> areas;
  int count = 0;
  // True asks for the active monitors only.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (!monitors) return areas;
  for (int i = 0; i < count; ++i) {
    areas.push_back(Monitor(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height,
                            monitors[i].primary != 0));
  }
  XRRFreeMonitors(monitors);
  return areas;
}

std::vector<MonitorInfo> XineramaHeads(Display* display) {
  std::vector<MonitorInfo> areas;
  int event_base = 0, error_base = 0;
  // The extension being present is not enough: inactive Xinerama gives no heads.
  if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display)) {
    return areas;
  }
  int count = 0;
  XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
  if (!heads) return areas;
  for (int i = 0; i < count; ++i) {
    areas.push_back(
        Monitor(heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height, false));
  }
  XFree(heads);
  return areas;
}

// At most one area: the primary output's CRTC; no primary output, or a primary without a CRTC,
// gives none.
std::vector<MonitorInfo> PrimaryOutput(Display* display, Window root) {
  std::vector<MonitorInfo> areas;
  const RROutput primary = XRRGetOutputPrimary(display, root);
  if (primary == None) return areas;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return areas;
  if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
    if (output->crtc != None) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
        areas.push_back(Monitor(crtc->x, crtc->y, static_cast<int>(crtc->width),
                                static_cast<int>(crtc->height), true));
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(output);
  }
  XRRFreeScreenResources(resources);
  return areas;
}

}  // namespace

MonitorInfo PrimaryArea(const std::vector<MonitorInfo>& monitors, int screen_width,
                        int screen_height) {
  // The first primary monitor with a positive width and height wins; a zero-sized one is passed
  // over, and with none the whole screen comes back unflagged.
  for (const MonitorInfo& monitor : monitors) {
    if (monitor.primary && monitor.area.Right > monitor.area.Left &&
        monitor.area.Bottom > monitor.area.Top) {
      return monitor;
    }
  }
  return Monitor(0, 0, screen_width, screen_height, false);
}

std::vector<MonitorInfo> QueryMonitors(X11Display& x) {
  Display* display = x.get();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  const bool randr = XRRQueryExtension(display, &event_base, &error_base) &&
                     XRRQueryVersion(display, &major, &minor);
  const Window root = DefaultRootWindow(display);
  // XRRGetMonitors needs RandR 1.5; an empty answer still falls through to Xinerama.
  if (randr && (major > 1 || (major == 1 && minor >= 5))) {
    auto monitors = RandrMonitors(display, root);
    if (!monitors.empty()) return monitors;
  }
  auto heads = XineramaHeads(display);
  if (!heads.empty()) return heads;
  if (randr && major == 1 && minor >= 3) return PrimaryOutput(display, root);
  return {};
}

std::optional<int> WatchMonitors(X11Display& x) {
  Display* display = x.get();
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  // The client's existing root mask is kept and StructureNotifyMask added to it; if the query
  // fails, the zeroed attributes leave just that mask.
  XGetWindowAttributes(display, root, &attributes);
  XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  XRRSelectInput(display, root, RRScreenChangeNotifyMask);
  // RandR's events arrive numbered from the extension's event base.
  return event_base + RRScreenChangeNotify;
}

bool TakeMonitorEvent(X11Display& x, std::optional<int> randr_event, void* raw) {
  auto& event = *static_cast<XEvent*>(raw);
  const bool root_changed = event.type == ConfigureNotify && event.xconfigure.window == x.Root();
  // Any other event is left for the caller, which gets false.
  if (!root_changed && (!randr_event || event.type != *randr_event)) return false;
  // This keeps DisplayWidth and DisplayHeight up to date after the change.
  XRRUpdateConfiguration(&event);
  return true;
}

}  // namespace cirrel
