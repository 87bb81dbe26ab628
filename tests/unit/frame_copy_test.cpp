// A window's frame copy against a memory canvas given the same drawing: the same pixels whether it
// holds cells by reference or has turned into pixels.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/memory/frame_copy.h"

namespace cirrel::test {

namespace {

constexpr int kCell = 6;

// Cached cells: column by column, colour indices 0 (black) to 3.
std::vector<std::vector<std::uint8_t>> Cells(ColourTable& colours) {
  for (ColourRef c : {0x0000FFu, 0x00FF00u, 0xFF0000u})
    colours.IndexOf(c);
  std::vector<std::vector<std::uint8_t>> cells;
  for (int k = 0; k < 4; ++k) {
    std::vector<std::uint8_t> pixels(kCell * kCell);
    for (int i = 0; i < kCell * kCell; ++i) {
      pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * (k + 1) / 5 + k) % 4);
    }
    cells.push_back(pixels);
  }
  return cells;
}

// The frame copy's pixels, row by row, as ReadRow gives them over a whole row and in pieces.
std::vector<std::uint8_t> Rows(const FrameCopy& frame) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(frame.Width() * frame.Height()));
  for (int y = 0; y < frame.Height(); ++y) {
    std::uint8_t* row = out.data() + static_cast<std::ptrdiff_t>(y) * frame.Width();
    const int middle = frame.Width() / 3;
    frame.ReadRow(y, 0, middle, row);
    frame.ReadRow(y, middle, frame.Width(), row + middle);
  }
  return out;
}

std::vector<std::uint8_t> Rows(const MemoryCanvas& canvas) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(canvas.Width() * canvas.Height()));
  for (int y = 0; y < canvas.Height(); ++y) {
    canvas.ReadRow(y, 0, canvas.Width(),
                   out.data() + static_cast<std::ptrdiff_t>(y) * canvas.Width());
  }
  return out;
}

// Draws on both, as the X11 window canvas draws on its copy.
struct Pair {
  MemoryBackend backend;
  std::vector<std::vector<std::uint8_t>> cells = Cells(backend.colours);
  FrameCopy frame{backend};
  MemoryCanvas canvas{backend};

  Pair(int width, int height) { Resize(width, height); }
  void Resize(int width, int height) {
    frame.Resize(width, height);
    canvas.Resize(width, height);
  }
  void Cell(int x, int y, int k) {
    const auto& pixels = cells[static_cast<std::size_t>(k)];
    frame.Cell(x, y, kCell, kCell, pixels.data());
    canvas.DrawColumns(x, y, pixels.data(), kCell, kCell);
  }
  void Fill(const Rect& area, ColourRef colour) {
    frame.Fill(area, colour);
    canvas.FillArea(area, colour);
  }
  void Move(int left, int right, int top, int down) {
    frame.MoveColumns(left, right, top, down);
    const int h = canvas.Height();
    if (down > 0 && top + down < h) {
      canvas.CopyRect(Rect{left, top + down, right, h}, canvas, Rect{left, top, right, h - down});
    }
  }
};

}  // namespace

// What the rain draws (cells on the grid, black squares, column moves by whole cells) keeps the
// copy holding cells, on a frame whose sides are not whole cells.
TEST(FrameCopy, TheRainsDrawingIsHeldByReference) {
  Pair pair(40, 33);  // 6 full and one partial column and row of squares
  std::mt19937 random(7);
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  pair.Fill(Rect{0, 0, 41, 34}, kBlack);
  pair.Fill(Rect{0, 0, 2100, 2100}, kBlack);
  for (int step = 0; step < 3000; ++step) {
    const int column = pick(7), row = pick(6);
    switch (pick(4)) {
      case 0:
      case 1:
        pair.Cell(column * kCell, row * kCell, pick(4));
        break;
      case 2:
        pair.Fill(Rect{column * kCell, row * kCell, column * kCell + kCell, row * kCell + kCell},
                  kBlack);
        break;
      default:
        pair.Move(column * kCell, column * kCell + kCell * (1 + pick(2)), 0, kCell);
        pair.Move(column * kCell, 40, kCell * pick(3), kCell * (1 + pick(2)));
        break;
    }
    ASSERT_TRUE(pair.frame.HoldsCells()) << "step " << step;
    ASSERT_EQ(Rows(pair.frame), Rows(pair.canvas)) << "step " << step;
  }
}

// Anything off the grid turns the copy into pixels that go on matching; a black fill of the whole
// copy holds cells again.
TEST(FrameCopy, DrawingOffTheGridTurnsItIntoPixels) {
  struct OffGrid {
    const char* label;
    void (*draw)(Pair&);
  };
  const OffGrid cases[] = {
      {"cell off the grid", [](Pair& p) { p.Cell(3, 2, 1); }},
      {"part of a lit square blacked",
       [](Pair& p) {
         p.Fill(Rect{1, 1, 4, 4}, kBlack);
       }},
      {"coloured fill",
       [](Pair& p) {
         p.Fill(Rect{8, 8, 9, 20}, 0x00FF00);
       }},
      {"move by part of a cell", [](Pair& p) { p.Move(0, 12, 0, 4); }},
      {"move of part of a column of squares", [](Pair& p) { p.Move(2, 12, 0, kCell); }},
      {"resize", [](Pair& p) { p.Resize(45, 30); }},
  };
  for (const OffGrid& c : cases) {
    SCOPED_TRACE(c.label);
    Pair pair(40, 33);
    for (int k = 0; k < 20; ++k)
      pair.Cell(k % 6 * kCell, k / 6 * kCell, k % 4);
    pair.Fill(Rect{12, 6, 24, 12}, kBlack);  // whole squares, and partial ones that are black
    pair.Fill(Rect{30, 27, 40, 33}, kBlack);
    ASSERT_TRUE(pair.frame.HoldsCells());
    c.draw(pair);
    EXPECT_FALSE(pair.frame.HoldsCells());
    EXPECT_EQ(Rows(pair.frame), Rows(pair.canvas));
    pair.Move(0, 40, 0, kCell);
    pair.Cell(6, 6, 2);
    EXPECT_EQ(Rows(pair.frame), Rows(pair.canvas));
    pair.Fill(Rect{-5, -5, 100, 100}, kBlack);
    EXPECT_TRUE(pair.frame.HoldsCells());
    pair.Cell(12, 0, 3);
    EXPECT_EQ(Rows(pair.frame), Rows(pair.canvas));
  }
}

// Drawing wholly outside the copy changes nothing, and an all-black copy resizes as black.
TEST(FrameCopy, OutsideDrawingAndBlackResizesKeepItHoldingCells) {
  Pair pair(20, 20);
  pair.Cell(-kCell, 0, 1);
  pair.Cell(24, 0, 1);
  pair.Fill(Rect{20, 0, 30, 30}, 0x0000FF);
  pair.Move(0, 20, 0, 20);
  EXPECT_TRUE(pair.frame.HoldsCells());
  pair.Resize(31, 17);
  EXPECT_TRUE(pair.frame.HoldsCells());
  pair.Cell(30, 12, 2);
  EXPECT_EQ(Rows(pair.frame), Rows(pair.canvas));
}

}  // namespace cirrel::test
