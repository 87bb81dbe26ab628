#include "platform/x11/draw_batch.h"

#include <algorithm>

namespace cirrel {

namespace {

bool Overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Inside(const TRect& inner, const TRect& outer) {
  return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
         inner.Bottom <= outer.Bottom;
}

}  // namespace

bool DrawBatch::TopCovered(int left, int right, int rows) const {
  const TRect band{left, 0, right, rows};
  return std::any_of(paints_.begin(), paints_.end(),
                     [&](const PendingPaint& p) { return Inside(band, p.dest); });
}

void DrawBatch::MovePaints(int left, int right, int down) {
  const std::size_t held = paints_.size();
  for (std::size_t i = 0; i < held; ++i) {
    PendingPaint& p = paints_[i];
    if (p.dest.Right <= left || p.dest.Left >= right) continue;
    if (p.dest.Top < down) {  // the part in the rows the move leaves alone stays
      PendingPaint stays = p;
      stays.dest.Bottom = std::min(stays.dest.Bottom, down);
      paints_.push_back(stays);
    }
    PendingPaint& moved = paints_[i];  // the push may have moved the vector
    moved.dest.Top += down;
    moved.dest.Bottom = std::min(moved.dest.Bottom + down, height_);
    moved.origin_y += down;
  }
  std::erase_if(paints_, [](const PendingPaint& p) { return p.dest.Top >= p.dest.Bottom; });
}

bool DrawBatch::AddMove(int left, int right, int down) {
  PendingMove* same = nullptr;
  for (PendingMove& m : moves_) {
    if (m.right <= left || m.left >= right) continue;
    if (m.left != left || m.right != right) return false;
    same = &m;
  }
  for (const PendingPaint& p : paints_) {
    const bool touches = p.dest.Right > left && p.dest.Left < right;
    if (touches && (p.dest.Left < left || p.dest.Right > right)) return false;
  }
  // Two moves of one strip are one longer move when the rows between them are painted over: the
  // first move's top rows, which the second carries down, and the rows above the second's reach.
  if (same && !TopCovered(left, right, std::max(same->down, down))) return false;
  MovePaints(left, right, down);
  if (same) {
    same->down += down;
  } else {
    moves_.push_back(PendingMove{left, right, down});
  }
  return true;
}

bool DrawBatch::AddPaint(const PendingPaint& paint) {
  for (const PendingPaint& p : paints_) {
    if (Overlap(p.dest, paint.dest) && !Inside(p.dest, paint.dest)) return false;
  }
  std::erase_if(paints_, [&](const PendingPaint& p) { return Inside(p.dest, paint.dest); });
  paints_.push_back(paint);
  return true;
}

const std::vector<PendingMove>& DrawBatch::Moves() {
  std::sort(moves_.begin(), moves_.end(),
            [](const PendingMove& a, const PendingMove& b) { return a.left < b.left; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < moves_.size(); ++i) {
    if (kept > 0 && moves_[kept - 1].right == moves_[i].left &&
        moves_[kept - 1].down == moves_[i].down) {
      moves_[kept - 1].right = moves_[i].right;
    } else {
      moves_[kept++] = moves_[i];
    }
  }
  moves_.resize(kept);
  return moves_;
}

}  // namespace cirrel
