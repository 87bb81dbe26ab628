#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "saver/run_mode.h"

namespace cirrel {

// The run mode from the arguments after the program name: none configures; otherwise the first
// argument loses its first character, whatever it is, and the next one decides (C configures,
// P previews, anything else, a missing one included, runs the saver).
RunMode ChooseRunMode(const std::vector<std::string>& args);

// The preview host's handle from argument 2, converted as StrToInt does (raises ConversionError
// with the empty text when the argument is missing).
std::uint32_t PreviewHandleArgument(const std::vector<std::string>& args);

}  // namespace cirrel
