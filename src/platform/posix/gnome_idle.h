#pragma once

// GNOME's idle monitor (org.gnome.Mutter.IdleMonitor on the session bus) as an idle source: an
// idle watch for the idle time, and a watch for the user's return after each. Whether the
// session is asked not to idle comes from the session manager (org.gnome.SessionManager's
// IsInhibited for idling), asked before each start.

#include <chrono>
#include <memory>

#include "platform/idle_source.h"

namespace cirrel {

// A source on the session bus for the given idle time; nothing when there is no session bus or
// nothing on it answers as the idle monitor.
std::unique_ptr<IdleSource> ConnectGnomeIdle(std::chrono::seconds idle_time);

}  // namespace cirrel
