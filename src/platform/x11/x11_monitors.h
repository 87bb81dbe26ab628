#pragma once

// The monitors of the X screen: RandR 1.5 monitors, else Xinerama's heads, else RandR 1.3's
// primary output; and the primary monitor's area, else the whole screen.

#include <optional>
#include <vector>

#include "platform/x11/x11_display.h"
#include "saver/monitor_layout.h"

namespace cirrel {

// The primary monitor when one is marked primary and has a size; else the whole screen.
MonitorInfo PrimaryArea(const std::vector<MonitorInfo>& monitors, int screen_width,
                        int screen_height);

// The monitors of the default screen: RandR 1.5 monitors, else Xinerama's heads (none flagged
// primary), else the primary output of RandR 1.3; empty when the server gives none of them.
std::vector<MonitorInfo> QueryMonitors(X11Display& display);

// Asks for the events that tell of a change of the monitors or of the screen's size: the root
// window's ConfigureNotify (a resized screen, a RandR monitor set or deleted) and RandR's screen
// change. Returns RandR's event type, or nothing without RandR.
std::optional<int> WatchMonitors(X11Display& display);

// For an event of either kind: brings Xlib's idea of the screen's size up to date and says true.
bool TakeMonitorEvent(X11Display& display, std::optional<int> randr_event, void* event);

}  // namespace cirrel
