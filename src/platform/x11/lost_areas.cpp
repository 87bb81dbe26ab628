/*
 * Tracks window areas that were lost and how far later copies within the window carried them. The
 * most recent copies sit in a fixed ring, each with its serial, source and offset, and losses wait
 * with the serial at which they happened. Take widens each loss through every later copy, clips it
 * to the window and returns the bounding box of all of them, or nothing. Handled drops copies up
 * to a serial.
 */
#include "platform/x11/lost_areas.h"

#include <algorithm>

namespace cirrel {

// Rectangles are half-open: Right and Bottom are one past the last pixel, so a zero or negative
// width or height is empty.
bool IsEmpty(const Rect& r) {
  return r.Right <= r.Left || r.Bottom <= r.Top;
}

Rect Intersection(const Rect& a, const Rect& b) {
  return Rect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom)};
}

Rect Bounds(const Rect& a, const Rect& b) {
  return Rect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
              std::max(a.Bottom, b.Bottom)};
}

// At least one slot, so the modulo arithmetic never divides by zero.
LostAreas::LostAreas(std::size_t copies_kept) : ring_(std::max<std::size_t>(copies_kept, 1)) {}

void LostAreas::Copied(unsigned long serial, const Rect& source, int dx, int dy) {
  // When the ring is full, the oldest copy goes and known_after_ takes its serial; losses older
  // than that can no longer be traced.
  if (count_ == ring_.size()) {  // the oldest goes
    known_after_ = ring_[first_].serial;
    first_ = (first_ + 1) % ring_.size();
    --count_;
  }
  ring_[(first_ + count_) % ring_.size()] = Copy{serial, source, dx, dy};
  ++count_;
}

void LostAreas::Lost(const Rect& area, unsigned long serial) {
  if (!IsEmpty(area)) lost_.push_back(Loss{area, serial});
}

std::optional<Rect> LostAreas::Reach(const Loss& loss) const {
  if (loss.serial < known_after_) return std::nullopt;  // carried by copies no longer known
  Rect reach = loss.area;
  for (std::size_t i = 0; i < count_; ++i) {
    const Copy& copy = At(i);
    // Only copies made after the loss carry it. A loss {0,0,10,10} at serial 5 and a copy at
    // serial 7 of {0,0,100,100} by dx 20 give {20,0,30,10}, and the reach becomes {0,0,30,10}; the
    // widened reach then feeds later copies in ring order.
    if (copy.serial <= loss.serial) continue;
    Rect carried = Intersection(reach, copy.source);
    if (IsEmpty(carried)) continue;
    carried.Left += copy.dx;
    carried.Right += copy.dx;
    carried.Top += copy.dy;
    carried.Bottom += copy.dy;
    reach = Bounds(reach, carried);
  }
  return reach;
}

std::optional<Rect> LostAreas::Take(int width, int height) {
  const Rect window{0, 0, width, height};
  std::optional<Rect> all;
  for (const Loss& loss : lost_) {
    // A loss that can no longer be traced counts as the whole window.
    const Rect reach = Intersection(Reach(loss).value_or(window), window);
    if (IsEmpty(reach)) continue;
    all = all ? Bounds(*all, reach) : reach;
  }
  lost_.clear();
  return all;
}

void LostAreas::Handled(unsigned long serial) {
  while (count_ > 0 && ring_[first_].serial <= serial) {
    first_ = (first_ + 1) % ring_.size();
    --count_;
  }
  known_after_ = std::max(known_after_, serial);
}

}  // namespace cirrel
