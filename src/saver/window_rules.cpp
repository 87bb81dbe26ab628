/*
 * Applies one saver window's input rules through the host's cursor count, mouse capture and
 * termination. Every ending path restores the cursor and palette before asking the host to
 * terminate.
 */
#include "saver/window_rules.h"

#include <cstdlib>

namespace cirrel {

namespace {

constexpr std::int32_t kMoveTolerance = 2;  // pixels on both axes before a move ends the saver

}  // namespace

WindowRules::WindowRules(RunMode mode, SaverWindowHost& host, PaletteSession& palette)
    : mode_(mode), host_(host), palette_(palette) {}

void WindowRules::HideCursor() {
  // Raises the count once to learn it, then lowers it until it is negative.
  int count = host_.ShowCursor(true);
  while (count >= 0)
    count = host_.ShowCursor(false);
}

void WindowRules::RestoreCursor() {
  while (host_.ShowCursor(true) < 0) {
  }
}

void WindowRules::Activate() {
  if (mode_ == RunMode::kSaver) HideCursor();
  last_x_ = -1;
  last_y_ = -1;
  host_.SetCapture(true);
}

void WindowRules::KeyDown(KeyStroke key) {
  const bool focus_key = key.tab && !key.ctrl && !key.alt;
  if (!focus_key) End();
}

void WindowRules::MouseDown(MouseButton button) {
  if (button != MouseButton::kWheel) End();
}

void WindowRules::MouseMove(std::int32_t x, std::int32_t y) {
  if (last_x_ == -1 && last_y_ == -1) {
    last_x_ = x;
    last_y_ = y;
    return;
  }
  // Widened to 64 bits so the differences cannot overflow; e.g. from (100, 100) a move to (103,
  // 101) is ignored, while a move to (103, 103) ends the saver.
  const std::int64_t dx = std::int64_t{x} - last_x_;
  const std::int64_t dy = std::int64_t{y} - last_y_;
  if (std::llabs(dx) > kMoveTolerance && std::llabs(dy) > kMoveTolerance) End();
}

void WindowRules::MousePlaced(std::int32_t x, std::int32_t y) {
  last_x_ = x;
  last_y_ = y;
}

void WindowRules::End() {
  host_.SetCapture(false);
  Close();
}

void WindowRules::Close() {
  RestoreDesktop();
  host_.Terminate();
}

void WindowRules::RestoreDesktop() {
  RestoreCursor();
  RestorePalette(palette_, host_.Palette());
}

}  // namespace cirrel
