#pragma once

// Reads numbers and texts off the front of a fuzz input. Past the end every read gives zeros or
// nothing, so any input, the empty one included, decodes to something.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cirrel::fuzz {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Empty() const { return at_ >= bytes_.size(); }
  std::uint8_t Byte() { return Empty() ? 0 : bytes_[at_++]; }
  std::uint16_t Half() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t Word() { return Half() | (std::uint32_t{Half()} << 16); }

  // Up to count bytes: fewer when the input ends first.
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    const std::size_t n = std::min(count, bytes_.size() - std::min(at_, bytes_.size()));
    std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return out;
  }
  std::string Text(std::size_t count) {
    const auto bytes = Bytes(count);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string Rest() { return Text(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace cirrel::fuzz
