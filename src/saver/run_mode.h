#pragma once

// How the program runs: the saver's window's run modes.

#include <cstdint>

namespace cirrel {

enum class RunMode : std::int32_t {
  kConfig = 1,
  kDefault = 2,
  kSaver = 3,
  kPreview = 4,
};

}  // namespace cirrel
