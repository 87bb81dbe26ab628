#include "platform/wayland/frame_history.h"

#include <algorithm>
#include <cstring>

#include "platform/wayland/damage_canvas.h"

namespace cirrel {

namespace {

constexpr int kBlockRows = 16;  // rows of the image drawn together

}  // namespace

void RowSweep::Start(const std::vector<TRect>& rects, int width, int height) {
  waiting_.clear();
  active_.clear();
  for (const TRect& r : rects) {
    const TRect c{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width),
                  std::min(r.Bottom, height)};
    if (c.Left < c.Right && c.Top < c.Bottom) waiting_.push_back(c);
  }
  // Latest top first: the next to start is at the back.
  std::sort(waiting_.begin(), waiting_.end(),
            [](const TRect& a, const TRect& b) { return a.Top > b.Top; });
}

const std::vector<TRect>& RowSweep::At(int top, int bottom) {
  std::erase_if(active_, [top](const TRect& r) { return r.Bottom <= top; });
  while (!waiting_.empty() && waiting_.back().Top < bottom) {
    active_.push_back(waiting_.back());
    waiting_.pop_back();
  }
  return active_;
}

bool FrameHistory::Reaches(std::uint64_t shown) const {
  return shown > 0 && shown <= newest_ && newest_ - shown < kKept;
}

std::uint64_t FrameHistory::Bring(const MemoryCanvas& canvas, const std::vector<TRect>& changes,
                                  const XrgbImage& image, std::uint64_t shown) {
  if (image.width == canvas.Width() && image.height == canvas.Height() && Reaches(shown)) {
    // Where the frames changed the same strip, its pixels are drawn once.
    missed_.SetBounds(image.width, image.height);
    missed_.Clear();
    for (const TRect& r : changes)
      missed_.Add(r);
    for (std::uint64_t f = shown + 1; f <= newest_; ++f) {
      for (const TRect& r : frames_[f % kKept])
        missed_.Add(r);
    }
    Draw(canvas, missed_.Rects(), image);
  } else {
    CopyToXrgb(canvas, TRect{0, 0, canvas.Width(), canvas.Height()}, image.pixels, image.stride);
  }
  ++newest_;
  frames_[newest_ % kKept] = changes;
  return newest_;
}

// Block by block of rows down the image, the canvas's pixels in the rectangles: each block of the
// image is visited once (a rectangle at a time would walk every page of the image for each tall
// strip), and each column of the canvas is read a cache line at a time.
void FrameHistory::Draw(const MemoryCanvas& canvas, const std::vector<TRect>& rects,
                        const XrgbImage& image) {
  const auto words = XrgbWords(canvas);
  const std::uint8_t* columns = canvas.ColumnPixels();
  const std::ptrdiff_t height = image.height;
  sweep_.Start(rects, image.width, image.height);
  for (int block = 0; block < image.height; block += kBlockRows) {
    for (const TRect& r : sweep_.At(block, block + kBlockRows)) {
      const std::ptrdiff_t top = std::max(r.Top, block);
      const std::ptrdiff_t bottom = std::min(r.Bottom, block + kBlockRows);
      for (std::ptrdiff_t x = r.Left; x < r.Right; ++x) {
        const std::uint8_t* column = columns + x * height;
        std::uint32_t* out = image.pixels + x;
        for (std::ptrdiff_t y = top; y < bottom; ++y)
          out[y * image.stride] = words[column[y]];
      }
    }
  }
}

}  // namespace cirrel
