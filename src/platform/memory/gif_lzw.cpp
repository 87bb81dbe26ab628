/*
 * Turns a frame's pixel indices into GIF LZW codes, packed least significant bit first and cut
 * into data sub-blocks. Encode checks that the pixels fit the code size, resets the bit buffer and
 * table, and brackets Code's output with a clear code and an end code. Code walks the pixels
 * greedily, following child_ one pixel at a time and, inside a run of one index, jumping through
 * run_code_ with LeadingRun; each new string takes the next code until 4095, where a clear resets
 * the table. Spill and the final flush move bits into bytes_, reused from frame to frame, and
 * Split frames them for the caller.
 */
#include "platform/memory/gif_lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace cirrel {

namespace {

// Codes are at most 12 bits wide, so the table never holds more than 4096 of them.
constexpr int kTableSize = 4096;

// How many of the first `most` pixels equal `pixel`, eight at a time.
std::size_t LeadingRun(const std::uint8_t* pixels, std::size_t most, std::uint8_t pixel) {
  // The pixel copied into all eight bytes; a byte of the XOR is zero exactly where a pixel
  // matches.
  const std::uint64_t pattern = 0x0101010101010101ull * pixel;
  std::size_t n = 0;
  for (; n + 8 <= most; n += 8) {
    std::uint64_t word;
    std::memcpy(&word, pixels + n, sizeof word);
    const std::uint64_t differ = word ^ pattern;
    if (differ != 0) {
      // The first differing pixel is the lowest byte in memory, the low end of the word on a
      // little-endian machine: pixels 5, 5, 5, 7 against 5 give a first set bit in bits 24 to 31,
      // so 3.
      const int zeros = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                   : std::countl_zero(differ);
      return n + static_cast<std::size_t>(zeros / 8);
    }
  }
  while (n < most && pixels[n] == pixel)
    ++n;
  return n;
}

// Whether any of the pixels has a bit above those of `mask` (a power of two less one).
bool AnyAbove(const std::uint8_t* pixels, std::size_t count, int mask) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, pixels + i, sizeof word);
    seen |= word;
  }
  for (; i < count; ++i)
    seen |= pixels[i];
  // Each byte lane of seen holds the union of the pixel bits in that lane; for mask 3, a pixel 4
  // leaves bit 2 outside allowed.
  const std::uint64_t allowed = 0x0101010101010101ull * static_cast<std::uint8_t>(mask);
  return (seen & ~allowed) != 0;
}

}  // namespace

GifLzwEncoder::GifLzwEncoder(int min_code_size)
    : min_code_size_(min_code_size), symbols_(1 << min_code_size), clear_code_(1 << min_code_size) {
  if (min_code_size < 2 || min_code_size > 8) {
    throw std::invalid_argument("GIF code size must be 2 to 8");
  }
  // Child code 0 can stand for none, as every code a string gets is at least clear_code_ + 2.
  child_.assign(static_cast<std::size_t>(kTableSize) * static_cast<std::size_t>(symbols_), 0);
  run_code_.assign(static_cast<std::size_t>(kTableSize) * static_cast<std::size_t>(symbols_), 0);
  run_length_.assign(static_cast<std::size_t>(symbols_), 1);
  for (int s = 0; s < symbols_; ++s) {
    // A single pixel is its own code, so a run of length 1 is spelled without a new string.
    run_code_[static_cast<std::size_t>(s) * kTableSize + 1] = static_cast<std::uint16_t>(s);
  }
}

void GifLzwEncoder::Reset() {
  std::fill(child_.begin(), child_.end(), std::uint16_t{0});
  // run_code_ is not cleared: its entries beyond run_length_ are never read.
  std::fill(run_length_.begin(), run_length_.end(), std::uint16_t{1});
  next_code_ = clear_code_ + 2;
  width_ = min_code_size_ + 1;
}

void GifLzwEncoder::Spill() {
  // Grows by doubling so long frames stay linear; the added 4096 covers a first call on an empty
  // buffer.
  if (byte_count_ + 4 > bytes_.size()) bytes_.resize(bytes_.size() * 2 + 4096);
  for (int k = 0; k < 4; ++k) {
    // Bytes go out low first, the order in which GIF packs its codes.
    bytes_[byte_count_++] = static_cast<std::uint8_t>(bits_ >> (8 * k));
  }
  bits_ >>= 32;
  bit_count_ -= 32;
}

void GifLzwEncoder::Code(const std::uint8_t* pixels, std::size_t count) {
  const auto symbols = static_cast<std::size_t>(symbols_);
  std::uint16_t* const child = child_.data();
  // The current string; when it is `run` times `run_pixel` (run > 0), a run string.
  std::size_t current = pixels[0];
  std::uint8_t run_pixel = pixels[0];
  std::size_t run = 1;
  std::size_t i = 1;
  while (i < count) {
    const std::uint8_t pixel = pixels[i];
    const bool runs_on = run != 0 && pixel == run_pixel;
    // Example: with run_length_[3] at 5 and a current run of 2 threes, up to 3 more threes are
    // crossed in one LeadingRun, landing on the code of the run of that length.
    if (runs_on && run < run_length_[pixel]) {
      // The table spells this run up to run_length_: cross as much of it as the pixels allow.
      const std::size_t room = run_length_[pixel] - run;
      // taken is at least 1, as pixels[i] is the run's pixel, so the loop always advances.
      const std::size_t taken = LeadingRun(pixels + i, std::min(count - i, room), pixel);
      run += taken;
      i += taken;
      current = run_code_[static_cast<std::size_t>(pixel) * kTableSize + run];
      continue;
    }
    std::uint16_t& longer = child[current * symbols + pixel];
    if (longer != 0) {
      current = longer;
      run = 0;  // a run string that went on with its own pixel was crossed above
      ++i;
      continue;
    }
    // No longer string is in the table: the current one is written and the pixel starts the next.
    Put(static_cast<int>(current));
    // The table is full: the clear tells the decoder to start over, and Reset brings the code
    // width and next code back to match it.
    if (next_code_ >= kMaxCode) {
      Put(clear_code_);
      Reset();
    } else {
      const auto code = static_cast<std::uint16_t>(next_code_++);
      longer = code;
      if (runs_on) {
        // The longest run string of its pixel (else it would have been crossed) grows by one.
        run_length_[pixel] = static_cast<std::uint16_t>(run + 1);
        run_code_[static_cast<std::size_t>(pixel) * kTableSize + run + 1] = code;
      }
    }
    current = pixel;
    run_pixel = pixel;
    run = 1;
    ++i;
  }
  Put(static_cast<int>(current));
}

void GifLzwEncoder::Encode(const std::uint8_t* pixels, std::size_t count,
                           std::vector<std::uint8_t>& out) {
  if (AnyAbove(pixels, count, symbols_ - 1)) {
    throw std::invalid_argument("a GIF pixel beyond its code size");
  }
  byte_count_ = 0;
  bits_ = 0;
  bit_count_ = 0;
  Reset();
  Put(clear_code_);
  if (count > 0) Code(pixels, count);
  // clear_code_ + 1 is GIF's end-of-information code.
  Put(clear_code_ + 1);
  while (bit_count_ > 0) {
    if (byte_count_ == bytes_.size()) bytes_.resize(bytes_.size() + 8);
    bytes_[byte_count_++] = static_cast<std::uint8_t>(bits_);
    bits_ >>= 8;
    // The last byte may hold fewer than 8 bits; its high bits stay zero, and bit_count_ is kept
    // from going negative.
    bit_count_ = std::max(0, bit_count_ - 8);
  }
  Split(out);
}

void GifLzwEncoder::Split(std::vector<std::uint8_t>& out) {
  // Example: 600 bytes become blocks of 255, 255 and 90, each behind its length byte.
  for (std::size_t at = 0; at < byte_count_; at += 255) {
    const std::size_t length = std::min<std::size_t>(255, byte_count_ - at);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
}

}  // namespace cirrel
