#pragma once

// The values of the command-line options that the headless and the windowed runs share. Each
// raises std::invalid_argument with a one-line message naming the option when the text is wrong.

#include <cstdint>
#include <string>

#include "startup/saver_launch.h"

namespace cirrel {

// A whole number of 0 or more, in decimal.
std::int64_t ParseCountOption(const std::string& text, const std::string& option);

// The idle time of --on-idle: whole seconds from 1 to a day.
std::int64_t ParseIdleSecondsOption(const std::string& text);

// A 32-bit seed: a signed 32-bit integer as StrToInt reads it, or an unsigned decimal up to 2^32-1.
std::uint32_t ParseSeedOption(const std::string& text);

// An X window id: decimal, or hexadecimal after 0x; from 1 to 2^32-1.
std::uint32_t ParseWindowIdOption(const std::string& text, const std::string& option);

// WIDTHxHEIGHT, each from 1 to 16384.
CanvasSize ParseSizeOption(const std::string& text);

// A display scale: a decimal such as 1, 1.25 or 1.5 (digits, then maybe a point and digits), from
// 0.5 to 8.
double ParseScaleOption(const std::string& text);

// A timer interval in milliseconds, from 1 to 60000.
std::int32_t ParseIntervalOption(const std::string& text);

// An X screen-saver daemon's frame delay in microseconds, as a timer interval in milliseconds:
// rounded, and brought into the interval's range.
std::int32_t ParseDelayOption(const std::string& text);

// all, primary or span.
MonitorChoice ParseMonitorsOption(const std::string& text);

// x11 or wayland.
DisplayBackend ParseBackendOption(const std::string& text);

}  // namespace cirrel
