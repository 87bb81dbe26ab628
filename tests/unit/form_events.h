#pragma once

// One form's handlers as a window's events, for tests that drive a single window by hand.

#include "saver/saver_events.h"
#include "saver/saver_window.h"

namespace cirrel::test {

class FormEvents : public SaverEvents {
 public:
  explicit FormEvents(SaverWindow& form) : form_(form) {}
  void Tick() override { form_.Tick(); }
  void KeyDown() override { form_.KeyDown(); }
  void MouseDown() override { form_.MouseDown(); }
  void MouseMove(int x, int y) override { form_.MouseMove(x, y); }
  void MousePlaced(int x, int y) override { form_.MousePlaced(x, y); }
  void CloseOrDestroy() override { form_.CloseOrDestroy(); }

 private:
  SaverWindow& form_;
};

}  // namespace cirrel::test
