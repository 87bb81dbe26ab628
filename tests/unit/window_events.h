#pragma once

// One saver window's handlers as its window's events, for tests that drive a single window by
// hand.

#include "saver/saver_events.h"
#include "saver/saver_window.h"

namespace cirrel::test {

class WindowEvents : public SaverEvents {
 public:
  explicit WindowEvents(SaverWindow& window) : window_(window) {}
  void Tick() override { window_.Tick(); }
  void KeyDown(KeyStroke key) override { window_.KeyDown(key); }
  void MouseDown(MouseButton button) override { window_.MouseDown(button); }
  void MouseMove(int x, int y) override { window_.MouseMove(x, y); }
  void MousePlaced(int x, int y) override { window_.MousePlaced(x, y); }
  void Activate() override { window_.Activate(); }
  void CloseOrDestroy() override { window_.CloseOrDestroy(); }

 private:
  SaverWindow& window_;
};

}  // namespace cirrel::test
