#pragma once

// The seat's keyboard and pointer over the saver's surfaces. Key presses (a modifier alone
// included, each with whether it is Tab and whether Ctrl or Alt is held), button presses and
// pointer motion go to the events, motion in the compositor's layout coordinates so that
// moves across outputs add up. Where the compositor put the pointer is no move (see
// PointerTrack). The pointer's image is hidden over the surfaces on request.

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "platform/wayland/wayland_display.h"
#include "saver/saver_events.h"

struct wl_pointer;
struct wl_keyboard;
struct wl_surface;

namespace cirrel {

// `placeOf` gives the layout position of a surface's top-left corner (false: not ours).
using PlaceOf = std::function<bool(wl_surface*, int& x, int& y)>;

// The pointer over the saver's surfaces, in layout coordinates. Motion is the user's. An entry
// is the user's move only when the pointer comes straight from another of the saver's surfaces
// that is still there: a move across outputs. Any other entry is where the compositor put the
// pointer (the first report over a surface; or the surface under it went with its output and the
// compositor moved it to one that remains), which the move rule takes as the place moves count
// from.
class PointerTrack {
 public:
  PointerTrack(SaverEvents& events, PlaceOf place_of)
      : events_(events), place_of_(std::move(place_of)) {}

  void Enter(wl_surface* surface, double x, double y);
  void Leave(wl_surface* surface);
  void Motion(double x, double y);
  // The surface is about to go: the pointer is over it no more and came from nowhere.
  void Forget(wl_surface* surface);
  // The seat has no pointer any more.
  void Reset() { over_ = left_ = nullptr; }
  wl_surface* Over() const { return over_; }

 private:
  bool Place(wl_surface* surface, double x, double y, int& layout_x, int& layout_y) const;

  SaverEvents& events_;
  PlaceOf place_of_;
  wl_surface* over_ = nullptr;  // the surface the pointer is over
  wl_surface* left_ = nullptr;  // the one it left last, while it is over none of them
};

class WaylandInput {
 public:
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
  void ApplyCursor();
  void Key(std::uint32_t key, bool pressed);

  WaylandDisplay& display_;
  SaverEvents& events_;
  PlaceOf place_of_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  PointerTrack track_{events_, place_of_};
  std::uint32_t enter_serial_ = 0;
  bool pointer_hidden_ = false;
  std::set<std::uint32_t> held_;  // Ctrl and Alt keys down
};

}  // namespace cirrel
