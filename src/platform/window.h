#pragma once

// What the saver window needs of its platform besides the canvas: geometry, the screen, the cursor
// display count, mouse capture, the timer, bitmaps and the message loop.

#include <memory>

#include "platform/canvas.h"
#include "platform/palette_device.h"
#include "platform/timer.h"

namespace cirrel {

struct ScreenSize {
  int Width = 0;
  int Height = 0;
};

class SaverWindowHost {
 public:
  virtual ~SaverWindowHost() = default;

  // The window's canvas. The first drawing creates the native window; it raises when the window
  // cannot be made (a preview host that names no window).
  virtual PaintCanvas& Canvas() = 0;
  virtual std::unique_ptr<CanvasBitmap> NewBitmap() = 0;
  virtual ScreenSize Screen() const = 0;
  // The display's scale for this window: its pixels per inch / 96 (1 on a 96-dpi display), or
  // what the command line asks for instead. The rain's cells grow with it.
  virtual double Scale() const = 0;

  virtual void SetBounds(int left, int top, int width, int height) = 0;
  virtual int Height() const = 0;

  // Raises (true) or lowers (false) the cursor display count by one and returns the new count.
  virtual int ShowCursor(bool show) = 0;
  virtual void SetCapture(bool capture) = 0;
  // Asks the message loop to end (the main window closed).
  virtual void Terminate() = 0;

  virtual AnimationTimer& Timer() = 0;
  virtual PaletteDevice& Palette() = 0;
};

}  // namespace cirrel
