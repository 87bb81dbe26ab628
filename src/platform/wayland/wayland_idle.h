#pragma once

// The compositor's idle notification as an idle source: ext-idle-notify-v1 where offered, else
// KDE's older org_kde_kwin_idle (KWin 5.27, sway 1.7). Both hold their idle news back while an
// idle inhibitor is active on a visible surface (a video playing), so the source itself never
// reports the session inhibited.

#include <chrono>
#include <memory>

#include "platform/idle_source.h"

namespace cirrel {

// A source on the compositor of $WAYLAND_DISPLAY for the given idle time; nothing when
// $WAYLAND_DISPLAY is unset, no compositor answers, or it offers neither protocol or no seat.
std::unique_ptr<IdleSource> ConnectWaylandIdle(std::chrono::seconds idle_time);

}  // namespace cirrel
