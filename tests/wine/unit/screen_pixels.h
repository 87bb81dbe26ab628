#pragma once

// What a device context shows, read back as pixels for a test.

#include <cstdint>
#include <vector>

#include "platform/win32/windows_api.h"

namespace cirrel::win32 {

// The pixels of an area of the device context, row by row, as 0x00RRGGBB.
std::vector<std::uint32_t> PixelsOf(HDC dc, const RECT& area);

}  // namespace cirrel::win32
