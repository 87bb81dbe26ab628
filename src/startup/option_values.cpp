#include "startup/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/str_to_int.h"
#include "saver/display_scale.h"

namespace cirrel {

namespace {

// The whole text as an unsigned number in the given base, or nothing.
std::optional<unsigned long long> WholeNumber(const std::string& text, int base) {
  const auto digit = [base](char c) {
    const auto u = static_cast<unsigned char>(c);
    return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
  };
  if (text.empty() || !std::all_of(text.begin(), text.end(), digit)) return std::nullopt;
  try {
    return std::stoull(text, nullptr, base);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace

std::int64_t ParseCountOption(const std::string& text, const std::string& option) {
  const auto value = WholeNumber(text, 10);
  if (!value || *value > static_cast<unsigned long long>(INT64_MAX)) {
    throw std::invalid_argument(option + " takes a whole number of 0 or more, not '" + text + "'");
  }
  return static_cast<std::int64_t>(*value);
}

std::uint32_t ParseSeedOption(const std::string& text) {
  if (const auto value = TryStrToInt(text)) return static_cast<std::uint32_t>(*value);
  const auto big = WholeNumber(text, 10);
  if (!big || *big > 0xFFFFFFFFull) {
    throw std::invalid_argument("--seed takes a 32-bit number, not '" + text + "'");
  }
  return static_cast<std::uint32_t>(*big);
}

std::uint32_t ParseWindowIdOption(const std::string& text, const std::string& option) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const auto value = hex ? WholeNumber(text.substr(2), 16) : WholeNumber(text, 10);
  if (!value || *value == 0 || *value > 0xFFFFFFFFull) {
    throw std::invalid_argument(
        option + " takes a window id, in decimal or as 0x and hex digits, not '" + text + "'");
  }
  return static_cast<std::uint32_t>(*value);
}

double ParseScaleOption(const std::string& text) {
  double scale = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, scale, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end || !(scale >= kMinScale) ||
      !(scale <= kMaxScale)) {
    throw std::invalid_argument("--scale takes a number from 0.25 to 8, such as 1.5, not '" + text +
                                "'");
  }
  return scale;
}

MonitorChoice ParseMonitorsOption(const std::string& text) {
  if (text == "all") return MonitorChoice::Every;
  if (text == "primary") return MonitorChoice::PrimaryOnly;
  if (text == "span") return MonitorChoice::Span;
  throw std::invalid_argument("--monitors takes all, primary or span, not '" + text + "'");
}

}  // namespace cirrel
