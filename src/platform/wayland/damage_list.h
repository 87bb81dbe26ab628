#pragma once

// The parts of a surface that changed, as a short list of rectangles inside the surface. Cells
// stacked in one column, or side by side in one row, merge into one rectangle; a rectangle inside
// another adds nothing. At the limit a new rectangle joins the one it grows least, so a frame never
// sends the compositor more than that many rectangles and still covers little more than changed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace cirrel {

class DamageList {
 public:
  static constexpr std::size_t kDefaultLimit = 256;

  explicit DamageList(std::size_t limit = kDefaultLimit) : limit_(limit) {}

  // The surface's size: rectangles are clipped to it; a change of size damages all of it.
  void SetBounds(int width, int height);
  void Add(Rect rect);
  void AddAll() { Add(Rect{0, 0, width_, height_}); }
  void Add(const DamageList& other);
  void Clear() { rects_.clear(); }
  bool Empty() const { return rects_.empty(); }
  const std::vector<Rect>& Rects() const { return rects_; }
  // The pixels the rectangles cover, counting overlaps once per rectangle.
  std::int64_t Area() const;

 private:
  std::size_t limit_;
  int width_ = 0;
  int height_ = 0;
  std::vector<Rect> rects_;
};

}  // namespace cirrel
