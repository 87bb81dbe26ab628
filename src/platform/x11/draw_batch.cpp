/*
 * Collects one tick's drawing for a window as column moves and non-overlapping paints, refusing
 * any request that could not be reordered as moves first, then paints. Each paint lives in paints_
 * and is listed in every 32-pixel square its rectangle touches, so ForEachPaintIn finds neighbours
 * without comparing every pair. A move is tracked per pixel column in move_at_, and the paints in
 * its strip are shifted down by MovePaints. Moves() and Paints() hand the result to the sender,
 * and Clear resets only the columns and squares that were used, ready for the next tick.
 */
#include "platform/x11/draw_batch.h"

#include <algorithm>

namespace cirrel {

namespace {

constexpr int kBucket = 32;  // pixels across and down of the squares that index the paints

bool Overlap(const Rect& a, const Rect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
         inner.Bottom <= outer.Bottom;
}

}  // namespace

void DrawBatch::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  // Rounds up so a partial square at the edge still gets a column: a width of 100 gives (100 + 31)
  // / 32 = 4 squares across.
  across_ = std::max(1, (width + kBucket - 1) / kBucket);
  down_ = std::max(1, (height + kBucket - 1) / kBucket);
  buckets_.assign(static_cast<std::size_t>(across_) * static_cast<std::size_t>(down_), {});
  touched_.clear();
  move_at_.assign(static_cast<std::size_t>(std::max(width, 0)), -1);
}

template <typename Visit>
void DrawBatch::ForEachPaintIn(const Rect& area, Visit&& visit) {
  // A fresh stamp per visit lets a paint listed in several squares be reported only once.
  ++stamp_;
  // Right and Bottom are exclusive, so the last square is the one holding pixel Right - 1;
  // rectangles reaching past the window are clamped into the edge squares.
  const int c0 = std::clamp(area.Left / kBucket, 0, across_ - 1);
  const int c1 = std::clamp((area.Right - 1) / kBucket, 0, across_ - 1);
  const int r0 = std::clamp(area.Top / kBucket, 0, down_ - 1);
  const int r1 = std::clamp((area.Bottom - 1) / kBucket, 0, down_ - 1);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      for (const std::uint32_t i : buckets_[static_cast<std::size_t>(r * across_ + c)]) {
        Held& held = paints_[i];
        // Squares can still list a paint at a position it has since moved from, so the overlap
        // test with its current rectangle filters those entries out.
        if (!held.live || held.stamp == stamp_ || !Overlap(held.paint.dest, area)) continue;
        held.stamp = stamp_;
        visit(i);
      }
    }
  }
}

void DrawBatch::Keep(const PendingPaint& paint) {
  const auto index = static_cast<std::uint32_t>(paints_.size());
  paints_.push_back(Held{paint, true, 0});
  Index(index);
}

void DrawBatch::Index(std::uint32_t index) {
  const Rect& d = paints_[index].paint.dest;
  const int c1 = std::clamp((d.Right - 1) / kBucket, 0, across_ - 1);
  const int r1 = std::clamp((d.Bottom - 1) / kBucket, 0, down_ - 1);
  for (int r = std::clamp(d.Top / kBucket, 0, down_ - 1); r <= r1; ++r) {
    for (int c = std::clamp(d.Left / kBucket, 0, across_ - 1); c <= c1; ++c) {
      const auto b = static_cast<std::size_t>(r * across_ + c);
      // Records each square the first time it gains an entry, so Clear empties only those squares
      // instead of every one.
      if (buckets_[b].empty()) touched_.push_back(static_cast<std::uint32_t>(b));
      // A paint that moved may be listed twice in a bucket; the visit stamp skips the second.
      buckets_[b].push_back(index);
    }
  }
}

bool DrawBatch::TopCovered(int left, int right, int rows) {
  const Rect band{left, 0, right, rows};
  bool covered = false;
  // Only a single paint holding the whole band counts; two paints that together cover it give
  // false.
  ForEachPaintIn(band, [&](std::uint32_t i) { covered |= Inside(band, paints_[i].paint.dest); });
  return covered;
}

void DrawBatch::MovePaints(int left, int right, int down) {
  found_.clear();
  // Indices are gathered first because Keep and Index grow paints_ and the bucket lists while the
  // paints are being moved.
  ForEachPaintIn(Rect{left, 0, right, height_}, [&](std::uint32_t i) { found_.push_back(i); });
  for (const std::uint32_t i : found_) {
    const PendingPaint before = paints_[i].paint;
    if (before.dest.Top < down) {  // the part in the rows the move leaves alone stays
      PendingPaint stays = before;
      stays.dest.Bottom = std::min(stays.dest.Bottom, down);
      Keep(stays);
    }
    PendingPaint& moved = paints_[i].paint;
    moved.dest.Top += down;
    // Clipping at the window's bottom drops the rows the move pushes out. For example, Top 10,
    // Bottom 40 and down 16 keep rows 10..16 in place and move the paint to rows 26..56, cut at
    // height_.
    moved.dest.Bottom = std::min(moved.dest.Bottom + down, height_);
    moved.origin_y += down;
    if (moved.dest.Top >= moved.dest.Bottom) {
      paints_[i].live = false;
    } else {
      Index(i);
    }
  }
}

bool DrawBatch::AddMove(int left, int right, int down) {
  int same = -1;
  // Every column already moved must belong to a move with exactly this strip; a partial overlap is
  // refused.
  for (int x = std::max(left, 0); x < std::min(right, width_); ++x) {
    const int m = move_at_[static_cast<std::size_t>(x)];
    if (m < 0) continue;
    if (moves_[static_cast<std::size_t>(m)].left != left ||
        moves_[static_cast<std::size_t>(m)].right != right) {
      return false;
    }
    same = m;
  }
  // A paint crossing the strip's edge would be split by the move, which the batch cannot
  // represent.
  bool straddles = false;
  ForEachPaintIn(Rect{left, 0, right, height_}, [&](std::uint32_t i) {
    const Rect& d = paints_[i].paint.dest;
    straddles |= d.Left < left || d.Right > right;
  });
  if (straddles) return false;
  // Two moves of one strip are one longer move when the rows between them are painted over: the
  // first move's top rows, which the second carries down, and the rows above the second's reach.
  if (same >= 0 &&
      !TopCovered(left, right, std::max(moves_[static_cast<std::size_t>(same)].down, down))) {
    return false;
  }
  MovePaints(left, right, down);
  if (same >= 0) {
    moves_[static_cast<std::size_t>(same)].down += down;
  } else {
    // All columns of a new strip point at the move's index, which is the vector's size before the
    // push.
    for (int x = std::max(left, 0); x < std::min(right, width_); ++x)
      move_at_[static_cast<std::size_t>(x)] = static_cast<int>(moves_.size());
    moves_.push_back(PendingMove{left, right, down});
  }
  return true;
}

bool DrawBatch::AddPaint(const PendingPaint& paint) {
  bool partly = false;
  ForEachPaintIn(paint.dest,
                 [&](std::uint32_t i) { partly |= !Inside(paints_[i].paint.dest, paint.dest); });
  if (partly) return false;
  // Every overlapping paint lies wholly inside the new one here, so it is hidden and can be
  // dropped.
  ForEachPaintIn(paint.dest, [&](std::uint32_t i) { paints_[i].live = false; });
  Keep(paint);
  return true;
}

const std::vector<PendingMove>& DrawBatch::Moves() {
  std::sort(moves_.begin(), moves_.end(),
            [](const PendingMove& a, const PendingMove& b) { return a.left < b.left; });
  // Sorted by left, a strip joins the previous one only when they touch and move by the same
  // amount.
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
  for (std::size_t i = 0; i < kept; ++i) {  // the joined indices stay right for Clear
    for (int x = std::max(moves_[i].left, 0); x < std::min(moves_[i].right, width_); ++x)
      move_at_[static_cast<std::size_t>(x)] = static_cast<int>(i);
  }
  return moves_;
}

const std::vector<PendingPaint>& DrawBatch::Paints() {
  // The returned list stays valid only until the next call, which rebuilds it.
  live_.clear();
  for (const Held& held : paints_) {
    if (held.live) live_.push_back(held.paint);
  }
  return live_;
}

bool DrawBatch::Empty() const {
  return moves_.empty() &&
         std::none_of(paints_.begin(), paints_.end(), [](const Held& h) { return h.live; });
}

void DrawBatch::Clear() {
  for (const PendingMove& m : moves_) {
    for (int x = std::max(m.left, 0); x < std::min(m.right, width_); ++x)
      move_at_[static_cast<std::size_t>(x)] = -1;
  }
  moves_.clear();
  for (const std::uint32_t b : touched_)
    buckets_[b].clear();
  touched_.clear();
  paints_.clear();
  // Stamps live in paints_, which is now empty, so counting restarts from zero.
  stamp_ = 0;
}

}  // namespace cirrel
