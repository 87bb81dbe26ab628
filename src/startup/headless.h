#pragma once

// The saver's life with no display: create, show and N ticks on the memory canvas, with the
// stored settings. `--dump-grid` prints the state after the last tick; `--record` writes every
// tick as a frame of an animated GIF.

#include <iosfwd>

#include "startup/saver_launch.h"

namespace cirrel {

// Runs the --record or --dump-grid launch; returns the exit code. Messages go to err, the grid
// dump to out. A recording ends with a line on err that says what it wrote, and with `progress`
// keeps a line up to date there.
int RunHeadless(const LaunchRequest& request, std::ostream& out, std::ostream& err, bool progress);

}  // namespace cirrel
