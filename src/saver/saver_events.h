#pragma once

namespace cirrel {

// What a backend reports of its windows, with the same verbs on every platform.
class SaverEvents {
 public:
  virtual ~SaverEvents() = default;
  // The one clock's tick.
  virtual void Tick() = 0;
  // A key, a modifier alone included (the focus key Tab excepted).
  virtual void KeyDown() = 0;
  // A mouse button (the wheel excepted).
  virtual void MouseDown() = 0;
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
