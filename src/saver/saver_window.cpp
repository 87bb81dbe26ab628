// The saver window: geometry, cursor, ending on input, closing.

#include <cstdlib>

#include "saver/saver_form.h"

namespace cirrel {

namespace {

constexpr std::int32_t kMoveTolerance = 2;  // pixels on both axes before a move ends the saver

}  // namespace

void TSaverForm::FormCreate() {
  const TScreenSize screen = services_.host.Screen();
  services_.host.SetBounds(0, 0, screen.Width, screen.Height);
  LoadSettings();
  HideCursor();
}

void TSaverForm::FormShow() {
  SetupPalette(services_.palette, services_.profiles, services_.random, services_.host.Palette());
  services_.host.Timer().SetInterval(static_cast<std::uint32_t>(services_.palette.ControlIniSpeed));
}

void TSaverForm::FormActivate() {
  if (FMode == rmSaver) HideCursor();
  FLastMouseX = -1;
  FLastMouseY = -1;
  services_.host.SetCapture(true);
}

void TSaverForm::FormClose() {
  RestoreCursor();
  RestorePalette(services_.palette, services_.host.Palette());
}

void TSaverForm::FormKeyDown() { EndSaver(); }

void TSaverForm::FormMouseDown() { EndSaver(); }

void TSaverForm::FormMouseMove(std::int32_t x, std::int32_t y) {
  if (FLastMouseX == -1 && FLastMouseY == -1) {
    FLastMouseX = x;
    FLastMouseY = y;
    return;
  }
  const std::int64_t dx = std::int64_t{x} - FLastMouseX;
  const std::int64_t dy = std::int64_t{y} - FLastMouseY;
  if (std::llabs(dx) > kMoveTolerance && std::llabs(dy) > kMoveTolerance) EndSaver();
}

void TSaverForm::FormMousePlaced(std::int32_t x, std::int32_t y) {
  FLastMouseX = x;
  FLastMouseY = y;
}

void TSaverForm::WndProcCloseOrDestroy() { Close(); }

void TSaverForm::HideCursor() {
  int count = services_.host.ShowCursor(true);
  while (count >= 0) count = services_.host.ShowCursor(false);
}

void TSaverForm::RestoreCursor() {
  while (services_.host.ShowCursor(true) < 0) {
  }
}

void TSaverForm::EndSaver() {
  services_.host.SetCapture(false);
  Close();
}

void TSaverForm::Close() {
  FormClose();
  services_.host.Terminate();
}

}  // namespace cirrel
