#pragma once

// The saver and the preview on X11, and the saver drawing for an X screen-saver daemon.

#include "platform/x11/x11_window.h"
#include "saver/saver_form.h"
#include "saver/saver_request.h"

namespace cirrel {

// The form's handlers, as the window's loop calls them.
class SaverFormEvents : public X11WindowEvents {
 public:
  explicit SaverFormEvents(TSaverForm& form) : form_(form) {}
  void Tick() override { form_.Timer1Timer(); }
  void KeyDown() override { form_.FormKeyDown(); }
  void MouseDown() override { form_.FormMouseDown(); }
  void MouseMove(int x, int y) override { form_.FormMouseMove(x, y); }
  void CloseOrDestroy() override { form_.WndProcCloseOrDestroy(); }

 private:
  TSaverForm& form_;
};

// Opens the display, makes the window the launch asks for and runs the saver in it until the
// window closes; returns the exit code. Raises when there is no display or no window to draw in
// (X11Unavailable, X11WindowError, with a one-line message).
int RunX11Saver(const SaverRequest& request);

}  // namespace cirrel
