#pragma once

// The installed font families, from GDI's font enumeration.

#include <string>
#include <vector>

namespace cirrel::win32 {

// Every family name once, in the order GDI gives them; the vertical ("@") faces left out.
std::vector<std::string> InstalledFontFamilies();

}  // namespace cirrel::win32
