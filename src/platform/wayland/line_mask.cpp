#include "platform/wayland/line_mask.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cirrel {

namespace {

// Bits [from, to) of a word, 0 <= from < to <= 64.
std::uint64_t BitsBetween(int from, int to) {
  const std::uint64_t upto = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return upto & ~((std::uint64_t{1} << from) - 1);
}

// Bit k set where byte k (in memory order) of the eight is not 0.
std::uint64_t EightBits(std::uint64_t eight) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t high = (((eight & kLow7) + kLow7) | eight) & ~kLow7;  // 0x80 per such byte
  if constexpr (std::endian::native == std::endian::little) {
    return ((high >> 7) * 0x0102040810204080ULL) >> 56;  // gathers the bytes' low bits
  }
  std::uint64_t bits = 0;
  for (int k = 0; k < 8; ++k)  // byte k is the k-th from the top
    bits |= ((high >> (63 - 8 * k)) & 1) << k;
  return bits;
}

}  // namespace

void LineMask::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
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
    const int to = w == last ? (bottom - 1) % 64 + 1 : 64;
    words[w] |= BitsBetween(from, to);
  }
  any_ = true;
}

void LineMask::MarkRows(int band, int top, const std::uint8_t* rows, int count) {
  if (band < 0 || band >= bands_) return;
  std::uint64_t* words = Words(band);
  int i = std::max(0, -top);
  count = std::min(count, height_ - top);
  std::uint64_t marked = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, rows + i, 8);
    if (eight == 0) continue;  // the usual case between glyphs
    const std::uint64_t bits = EightBits(eight);
    const int y = top + i, shift = y % 64;
    words[y / 64] |= bits << shift;
    if (shift > 56) words[y / 64 + 1] |= bits >> (64 - shift);
    marked |= bits;
  }
  for (; i < count; ++i) {
    if (rows[i] == 0) continue;
    const int y = top + i;
    words[y / 64] |= std::uint64_t{1} << (y % 64);
    marked = 1;
  }
  any_ = any_ || marked != 0;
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
