// Text to integer with the run-time library's rules.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/str_to_int.h"

namespace cirrel {
namespace {

// Each case pairs text with TryStrToInt's result: leading spaces and a sign are allowed, $ or 0x
// marks hexadecimal, 32-bit hex wraps to a signed value, and trailing text, fractions or
// out-of-range numbers give nullopt.
TEST(StrToIntRules, AcceptsDecimalAndHexadecimalWithinThirtyTwoBits) {
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"0", 0},
      {"30", 30},
      {"  42", 42},
      {"+7", 7},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"$1E", 30},
      {"0x1e", 30},
      {"0XFFFFFFFF", -1},
      {"-$10", -16},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"0x100000000", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(TryStrToInt(text), value) << "'" << text << "'";
  }
}

// StrToInt returns the value, or throws EConvertError whose message quotes the input.
TEST(StrToIntRules, RaisesWithTheTextQuoted) {
  EXPECT_EQ(StrToInt("-12"), -12);
  try {
    StrToInt("x1");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
}

}  // namespace
}  // namespace cirrel
