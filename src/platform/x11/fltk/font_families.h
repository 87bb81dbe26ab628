#pragma once

#include <string>
#include <vector>

namespace cirrel::fltk {

// The family names of every font fontconfig knows, each once, in no particular order.
std::vector<std::string> InstalledFontFamilies();

}  // namespace cirrel::fltk
