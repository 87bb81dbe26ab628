#pragma once

// The values of the command-line options that the headless and the windowed runs share. Each
// raises std::invalid_argument with a one-line message naming the option when the text is wrong.

#include <cstdint>
#include <string>

namespace cirrel {

// A whole number of 0 or more, in decimal.
std::int64_t ParseCountOption(const std::string& text, const std::string& option);

// A 32-bit seed: a signed 32-bit integer as StrToInt reads it, or an unsigned decimal up to 2^32-1.
std::uint32_t ParseSeedOption(const std::string& text);

// An X window id: decimal, or hexadecimal after 0x; from 1 to 2^32-1.
std::uint32_t ParseWindowIdOption(const std::string& text, const std::string& option);

}  // namespace cirrel
