/*
 * Turns option texts into checked values; each parser accepts only plain digits first, then
 * applies its own range, and throws std::invalid_argument naming the option and quoting the text
 * as ShownValue shows it.
 */
#include "startup/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/display_scale.h"
#include "platform/text/shown_text.h"
#include "platform/text/str_to_int.h"

namespace cirrel {

namespace {

// Inclusive bounds, compared as unsigned long long against the parsed numbers before any narrowing
// cast.
constexpr unsigned long long kMaxSide = 16384;      // pixels, either way
constexpr unsigned long long kMinInterval = 1;      // ms
constexpr unsigned long long kMaxInterval = 60000;  // ms
constexpr unsigned long long kMaxIdleSeconds = 86400;  // a day

// The whole text as an unsigned number in the given base, or nothing.
std::optional<unsigned long long> WholeNumber(const std::string& text, int base) {
  const auto digit = [base](char c) {
    const auto u = static_cast<unsigned char>(c);
    return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
  };
  // The digit check runs before stoull because stoull would also take leading spaces, a sign ("-1"
  // wraps to a huge value) and a 0x prefix in base 16; an empty text is refused here too.
  if (text.empty() || !std::all_of(text.begin(), text.end(), digit)) return std::nullopt;
  try {
    // Only an out-of-range value can throw here, since every character is already a digit of the
    // base; too big a number becomes nothing rather than an exception.
    return std::stoull(text, nullptr, base);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace

std::int64_t ParseCountOption(const std::string& text, const std::string& option) {
  const auto value = WholeNumber(text, 10);
  // Capping at INT64_MAX keeps the cast below exact.
  if (!value || *value > static_cast<unsigned long long>(INT64_MAX)) {
    throw std::invalid_argument(option + " takes a whole number of 0 or more, not " +
                                ShownValue(text));
  }
  return static_cast<std::int64_t>(*value);
}

std::int64_t ParseIdleSecondsOption(const std::string& text) {
  const auto value = WholeNumber(text, 10);
  if (!value || *value < 1 || *value > kMaxIdleSeconds) {
    throw std::invalid_argument("--on-idle takes seconds from 1 to " +
                                std::to_string(kMaxIdleSeconds) + ", not " + ShownValue(text));
  }
  return static_cast<std::int64_t>(*value);
}

std::uint32_t ParseSeedOption(const std::string& text) {
  // A signed reading is tried first, so "-1" is taken and wraps to 4294967295.
  if (const auto value = TryStrToInt(text)) return static_cast<std::uint32_t>(*value);
  // An unsigned decimal above the signed range, such as "3000000000", is taken here if it fits 32
  // bits.
  const auto big = WholeNumber(text, 10);
  if (!big || *big > 0xFFFFFFFFull) {
    throw std::invalid_argument("--seed takes a 32-bit number, not " + ShownValue(text));
  }
  return static_cast<std::uint32_t>(*big);
}

std::uint32_t ParseWindowIdOption(const std::string& text, const std::string& option) {
  // The length must exceed 2, so "0x" alone is read as decimal and refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const auto value = hex ? WholeNumber(text.substr(2), 16) : WholeNumber(text, 10);
  // Zero is refused, as is anything wider than 32 bits.
  if (!value || *value == 0 || *value > 0xFFFFFFFFull) {
    throw std::invalid_argument(
        option + " takes a window id, in decimal or as 0x and hex digits, not " + ShownValue(text));
  }
  return static_cast<std::uint32_t>(*value);
}

CanvasSize ParseSizeOption(const std::string& text) {
  // The first x or X splits the text: "640x480" gives 640 and 480, while "640x480x2" fails because
  // "480x2" is not all digits.
  const auto x = text.find_first_of("xX");
  const auto bad = [&] {
    return std::invalid_argument("--size takes WIDTHxHEIGHT, each from 1 to " +
                                 std::to_string(kMaxSide) + ", not " + ShownValue(text));
  };
  if (x == std::string::npos) throw bad();
  const auto w = WholeNumber(text.substr(0, x), 10);
  const auto h = WholeNumber(text.substr(x + 1), 10);
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide) throw bad();
  return CanvasSize{static_cast<int>(*w), static_cast<int>(*h)};
}

double ParseScaleOption(const std::string& text) {
  const auto point = text.find('.');
  const std::string whole = text.substr(0, point);
  // Both sides of the point must be non-empty digits, so ".5", "1.", "-1" and "1e3" never reach
  // from_chars.
  const bool digits = WholeNumber(whole, 10).has_value() &&
                      (point == std::string::npos || WholeNumber(text.substr(point + 1), 10));
  double value = 0;
  // After the check, from_chars reads the whole text as a decimal, for example "1.25" gives 1.25.
  if (digits) std::from_chars(text.data(), text.data() + text.size(), value);
  if (!digits || value < kMinScale || value > kMaxScale) {
    throw std::invalid_argument("--scale takes a decimal from 0.5 to 8, such as 1.25, not " +
                                ShownValue(text));
  }
  return value;
}

std::int32_t ParseIntervalOption(const std::string& text) {
  const auto value = WholeNumber(text, 10);
  if (!value || *value < kMinInterval || *value > kMaxInterval) {
    throw std::invalid_argument("--interval takes milliseconds from 1 to " +
                                std::to_string(kMaxInterval) + ", not " + ShownValue(text));
  }
  return static_cast<std::int32_t>(*value);
}

std::int32_t ParseDelayOption(const std::string& text) {
  const auto value = WholeNumber(text, 10);
  if (!value) {
    throw std::invalid_argument("-delay takes microseconds, a whole number of 0 or more, not " +
                                ShownValue(text));
  }
  // Rounds half up to whole milliseconds: 16667 µs gives 16 plus 1, so 17 ms, and 499 µs gives 0.
  const unsigned long long ms = *value / 1000 + (*value % 1000 >= 500 ? 1 : 0);
  // Clamped rather than refused: 0 becomes 1 and 100000000 becomes 60000, which then fits int32.
  return static_cast<std::int32_t>(std::clamp(ms, kMinInterval, kMaxInterval));
}

MonitorChoice ParseMonitorsOption(const std::string& text) {
  // Matching is exact and case-sensitive, so "All" is refused.
  if (text == "all") return MonitorChoice::kEvery;
  if (text == "primary") return MonitorChoice::kPrimary;
  if (text == "span") return MonitorChoice::kSpan;
  throw std::invalid_argument("--monitors takes all, primary or span, not " + ShownValue(text));
}

DisplayBackend ParseBackendOption(const std::string& text) {
  if (text == "x11") return DisplayBackend::kX11;
  if (text == "wayland") return DisplayBackend::kWayland;
  throw std::invalid_argument("--backend takes x11 or wayland, not " + ShownValue(text));
}

}  // namespace cirrel
