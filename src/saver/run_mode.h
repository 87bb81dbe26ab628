#pragma once

// How the program runs: the saver's window's run modes, and the name the saver shows and is
// known by (its window title, its profile section, the Windows single-copy mutex).

#include <cstdint>

namespace cirrel {

enum RunMode : std::int32_t {
  rmConfig = 1,
  rmDefault = 2,
  rmSaver = 3,
  rmPreview = 4,
};

// The mutex name and the application title.
inline constexpr const char* kApplicationTitle = "Screen Saver.Cirrel";

}  // namespace cirrel
