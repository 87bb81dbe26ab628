#pragma once

// The LZW coder of GIF image data, made for recordings whose frames are mostly long runs of the
// "unchanged" index. Its string table is indexed directly by (code, pixel), and a run of one
// index that the table already spells is crossed in one step. The codes it writes are the ones
// the classic hashing coder writes for the same pixels: a clear code first, a clear whenever the
// table reaches code 4095, and each code as wide as the decoder expects it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cirrel {

class GifLzwEncoder {
 public:
  // min_code_size is the byte before an image's data: 2 to 8 (pixel indices below 1 << it).
  explicit GifLzwEncoder(int min_code_size);

  // Appends the coded pixels to out as data sub-blocks (a length byte, then 1 to 255 bytes),
  // without the empty block that ends them. Pixels must be below 1 << min_code_size.
  void Encode(const std::uint8_t* pixels, std::size_t count, std::vector<std::uint8_t>& out);

 private:
  static constexpr int kMaxCode = 4095;

  void Reset();
  // Codes count >= 1 pixels: every code but the clear that starts and the end code.
  void Code(const std::uint8_t* pixels, std::size_t count);
  void Put(int code) {
    bits_ |= static_cast<std::uint64_t>(code) << bit_count_;
    bit_count_ += width_;
    if (bit_count_ >= 32) Spill();
    // The decoder widens its codes once the next code it will define no longer fits.
    if (next_code_ >= (1 << width_)) ++width_;
  }
  // Moves 32 finished bits into bytes_.
  void Spill();
  void Split(std::vector<std::uint8_t>& out);

  int min_code_size_;
  int symbols_;
  int clear_code_;
  int next_code_ = 0;
  int width_ = 0;
  // child_[code * symbols_ + pixel]: the code of that string plus pixel, 0 when none.
  std::vector<std::uint16_t> child_;
  // run_code_[pixel * 4096 + n]: the code of n times pixel; run_length_[pixel]: the longest
  // such string in the table.
  std::vector<std::uint16_t> run_code_;
  std::vector<std::uint16_t> run_length_;
  // Bits not yet in bytes_ (bit_count_ < 32 between codes), and the bytes so far.
  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::size_t byte_count_ = 0;
};

}  // namespace cirrel
