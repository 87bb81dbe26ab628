#pragma once

// The saver on a Wayland compositor: a rain on every output, each at the output's own size and
// scale, ticked by one timer; input on any surface ends them all. Outputs that come while it runs
// get a rain; one that goes takes its rain away, and the saver ends when none is left. As a
// wallpaper the rains sit in the background layer, take no input and run until a signal.

#include "saver/saver_run.h"

namespace cirrel {

// Runs until the saver ends; returns the exit code. Raises WaylandUnavailable when there is no
// compositor, or one without the shell the request needs, and WaylandConnectionLost when the
// connection breaks or the compositor stops answering.
int RunWaylandSaver(const SaverParts& parts);

}  // namespace cirrel
