#pragma once

// The seat's keyboard and pointer over the saver's surfaces. Key presses (a modifier alone
// included; Tab without Ctrl or Alt is the form's focus key and does not count), button presses
// and pointer motion go to the events, motion in the compositor's layout coordinates so that
// moves across outputs add up. The pointer's image is hidden over the surfaces on request.

#include <cstdint>
#include <functional>
#include <set>

#include "platform/wayland/wayland_display.h"
#include "saver/saver_events.h"

struct wl_pointer;
struct wl_keyboard;
struct wl_surface;

namespace cirrel {

class WaylandInput {
 public:
  // `placeOf` gives the layout position of a surface's top-left corner (false: not ours).
  using PlaceOf = std::function<bool(wl_surface*, int& x, int& y)>;

  WaylandInput(WaylandDisplay& display, SaverEvents& events, PlaceOf place_of);
  WaylandInput(const WaylandInput&) = delete;
  WaylandInput& operator=(const WaylandInput&) = delete;
  ~WaylandInput();

  void SetPointerHidden(bool hidden);
  // The surface is about to go.
  void Forget(wl_surface* surface);

 private:
  struct Listeners;
  void Capabilities(std::uint32_t capabilities);
  void PointerAt(wl_surface* surface, double x, double y);
  void ApplyCursor();
  void Key(std::uint32_t key, bool pressed);

  WaylandDisplay& display_;
  SaverEvents& events_;
  PlaceOf place_of_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_surface* pointer_surface_ = nullptr;  // the surface the pointer is over
  std::uint32_t enter_serial_ = 0;
  bool pointer_hidden_ = false;
  std::set<std::uint32_t> held_;  // Ctrl and Alt keys down
};

}  // namespace cirrel
