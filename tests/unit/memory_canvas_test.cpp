// The memory canvas's mirrored copy, clipped at the edges of both surfaces.

#include <gtest/gtest.h>

#include "platform/memory/memory_canvas.h"

namespace cirrel::test {

namespace {

// Every pixel a colour of its own, so a copy shows where each one went.
void Paint(MemoryCanvas& canvas, int width, int height, TColor base) {
  canvas.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      canvas.Brush.Color = base + static_cast<TColor>(y * width + x);
      canvas.FillRect(TRect{x, y, x + 1, y + 1});
    }
  }
}

std::vector<TColor> Pixels(const MemoryCanvas& canvas) {
  std::vector<TColor> out;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x)
      out.push_back(canvas.Pixel(x, y));
  }
  return out;
}

}  // namespace

struct MirrorCase {
  const char* label;
  TRect dest;  // Right < Left: mirrored
  TRect src;
  bool onto_itself;
};

class MirroredCopy : public testing::TestWithParam<MirrorCase> {};

// Source column i lands in destination column dest.Left - 1 - i, where both pixels exist.
TEST_P(MirroredCopy, MovesEachPixelThatExistsOnBothSurfaces) {
  const MirrorCase& c = GetParam();
  MemoryBackend backend;
  MemoryCanvas target(backend), other(backend);
  Paint(target, 7, 5, 0x100);
  Paint(other, 6, 4, 0x200);
  MemoryCanvas& source = c.onto_itself ? target : other;
  const std::vector<TColor> before = Pixels(source);
  std::vector<TColor> expected = Pixels(target);
  const int width = c.dest.Left - c.dest.Right;
  for (int y = 0; y < c.dest.Bottom - c.dest.Top; ++y) {
    for (int i = 0; i < width; ++i) {
      const int sx = c.src.Left + i, sy = c.src.Top + y;
      const int tx = c.dest.Left - 1 - i, ty = c.dest.Top + y;
      if (sx < 0 || sy < 0 || sx >= source.Width() || sy >= source.Height()) continue;
      if (tx < 0 || ty < 0 || tx >= target.Width() || ty >= target.Height()) continue;
      expected[static_cast<std::size_t>(ty * target.Width() + tx)] =
          before[static_cast<std::size_t>(sy * source.Width() + sx)];
    }
  }
  target.CopyRect(c.dest, source, c.src);
  EXPECT_EQ(Pixels(target), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, MirroredCopy,
    testing::Values(MirrorCase{"inside", {4, 1, 0, 4}, {1, 0, 5, 3}, false},
                    MirrorCase{"source_off_left_and_top", {5, 0, 1, 3}, {-2, -1, 2, 2}, false},
                    MirrorCase{"source_off_right_and_bottom", {6, 2, 2, 5}, {4, 2, 8, 5}, false},
                    MirrorCase{"target_off_left", {2, 1, -3, 3}, {0, 0, 5, 2}, false},
                    MirrorCase{"target_off_right_and_bottom", {10, 3, 4, 7}, {0, 0, 6, 4}, false},
                    MirrorCase{"nothing_on_both", {-1, 0, -4, 2}, {0, 0, 3, 2}, false},
                    MirrorCase{"onto_itself_overlapping", {6, 0, 1, 5}, {0, 0, 5, 5}, true},
                    MirrorCase{"onto_itself_clipped", {9, -1, 2, 3}, {-1, 0, 6, 4}, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace cirrel::test
