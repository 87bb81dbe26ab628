#pragma once

// One form's handlers as a window's events, for tests that drive a single window by hand.

#include "saver/saver_events.h"
#include "saver/saver_form.h"

namespace cirrel::test {

class FormEvents : public SaverEvents {
 public:
  explicit FormEvents(TSaverForm& form) : form_(form) {}
  void Tick() override { form_.Timer1Timer(); }
  void KeyDown() override { form_.FormKeyDown(); }
  void MouseDown() override { form_.FormMouseDown(); }
  void MouseMove(int x, int y) override { form_.FormMouseMove(x, y); }
  void MousePlaced(int x, int y) override { form_.FormMousePlaced(x, y); }
  void Activate() override { form_.FormActivate(); }
  void CloseOrDestroy() override { form_.WndProcCloseOrDestroy(); }

 private:
  TSaverForm& form_;
};

}  // namespace cirrel::test
