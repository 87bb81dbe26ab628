#include "platform/wayland/damage_list.h"

#include <algorithm>

namespace cirrel {

namespace {

bool IsEmpty(const Rect& r) {
  return r.Right <= r.Left || r.Bottom <= r.Top;
}

bool Contains(const Rect& outer, const Rect& inner) {
  return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
         outer.Bottom >= inner.Bottom;
}

// Whether the two neither overlap nor touch.
bool Apart(const Rect& a, const Rect& b) {
  return b.Left > a.Right || b.Right < a.Left || b.Top > a.Bottom || b.Bottom < a.Top;
}

// The union when it is exactly the two rectangles together: one column band stacked, or one row
// band side by side, touching or overlapping.
bool MergeExactly(Rect& into, const Rect& r) {
  if (into.Left == r.Left && into.Right == r.Right && r.Top <= into.Bottom &&
      into.Top <= r.Bottom) {
    into.Top = std::min(into.Top, r.Top);
    into.Bottom = std::max(into.Bottom, r.Bottom);
    return true;
  }
  if (into.Top == r.Top && into.Bottom == r.Bottom && r.Left <= into.Right &&
      into.Left <= r.Right) {
    into.Left = std::min(into.Left, r.Left);
    into.Right = std::max(into.Right, r.Right);
    return true;
  }
  return false;
}

std::int64_t AreaOf(const Rect& r) {
  return std::int64_t{r.Right - r.Left} * (r.Bottom - r.Top);
}

Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
              std::max(a.Bottom, b.Bottom)};
}

}  // namespace

void DamageList::SetBounds(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  rects_.clear();
  AddAll();
}

void DamageList::Add(Rect r) {
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, width_);
  r.Bottom = std::min(r.Bottom, height_);
  if (IsEmpty(r)) return;
  // The newest rectangles are the likeliest to merge: a stream's cells come one below another.
  bool covers_some = false;  // whether the new rectangle covers any, to leave out
  for (std::size_t i = rects_.size(); i-- > 0;) {
    if (Apart(rects_[i], r)) continue;  // the usual case: it neither covers nor merges
    if (Contains(rects_[i], r)) return;
    Rect grown = rects_[i];
    if (MergeExactly(grown, r)) {
      // The grown rectangle may now cover or meet others: it goes in again as a new one.
      rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
      Add(grown);
      return;
    }
    covers_some = covers_some || Contains(r, rects_[i]);
  }
  if (covers_some) std::erase_if(rects_, [&](const Rect& other) { return Contains(r, other); });
  if (rects_.size() < limit_) {
    rects_.push_back(r);
    return;
  }
  // Full: the rectangle joins the one whose bounding box with it grows least.
  std::size_t best = 0;
  std::int64_t best_growth = -1;
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    const std::int64_t growth = AreaOf(Union(rects_[i], r)) - AreaOf(rects_[i]);
    if (best_growth < 0 || growth < best_growth) {
      best = i;
      best_growth = growth;
    }
  }
  const Rect joined = Union(rects_[best], r);
  rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(best));
  Add(joined);
}

void DamageList::Add(const DamageList& other) {
  if (rects_.empty() && other.width_ == width_ && other.height_ == height_ &&
      other.rects_.size() <= limit_) {
    rects_ = other.rects_;  // a frame's damage into an empty list, the usual case: merged already
    return;
  }
  for (const Rect& r : other.rects_)
    Add(r);
}

std::int64_t DamageList::Area() const {
  std::int64_t area = 0;
  for (const Rect& r : rects_)
    area += AreaOf(r);
  return area;
}

}  // namespace cirrel
