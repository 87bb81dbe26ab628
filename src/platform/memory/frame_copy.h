#pragma once

// A window's copy of what it shows, to paint again what the display loses. The rain draws whole
// cells on one grid, black squares and column moves by whole cells; while everything drawn is of
// that kind, the copy keeps for each grid square only which cached cell it shows, so a tick costs a
// few pointer writes in a small table instead of thousands of scattered pixel writes. Anything else
// turns the copy into a memory canvas, until the next black fill of the whole copy.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/memory/memory_canvas.h"

namespace cirrel {

class FrameCopy {
 public:
  explicit FrameCopy(MemoryBackend& backend) : backend_(&backend) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  MemoryBackend& Backend() const { return *backend_; }
  // Kept pixels stay where they were; new ones are black.
  void Resize(int width, int height);

  // A block of width x height colour indices, stored column by column, that stays where it is for
  // as long as the backend lives (a cached cell), drawn with its top left corner at (x, y).
  void Cell(int x, int y, int width, int height, const std::uint8_t* columns);
  void Fill(const Rect& area, ColourRef colour);
  // Rows top to Height() - down - 1 of columns left to right - 1 move down by `down`.
  void MoveColumns(int left, int right, int top, int down);
  // The copy as a memory canvas, for drawing of any other kind.
  MemoryCanvas& Pixels();

  // Row y's colour indices, columns left to right - 1 (within the copy), into out.
  void ReadRow(int y, int left, int right, std::uint8_t* out) const;
  // Whether the copy holds cells by reference (not pixels): a column move then costs as little
  // for black columns as for lit ones.
  bool HoldsCells() const { return !pixels_; }

 private:
  using Square = const std::uint8_t*;  // a cached cell's pixels; null: black
  int Columns() const { return cell_ > 0 ? (width_ + cell_ - 1) / cell_ : 0; }
  int Rows() const { return cell_ > 0 ? (height_ + cell_ - 1) / cell_ : 0; }
  Square& At(int column, int row) {
    return squares_[static_cast<std::size_t>(column) * static_cast<std::size_t>(Rows()) +
                    static_cast<std::size_t>(row)];
  }
  Square SquareAt(int column, int row) const {
    return squares_[static_cast<std::size_t>(column) * static_cast<std::size_t>(Rows()) +
                    static_cast<std::size_t>(row)];
  }
  bool OnGrid(int value) const { return cell_ > 0 && value % cell_ == 0; }
  // All black, holding cells by reference again.
  void Clear();
  bool FillSquares(const Rect& area, ColourRef colour);

  MemoryBackend* backend_;
  int width_ = 0;
  int height_ = 0;
  int cell_ = 0;                        // the grid's square, once a cell has been drawn
  std::vector<Square> squares_;         // column by column
  std::optional<MemoryCanvas> pixels_;  // once drawing left the grid
};

}  // namespace cirrel
