/*
 * Keeps one bit a row for each band of kLineWidth columns, in 64-bit words, with each band's words
 * side by side in bits_. Mark sets a run of rows, MarkBits ORs in a word of rows at any offset,
 * and Add ORs in another mask of the same size. any_ lets Clear and ForEachRun skip a mask with no
 * bit set.
 */
#include "platform/wayland/line_mask.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cirrel {

namespace {

// Bits [from, to) of a word, 0 <= from < to <= 64.
std::uint64_t BitsBetween(int from, int to) {
  // A shift by 64 is undefined, so a full upper end is built separately; BitsBetween(3, 7) is
  // 0b1111000.
  const std::uint64_t upto = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return upto & ~((std::uint64_t{1} << from) - 1);
}

}  // namespace

void LineMask::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Both counts round up: a width of 100 gives 7 bands, and a height of 130 gives 3 words a band.
  bands_ = (width_ + kLineWidth - 1) / kLineWidth;
  words_ = (height_ + 63) / 64;
  bits_.assign(static_cast<std::size_t>(bands_) * static_cast<std::size_t>(words_), 0);
  any_ = false;
  MarkAll();
}

void LineMask::MarkAll() {
  for (int band = 0; band < bands_; ++band)
    Mark(band, 0, height_);
}

void LineMask::Mark(int band, int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  if (band < 0 || band >= bands_ || top >= bottom) return;
  std::uint64_t* words = Words(band);
  const int first = top / 64, last = (bottom - 1) / 64;
  for (int w = first; w <= last; ++w) {
    const int from = w == first ? top % 64 : 0;
    // Rows [60, 130) set bits 60 to 63 of word 0, all of word 1, and bits 0 and 1 of word 2.
    const int to = w == last ? (bottom - 1) % 64 + 1 : 64;
    words[w] |= BitsBetween(from, to);
  }
  any_ = true;
}

void LineMask::MarkBits(int band, int top, std::uint64_t bits) {
  if (band < 0 || band >= bands_ || top >= height_) return;
  if (top < 0) {
    if (top <= -64) return;
    bits >>= -top;
    top = 0;
  }
  // With 100 rows and top 70 only the low 30 bits stay, so neither the word at top / 64 nor its
  // spill into the next word can pass the band's last word.
  if (height_ - top < 64) bits &= (std::uint64_t{1} << (height_ - top)) - 1;
  if (bits == 0) return;
  std::uint64_t* words = Words(band);
  const int shift = top % 64;
  words[top / 64] |= bits << shift;
  if (shift > 0 && (bits >> (64 - shift)) != 0) words[top / 64 + 1] |= bits >> (64 - shift);
  any_ = true;
}

void LineMask::Add(const LineMask& other) {
  if (other.width_ != width_ || other.height_ != height_) {
    MarkAll();
    return;
  }
  if (!other.any_) return;
  for (std::size_t i = 0; i < bits_.size(); ++i)
    bits_[i] |= other.bits_[i];
  any_ = true;
}

void LineMask::Clear() {
  if (!any_) return;
  std::fill(bits_.begin(), bits_.end(), std::uint64_t{0});
  any_ = false;
}

}  // namespace cirrel
