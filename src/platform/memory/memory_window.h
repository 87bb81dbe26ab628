#pragma once

// A saver window with no display: its canvas is memory, its screen a given size, its timer is
// driven by the caller. For the headless mode and for tests.

#include "platform/memory/memory_canvas.h"
#include "platform/window.h"

namespace cirrel {

class MemoryWindowHost : public SaverWindowHost {
 public:
  MemoryWindowHost(MemoryBackend& backend, ScreenSize screen, double scale = 1.0)
      : backend_(&backend), screen_(screen), scale_(scale), canvas_(backend) {}

  PaintCanvas& Canvas() override { return canvas_; }
  MemoryCanvas& Surface() { return canvas_; }
  const MemoryCanvas& Surface() const { return canvas_; }
  std::unique_ptr<CanvasBitmap> NewBitmap() override {
    return std::make_unique<MemoryBitmap>(*backend_);
  }
  ScreenSize Screen() const override { return screen_; }
  double Scale() const override { return scale_; }
  void SetBounds(int left, int top, int width, int height) override {
    left_ = left;
    top_ = top;
    canvas_.Resize(width, height);
  }
  int Height() const override { return canvas_.Height(); }
  int ShowCursor(bool show) override { return cursor_count += show ? 1 : -1; }
  void SetCapture(bool capture) override { captured = capture; }
  void Terminate() override { ++terminate_requests; }
  AnimationTimer& Timer() override { return timer; }
  PaletteDevice& Palette() override { return palette; }

  int cursor_count = 0;
  bool captured = false;
  int terminate_requests = 0;
  ManualTimer timer;
  HandlePaletteDevice palette;

 private:
  MemoryBackend* backend_;
  ScreenSize screen_;
  double scale_;
  MemoryCanvas canvas_;
  int left_ = 0;
  int top_ = 0;
};

}  // namespace cirrel
