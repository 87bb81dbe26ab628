/*
 * Keeps a window's copy either as a table of pointers to cached cells on one square grid or, once
 * drawing leaves that grid, as a memory canvas built on demand. The first square block drawn fixes
 * the grid's square size. While no canvas exists, Cell, Fill and MoveColumns try to work on the
 * table and otherwise fall back to Pixels(), which paints every lit square into a new canvas. A
 * black fill of the whole copy drops the canvas and returns to the table, and ReadRow reads
 * whichever form is current.
 */
#include "platform/memory/frame_copy.h"

#include <algorithm>
#include <cstring>

namespace cirrel {

void FrameCopy::Resize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // An unchanged size keeps everything as it is, so the table is not turned into pixels for
  // nothing.
  if (width == width_ && height == height_) return;
  // An empty table counts as all black.
  const bool black = std::all_of(squares_.begin(), squares_.end(), [](Square s) { return !s; });
  // Pixels() builds the canvas at the old size before it is resized, so lit squares keep their
  // place.
  if (pixels_ || !black) {
    Pixels().Resize(width, height);
  } else {
    cell_ = 0;  // all black: the grid starts again with the next cell
    squares_.clear();
  }
  width_ = width;
  height_ = height;
}

void FrameCopy::Clear() {
  pixels_.reset();
  squares_.assign(static_cast<std::size_t>(Columns()) * static_cast<std::size_t>(Rows()), nullptr);
}

void FrameCopy::Cell(int x, int y, int width, int height, const std::uint8_t* columns) {
  if (x >= width_ || y >= height_ || x + width <= 0 || y + height <= 0) return;  // all outside
  if (!pixels_) {
    // The first square block fixes the square size; Clear() then sizes the table for the current
    // copy.
    if (cell_ == 0 && width == height && width > 0) {
      cell_ = width;
      Clear();
    }
    // With x + width > 0 and width == cell_, an x on the grid cannot be negative: for squares of
    // 8, x = -8 was rejected above, so the smallest is 0.
    if (width == cell_ && height == cell_ && OnGrid(x) && OnGrid(y)) {
      At(x / cell_, y / cell_) = columns;
      return;
    }
  }
  Pixels().DrawColumns(x, y, columns, width, height);
}

void FrameCopy::Fill(const Rect& area, ColourRef colour) {
  const Rect clipped{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, width_),
                     std::min(area.Bottom, height_)};
  if (clipped.Left >= clipped.Right || clipped.Top >= clipped.Bottom) return;
  // A black fill of the whole copy is the one way back from pixels to the table.
  if (colour == kBlack && clipped.Left == 0 && clipped.Top == 0 && clipped.Right == width_ &&
      clipped.Bottom == height_) {
    Clear();
    return;
  }
  if (!pixels_ && FillSquares(clipped, colour)) return;
  Pixels().FillArea(clipped, colour);
}

bool FrameCopy::FillSquares(const Rect& area, ColourRef colour) {
  if (colour != kBlack) return false;
  if (cell_ == 0) return true;  // black onto black
  // Example with squares of 8: area {4, 0, 16, 8} touches columns 0 and 1; column 0 starts before
  // 4 and is only partly covered, which fails if it is lit, while column 1 is nulled.
  const int first_column = area.Left / cell_, last_column = (area.Right - 1) / cell_;
  const int first_row = area.Top / cell_, last_row = (area.Bottom - 1) / cell_;
  // The part of a square inside the copy, whether the fill covers it.
  auto covered = [&](int column, int row) {
    return area.Left <= column * cell_ && area.Top <= row * cell_ &&
           area.Right >= std::min((column + 1) * cell_, width_) &&
           area.Bottom >= std::min((row + 1) * cell_, height_);
  };
  // A square covered in part keeps its other pixels: that is a square only when it is black.
  for (int column = first_column; column <= last_column; ++column) {
    for (int row = first_row; row <= last_row; ++row) {
      if (SquareAt(column, row) && !covered(column, row)) return false;
    }
  }
  for (int column = first_column; column <= last_column; ++column) {
    for (int row = first_row; row <= last_row; ++row) {
      if (covered(column, row)) At(column, row) = nullptr;
    }
  }
  return true;
}

void FrameCopy::MoveColumns(int left, int right, int top, int down) {
  left = std::max(left, 0);
  right = std::min(right, width_);
  top = std::max(top, 0);
  // Nothing lands inside the copy once top + down reaches the height.
  if (left >= right || down <= 0 || top + down >= height_) return;
  if (!pixels_) {
    if (cell_ == 0) return;  // black onto black
    // right may also be the copy's edge, where the last column of squares is partial.
    if (OnGrid(left) && (OnGrid(right) || right == width_) && OnGrid(top) && OnGrid(down)) {
      // Squares move down by whole squares; the last row's part below the copy is never shown.
      const int rows = Rows(), by = down / cell_, first = top / cell_;
      // top + down < height_ gives first + by < rows, so the source range is never empty; rows
      // first to first + by - 1 keep their old squares. Example: height 20, squares of 8, down 8,
      // top 0: rows is 3 and squares 0 and 1 move to rows 1 and 2.
      for (int column = left / cell_; column < (right + cell_ - 1) / cell_; ++column) {
        Square* squares = &At(column, 0);
        std::copy_backward(squares + first, squares + rows - by, squares + rows);
      }
      return;
    }
  }
  MemoryCanvas& pixels = Pixels();
  pixels.CopyRect(Rect{left, top + down, right, height_}, pixels,
                  Rect{left, top, right, height_ - down});
}

MemoryCanvas& FrameCopy::Pixels() {
  if (pixels_) return *pixels_;
  // Built at the current size; from here on the table is not read while the canvas exists, as
  // every method checks pixels_ first.
  pixels_.emplace(*backend_);
  pixels_->Resize(width_, height_);
  for (int column = 0; column < Columns(); ++column) {
    for (int row = 0; row < Rows(); ++row) {
      if (const Square square = SquareAt(column, row)) {
        pixels_->DrawColumns(column * cell_, row * cell_, square, cell_, cell_);
      }
    }
  }
  return *pixels_;
}

void FrameCopy::ReadRow(int y, int left, int right, std::uint8_t* out) const {
  if (pixels_) {
    pixels_->ReadRow(y, left, right, out);
    return;
  }
  if (cell_ == 0) {
    std::memset(out, 0, static_cast<std::size_t>(std::max(right - left, 0)));
    return;
  }
  // Squares hold their pixels column by column: for squares of 8, x = 10 and y = 3 read square
  // column 1 at byte (10 % 8) * 8 + 3 = 19.
  const int row = y / cell_, within = y % cell_;
  for (int x = left; x < right; ++x) {
    const Square square = SquareAt(x / cell_, row);
    out[x - left] = square ? square[(x % cell_) * cell_ + within] : 0;
  }
}

}  // namespace cirrel
