// The Linux program: wires start-up to the headless run, the X11 and Wayland savers and the
// settings dialog.

#include <iostream>
#include <string>
#include <vector>

#include "platform/posix/gnome_idle.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_idle.h"
#include "platform/wayland/wayland_saver.h"
#include "platform/x11/config_dialog.h"
#include "platform/x11/x11_idle.h"
#include "platform/x11/x11_saver.h"
#include "startup/linux_startup.h"

int main(int argc, char** argv) {
  cirrel::LinuxPrograms programs;
  programs.saver = cirrel::RunX11Saver;
  programs.config = cirrel::RunConfigDialog;
  programs.wayland_saver = cirrel::RunWaylandSaver;
  programs.wayland_probe = []() -> std::optional<cirrel::CompositorShells> {
    const auto offer = cirrel::ProbeWayland();
    if (!offer) return std::nullopt;
    return cirrel::CompositorShells{offer->layer_shell, offer->xdg_shell};
  };
  // The idle time where the desktop tells it best: the compositor, GNOME's monitor, the X server.
  programs.idle_source = [](std::chrono::seconds idle_time) {
    auto source = cirrel::ConnectWaylandIdle(idle_time);
    if (!source) source = cirrel::ConnectGnomeIdle(idle_time);
    if (!source) source = cirrel::ConnectX11Idle(idle_time);
    return source;
  };
  return cirrel::StartLinux(std::vector<std::string>(argv + 1, argv + argc),
                            cirrel::LinuxEnvironment::FromProcess(), programs, std::cout,
                            std::cerr);
}
