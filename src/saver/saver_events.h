#pragma once

namespace cirrel {

// A key pressed, as a backend sees it: whether it is Tab, and whether Ctrl or Alt was held with it.
struct KeyStroke {
  bool tab = false;
  bool ctrl = false;
  bool alt = false;
};

// A mouse button as a backend sees it: a press, or one of the wheel's turns that some systems
// send as buttons.
enum class MouseButton { kPress, kWheel };

// What a backend reports of its windows, with the same verbs on every platform.
class SaverEvents {
 public:
  virtual ~SaverEvents() = default;
  // The one clock's tick.
  virtual void Tick() = 0;
  // Every key pressed, a modifier alone included.
  virtual void KeyDown(KeyStroke key) = 0;
  // Every mouse button pressed, the wheel's turns included where they come as buttons.
  virtual void MouseDown(MouseButton button) = 0;
  // The pointer, in screen coordinates.
  virtual void MouseMove(int x, int y) = 0;
  // The pointer where the system put it (it came into a window from an output that went away, or
  // was warped), in screen coordinates: no move of the user's.
  virtual void MousePlaced(int x, int y) = 0;
  // The system made the run's window the active one (it takes the keyboard again).
  virtual void Activate() = 0;
  // A close request, the window's loss, or a signal to end.
  virtual void CloseOrDestroy() = 0;
};

}  // namespace cirrel
