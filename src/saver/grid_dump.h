#pragma once

#include <iosfwd>

#include "saver/saver_form.h"

namespace cirrel {

// The rain state as text: the grid, the live streams, the shock, the flash clock, custom mode.
void DumpGrid(const TSaverForm& form, std::ostream& out);

}  // namespace cirrel
