#pragma once

// The rules of a saver window that every display shares: the pointer hidden while the saver runs
// and shown again at its end, the end on a key, a button or a real move of the pointer, and the
// close. A backend reports its window's input and asks nothing else of it; these rules decide
// which input ends the saver.

#include <cstdint>

#include "platform/window.h"
#include "saver/palette.h"
#include "saver/run_mode.h"
#include "saver/saver_events.h"

namespace cirrel {

class WindowRules {
 public:
  WindowRules(RunMode mode, SaverWindowHost& host, PaletteSession& palette);
  WindowRules(const WindowRules&) = delete;
  WindowRules& operator=(const WindowRules&) = delete;

  // Brings the system's cursor count below zero, or back to zero or above.
  void HideCursor();
  void RestoreCursor();

  // The window took the focus: a full-screen saver hides the pointer again, the next move only
  // marks where the pointer is, and the window takes the mouse.
  void Activate();

  // Input: a key or a button ends the saver, except Tab with neither Ctrl nor Alt (the focus key,
  // as in the Windows build) and the wheel; a move does once it is more than two pixels away on
  // both axes from where the pointer was first seen.
  void KeyDown(KeyStroke key);
  void MouseDown(MouseButton button);
  void MouseMove(std::int32_t x, std::int32_t y);
  // The system put the pointer at (x, y), the user did not move it there: moves count from there.
  void MousePlaced(std::int32_t x, std::int32_t y);

  // The window's close request or its loss.
  void CloseOrDestroy() { Close(); }
  // Lets the mouse go and closes.
  void End();
  // Gives the desktop back its pointer and palette and asks the loop to end.
  void Close();
  // Gives the desktop back its pointer and palette (again harmless).
  void RestoreDesktop();

 private:
  RunMode mode_;
  SaverWindowHost& host_;
  PaletteSession& palette_;
  // Where the pointer was first seen since the activation; -1, -1 before that.
  std::int32_t last_x_ = 0;
  std::int32_t last_y_ = 0;
};

}  // namespace cirrel
