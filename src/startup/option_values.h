#pragma once

// The values of the command-line options that the headless and the windowed runs share. Each
// raises std::invalid_argument with a one-line message naming the option when the text is wrong.

#include <cstdint>
#include <string>

#include "saver/monitor_layout.h"

namespace cirrel {

// A whole number of 0 or more, in decimal.
std::int64_t ParseCountOption(const std::string& text, const std::string& option);

// A 32-bit seed: a signed 32-bit integer as StrToInt reads it, or an unsigned decimal up to 2^32-1.
std::uint32_t ParseSeedOption(const std::string& text);

// An X window id: decimal, or hexadecimal after 0x; from 1 to 2^32-1.
std::uint32_t ParseWindowIdOption(const std::string& text, const std::string& option);

// A display scale: a decimal number (1, 1.25, 1.5, 2) from kMinScale to kMaxScale.
double ParseScaleOption(const std::string& text);

// Which monitors the full-screen saver covers: all, primary or span.
MonitorChoice ParseMonitorsOption(const std::string& text);

}  // namespace cirrel
