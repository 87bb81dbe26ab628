#pragma once

// The saver and the preview on X11, and the saver drawing for an X screen-saver daemon.

#include "saver/saver_run.h"

namespace cirrel {

// Opens the display, makes the windows the parts' request asks for and runs the saver in them
// until they close; returns the exit code. Raises when there is no display or no window to draw
// in (X11Unavailable, X11WindowError, with a one-line message).
int RunX11Saver(const SaverParts& parts);

}  // namespace cirrel
