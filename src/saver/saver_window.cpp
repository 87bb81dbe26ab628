// The saver window: geometry, the stored settings, the palette and the timer's first speed.

#include "saver/saver_window.h"

#include "settings/rain_settings.h"

namespace cirrel {

SaverWindow::SaverWindow(RunMode mode, SaverServices services)
    : services_(services),
      rain_(mode, services.host, services.random),
      rules_(mode, services.host, services.palette) {}

void SaverWindow::Create() {
  const ScreenSize screen = services_.host.Screen();
  services_.host.SetBounds(0, 0, screen.Width, screen.Height);
  rain_.Load(ReadRainSettings(services_.registry));
  rules_.HideCursor();
}

void SaverWindow::Show() {
  SetupPalette(services_.palette, services_.profiles, services_.random, services_.host.Palette());
  services_.host.Timer().SetInterval(static_cast<std::uint32_t>(services_.palette.ControlIniSpeed));
}

}  // namespace cirrel
