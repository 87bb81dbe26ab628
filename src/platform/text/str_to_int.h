#pragma once

// Text-to-integer conversion with the run-time library's rules: optional leading blanks, an
// optional sign, decimal digits or a hexadecimal number after "$" or "0x", and nothing after it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cirrel {

class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::optional<std::int32_t> TryStrToInt(std::string_view text);

// Raises ConversionError "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

}  // namespace cirrel
