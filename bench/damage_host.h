#pragma once

// The benchmarks' headless window whose canvas notes what each drawing touches, as a Wayland
// output's does.

#include "platform/memory/memory_window.h"
#include "platform/wayland/damage_canvas.h"

namespace cirrel::bench {

class DamageHost : public MemoryWindowHost {
 public:
  DamageHost(MemoryBackend& backend, ScreenSize screen)
      : MemoryWindowHost(backend, screen), canvas_(backend) {}
  PaintCanvas& Canvas() override { return canvas_; }
  DamageCanvas& Surface() { return canvas_; }
  void SetBounds(int, int, int width, int height) override { canvas_.SetSize(width, height); }
  int Height() const override { return canvas_.Height(); }

 private:
  DamageCanvas canvas_;
};

}  // namespace cirrel::bench
