#pragma once

#include <iosfwd>

#include "saver/rain.h"

namespace cirrel {

// The rain state as text: the grid, the live streams, the shock, the flash clock, custom mode.
void DumpGrid(const RainState& state, std::ostream& out);

}  // namespace cirrel
