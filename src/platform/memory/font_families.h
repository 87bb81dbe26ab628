#pragma once

#include <string>
#include <vector>

namespace cirrel {

// The family names a font choice can offer, each once, in no particular order: every family
// fontconfig knows, and the familiar names it stands a look-alike in for ("Courier New" where a
// metric-compatible face is installed), so that a stored choice of such a name is found again.
std::vector<std::string> InstalledFontFamilies();

}  // namespace cirrel
