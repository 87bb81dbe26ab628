#pragma once

// What the X server lost of a window and the window has not painted again. The server reports a
// loss (Expose, GraphicsExpose) with the number of the last request it had handled from us; it
// paints the area with the window's background at once, so a copy within the window that it
// handles after that (a column scrolled down before the report was read) carries the loss on.
// Each area reported is followed through the copies sent after its request, and only what it
// reached is painted again: a loss near the top of a window costs what one near the bottom does.
// The copies are kept in a ring of fixed size, so a tick allocates nothing; a loss reported
// before the oldest copy kept may have been carried anywhere, and the whole window is lost.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/canvas.h"

namespace cirrel {

// Rectangles of a window, right column and bottom row excluded.
bool IsEmpty(const Rect& r);
Rect Intersection(const Rect& a, const Rect& b);
Rect Bounds(const Rect& a, const Rect& b);  // the smallest that holds both

class LostAreas {
 public:
  static constexpr std::size_t kDefaultCopiesKept = 4096;

  explicit LostAreas(std::size_t copies_kept = kDefaultCopiesKept);

  // A copy within the window, request `serial`: `source` moves by (dx, dy).
  void Copied(unsigned long serial, const Rect& source, int dx, int dy);
  // The server lost `area` when the last request it had handled was `serial`.
  void Lost(const Rect& area, unsigned long serial);
  bool Empty() const { return lost_.empty(); }
  // What to paint again for the losses noted since the last call, within a window of
  // width x height (nothing when that is empty); they are forgotten.
  std::optional<Rect> Take(int width, int height);
  // The server has handled every request up to `serial` and no loss it reports from now on is
  // older: the copies up to it can go.
  void Handled(unsigned long serial);

 private:
  struct Copy {
    unsigned long serial = 0;
    Rect source;
    int dx = 0, dy = 0;
  };
  struct Loss {
    Rect area;
    unsigned long serial = 0;
  };
  const Copy& At(std::size_t i) const { return ring_[(first_ + i) % ring_.size()]; }
  // The area that `loss` covers now, after the copies the server handled since.
  std::optional<Rect> Reach(const Loss& loss) const;

  std::vector<Copy> ring_;
  std::size_t first_ = 0;  // the oldest copy kept
  std::size_t count_ = 0;
  unsigned long known_after_ = 0;  // every copy sent after this request is kept
  std::vector<Loss> lost_;
};

}  // namespace cirrel
