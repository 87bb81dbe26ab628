#pragma once

#include <string>
#include <vector>

namespace cirrel {

// Adds the font folders the program looks in beside fontconfig's own to fontconfig's set for this
// process, once: Wine's font folder where it is installed (fonts-wine), which holds a Tahoma that
// fontconfig does not list. Every font lookup of the program calls it first.
void AddProgramFontFolders();

// The family names a font choice can offer, each once, in no particular order: every family
// fontconfig knows, and the familiar names it stands a look-alike in for ("Courier New" where a
// metric-compatible face is installed), so that a stored choice of such a name is found again.
// The names are fontconfig's, in UTF-8.
std::vector<std::string> InstalledFontFamilies();

}  // namespace cirrel
