#pragma once

// Which lines of a 32-bit image differ from the canvas it shows. A line is kLineWidth pixels of
// one row, one 64-byte cache line of the image (its rows start on one): the least a buffer is
// written in. The image's columns go in bands of a line's width, and each band holds one bit a
// row, so marking a cell or a scrolled strip sets a few runs of bits, and bringing an image level
// walks the runs of set bits band by band.

#include <bit>
#include <cstdint>
#include <vector>

namespace cirrel {

class LineMask {
 public:
  static constexpr int kLineWidth = 16;

  // A mask for an image of that size, with every line marked.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Bands() const { return bands_; }
  bool Empty() const { return !any_; }

  void MarkAll();
  // Rows [top, bottom) of the band.
  void Mark(int band, int top, int bottom);
  // Row top + i of the band for each bit i set in `bits` (rows past the image are left out).
  void MarkBits(int band, int top, std::uint64_t bits);
  // The lines marked in either; a mask of another size marks them all (the image is remade).
  void Add(const LineMask& other);
  void Clear();

  // Calls f(band, top, bottom) for each run of marked rows [top, bottom) in a band: a block of 64
  // rows at a time from the top, and in each block band by band, so that an image is written
  // down its rows and not a column of pages at a time. A run does not cross a block's edge.
  template <typename F>
  void ForEachRun(F f) const {
    if (!any_) return;
    for (int w = 0; w < words_; ++w) {
      for (int band = 0; band < bands_; ++band) {
        std::uint64_t bits = Words(band)[w];
        while (bits != 0) {
          const int top = std::countr_zero(bits);
          const int length = std::countr_one(bits >> top);
          f(band, w * 64 + top, w * 64 + top + length);
          bits &= length + top == 64 ? 0 : ~std::uint64_t{0} << (top + length);
        }
      }
    }
  }

 private:
  std::uint64_t* Words(int band) {
    return bits_.data() + static_cast<std::ptrdiff_t>(band) * words_;
  }
  const std::uint64_t* Words(int band) const {
    return bits_.data() + static_cast<std::ptrdiff_t>(band) * words_;
  }
  int width_ = 0;
  int height_ = 0;
  int bands_ = 0;
  int words_ = 0;  // 64-bit words a band
  bool any_ = false;
  std::vector<std::uint64_t> bits_;
};

}  // namespace cirrel
