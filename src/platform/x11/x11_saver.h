#pragma once

// The saver and the preview on X11, and the saver drawing for an X screen-saver daemon.

#include <iosfwd>

#include "startup/saver_launch.h"

namespace cirrel {

// Opens the display, makes the window the launch asks for and runs the saver in it until the
// window closes. Returns the exit code; a failure is reported as one line on `err`.
int RunX11Saver(const SaverLaunch& launch, std::ostream& err);

}  // namespace cirrel
