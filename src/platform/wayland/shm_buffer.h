#pragma once

// A buffer in shared memory that the compositor reads: 32-bit pixels 0x00RRGGBB, row by row. It
// is busy from the commit that hands it over until the compositor releases it; the pixels may
// change only while it is not. `stale` marks the lines where it differs from the canvas it shows.

#include <cstdint>

#include "platform/wayland/line_mask.h"

struct wl_shm;
struct wl_buffer;

namespace cirrel {

class ShmBuffer {
 public:
  // Raises WaylandConnectionLost (or std::system_error for the memory) when it cannot be made.
  ShmBuffer(wl_shm* shm, int width, int height);
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;
  ~ShmBuffer();

  wl_buffer* get() const { return buffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Pixels() const { return pixels_; }
  int Stride() const { return width_; }  // in pixels
  bool Busy() const { return busy_; }
  void HandOver() { busy_ = true; }

  LineMask stale;  // all of it until the buffer has been filled once

 private:
  wl_buffer* buffer_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
  int width_;
  int height_;
  bool busy_ = false;
};

}  // namespace cirrel
