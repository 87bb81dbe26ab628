#pragma once

// A window's drawing of one tick, held back so that it reaches the server as fewer, larger
// requests: a software server's work is mostly per request and per pixel row, not per byte.
// The batch holds column moves (a strip of full columns slides down and its lowest rows leave the
// window, as a scrolled column does) and paints (fills and cell copies) whose rectangles never
// overlap. Sent in order, the moves first and then the paints, they give the very pixels that
// the drawing in its own order gives. What the batch cannot take that way it refuses, and the
// caller sends what is held first.

#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace cirrel {

struct PendingMove {
  int left = 0;  // columns left..right-1, all rows
  int right = 0;
  int down = 0;  // pixels
};

struct PendingPaint {
  Rect dest;  // inside the window, not empty
  bool fill = true;
  unsigned long value = 0;  // a fill's pixel value, or a cell copy's source pixmap
  int origin_x = 0;         // where a cell copy's source pixel (0, 0) lands
  int origin_y = 0;
  int lit_left = 0;  // the columns where the paint leaves pixels that are not black
  int lit_right = 0;
};

class DrawBatch {
 public:
  // The window's size; change it only while the batch is empty.
  void SetSize(int width, int height);
  // Each returns false, taking nothing, when the drawing cannot join what is held.
  bool AddMove(int left, int right, int down);
  bool AddPaint(const PendingPaint& paint);

  bool Empty() const;
  // The moves, left to right, with neighbouring columns that move alike joined.
  const std::vector<PendingMove>& Moves();
  // The paints, in no particular order: they do not overlap.
  const std::vector<PendingPaint>& Paints();
  void Clear();

 private:
  struct Held {
    PendingPaint paint;
    bool live = true;         // false once a later paint covers it or it left the window
    std::uint32_t stamp = 0;  // the last visit that saw it
  };
  // Visits each live paint that overlaps the area once, by its index. The paints are found
  // through squares of the window that list the paints over them, so that a tick's hundreds
  // of paints are not all compared with each other.
  template <typename Visit>
  void ForEachPaintIn(const Rect& area, Visit&& visit);
  void Keep(const PendingPaint& paint);
  void Index(std::uint32_t index);  // lists a paint in the squares it now covers
  // Whether one held paint covers the columns left..right-1 from the top down to `rows`.
  bool TopCovered(int left, int right, int rows);
  // The paints in the columns as the move takes them: down with the strip, and what lies in the
  // rows the move leaves alone stays there too.
  void MovePaints(int left, int right, int down);

  int width_ = 0;
  int height_ = 0;
  int across_ = 1;  // squares
  int down_ = 1;
  std::vector<PendingMove> moves_;
  std::vector<int> move_at_;  // per pixel column: the move of that column, or -1
  std::vector<Held> paints_;
  std::vector<std::vector<std::uint32_t>> buckets_;  // per square: paints listed there
  std::vector<std::uint32_t> touched_;               // squares that list any paint
  std::vector<std::uint32_t> found_;
  std::vector<PendingPaint> live_;
  std::uint32_t stamp_ = 0;
};

}  // namespace cirrel
