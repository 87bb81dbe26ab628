/*
 * Builds the monitor list through EnumDisplayMonitors, whose callback appends one MonitorInfo per
 * monitor to the vector passed in the LPARAM.
 */
#include "platform/win32/monitors_win32.h"

#include "platform/win32/windows_api.h"

namespace cirrel::win32 {

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // A monitor whose information cannot be read is skipped; returning TRUE keeps the enumeration
  // going.
  if (::GetMonitorInfoA(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<MonitorInfo>*>(list)->push_back(MonitorInfo{
        Rect{r.left, r.top, r.right, r.bottom}, 1.0, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

}  // namespace

// The enumeration finishes before the call returns, so the local vector outlives every callback.
std::vector<MonitorInfo> DisplayMonitors() {
  std::vector<MonitorInfo> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

}  // namespace cirrel::win32
