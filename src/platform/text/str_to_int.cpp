/*
 * Parses a whole string as a 32-bit signed integer or reports failure. TryStrToInt skips spaces,
 * takes a sign and a "$" or "0x" prefix, then accumulates digits in 64 bits; StrToInt wraps it and
 * throws ConversionError.
 */
#include "platform/text/str_to_int.h"

namespace cirrel {

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool negative = false;
  // Only spaces count as blanks; a trailing space fails later as a non-digit.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after the prefix, as in "-", "$" or "0x", fails.
  if (i == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Checked after every digit, so the 64-bit magnitude can never overflow.
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  }
  if (base == 16) {
    // A hexadecimal number names the 32 bits directly.
    auto bits = static_cast<std::uint32_t>(magnitude);
    // Negation wraps: "-$1" gives 0xFFFFFFFF, that is -1, and "$FFFFFFFF" is -1 too.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  // "-2147483648" is allowed; "2147483648" is not.
  const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (magnitude > limit) return std::nullopt;
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace cirrel
