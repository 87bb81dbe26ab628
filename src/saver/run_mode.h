#pragma once

// How the program runs: the saver's window's run modes.

#include <cstdint>

namespace cirrel {

enum RunMode : std::int32_t {
  rmConfig = 1,
  rmDefault = 2,
  rmSaver = 3,
  rmPreview = 4,
};

}  // namespace cirrel
