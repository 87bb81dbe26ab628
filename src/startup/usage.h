#pragma once

#include <string>

namespace cirrel {

// The text of --help: modes, options and files.
std::string UsageText();

// The text of --version.
std::string VersionText();

}  // namespace cirrel
