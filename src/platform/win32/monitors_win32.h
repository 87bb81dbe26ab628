#pragma once

// The desktop's monitors as the system lists them (EnumDisplayMonitors).

#include <vector>

#include "saver/monitor_layout.h"

namespace cirrel::win32 {

// Every display monitor: its rectangle in virtual-screen coordinates and whether it is the
// primary. The scale is left at 1: each saver window takes its own from its dpi.
std::vector<MonitorInfo> DisplayMonitors();

}  // namespace cirrel::win32
