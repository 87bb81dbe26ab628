#pragma once

// The X server's idle time (the MIT-SCREEN-SAVER extension) as an idle source, read at a low
// rate: a quarter of the idle time, at most every 5 s. Whatever resets the server's idle time
// (input, or a video player's XResetScreenSaver) holds the saver off; the extension's "disabled"
// state (xset s off) is the server's own blanking turned off, not a request not to idle, and
// holds nothing.

#include <chrono>
#include <memory>

#include "platform/idle_source.h"

namespace cirrel {

// A source on $DISPLAY for the given idle time; nothing when no X server answers or it lacks the
// extension.
std::unique_ptr<IdleSource> ConnectX11Idle(std::chrono::seconds idle_time);

}  // namespace cirrel
