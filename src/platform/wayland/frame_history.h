#pragma once

// The changes of the last few frames a surface sent, so that a buffer the compositor has released
// is brought level with the canvas from only what it missed: the changes of the frames after the
// one it shows, and the new frame's, are drawn from the canvas. No pixels are compared, and the
// buffers the compositor holds are not read.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/memory/memory_canvas.h"
#include "platform/wayland/damage_list.h"

namespace cirrel {

// A 32-bit image of 0x00RRGGBB words, `stride` words a row.
struct XrgbImage {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The rectangles that meet each band of rows in turn, for a walk down an image.
class RowSweep {
 public:
  // The rectangles, clipped to width x height; rows are then asked for from the top down.
  void Start(const std::vector<TRect>& rects, int width, int height);
  // Those that meet rows [top, bottom), each band below the last one asked for.
  const std::vector<TRect>& At(int top, int bottom);

 private:
  std::vector<TRect> waiting_;  // not reached yet, the one that starts first last
  std::vector<TRect> active_;
};

class FrameHistory {
 public:
  static constexpr std::uint64_t kKept = 4;  // frames a buffer may lag and still be repaired
  // Rectangles drawn at most for a buffer's repair; more join the ones they grow least.
  static constexpr std::size_t kMissedLimit = 1024;

  // The number of the newest frame; 0 before the first.
  std::uint64_t Newest() const { return newest_; }

  // Brings `image`, which shows frame `shown` (0: nothing known), level with `canvas`, whose
  // changes since the newest frame are `changes`; that is then the newest frame, whose number is
  // returned. An image of another size, or one that lags further than the history reaches, gets
  // all of the canvas.
  std::uint64_t Bring(const MemoryCanvas& canvas, const std::vector<TRect>& changes,
                      const XrgbImage& image, std::uint64_t shown);

 private:
  // Whether the frames after `shown` up to the newest are all kept.
  bool Reaches(std::uint64_t shown) const;
  void Draw(const MemoryCanvas& canvas, const std::vector<TRect>& rects, const XrgbImage& image);

  std::uint64_t newest_ = 0;
  std::array<std::vector<TRect>, kKept> frames_;  // frame f's changes at f % kKept
  DamageList missed_{kMissedLimit};
  RowSweep sweep_;
};

}  // namespace cirrel
