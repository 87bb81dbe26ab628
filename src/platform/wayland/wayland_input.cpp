/*
 * Turns the seat's pointer and keyboard events into SaverEvents calls. WaylandInput follows the
 * seat's capabilities through the display's on_seat_capabilities callback, creating or giving back
 * the wl_pointer and wl_keyboard as they come and go. Pointer enter, leave and motion pass through
 * PointerTrack, which maps surface coordinates to layout ones with place_of_ and decides whether
 * an entry is a move or a placement. Keys pass through Key, which keeps the set of Ctrl and Alt
 * keys held down. The cursor is hidden by setting no surface, with the serial of the latest enter.
 */
#include "platform/wayland/wayland_input.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cmath>

#include "platform/posix/unique_fd.h"

namespace cirrel {

namespace {

// Left and right variants both count; the codes are the kernel's evdev key codes that wl_keyboard
// sends.
bool IsCtrlOrAlt(std::uint32_t key) {
  return key == KEY_LEFTCTRL || key == KEY_RIGHTCTRL || key == KEY_LEFTALT || key == KEY_RIGHTALT;
}

// Gives a seat's device back: with the request that says so where the seat knows it, else by
// forgetting the object.
template <typename Device>
void Release(Device*& device, std::uint32_t since, void (*release)(Device*),
             void (*destroy)(Device*)) {
  // The proxy's own version decides: a pointer made below WL_POINTER_RELEASE_SINCE_VERSION gets
  // destroy, which sends no request.
  const auto version = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(device));
  (version >= since ? release : destroy)(device);
  // Nulling the member lets Capabilities see that the device has gone.
  device = nullptr;
}

}  // namespace

struct WaylandInput::Listeners {
  static WaylandInput& Of(void* data) { return *static_cast<WaylandInput*>(data); }

  // Entries follow wl_pointer_listener's order; each lambda captures nothing, so it converts to
  // the function pointer the struct holds.
  static constexpr wl_pointer_listener kPointer = {
      // enter
      [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
         wl_fixed_t y) {
        WaylandInput& self = Of(data);
        // set_cursor needs the serial of the latest enter, and applying the cursor here keeps it
        // hidden on each surface the pointer enters.
        self.enter_serial_ = serial;
        self.track_.Enter(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
        self.ApplyCursor();
      },
      // leave
      [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
        Of(data).track_.Leave(surface);
      },
      // motion
      [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        Of(data).track_.Motion(wl_fixed_to_double(x), wl_fixed_to_double(y));
      },
      // button
      [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
         std::uint32_t state) {
        // Any button's press reports the same kPress; releases and the button code are ignored.
        if (state == WL_POINTER_BUTTON_STATE_PRESSED)
          Of(data).events_.MouseDown(MouseButton::kPress);
      },
      // axis: the wheel comes as axis events, which are no button, so there is nothing to report;
      // frame, axis source, stop, discrete, value120
      [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
      [](void*, wl_pointer*) {},
      [](void*, wl_pointer*, std::uint32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
  };

  static constexpr wl_keyboard_listener kKeyboard = {
      // keymap: the saver needs no key names, and its descriptor closes at once
      [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { UniqueFd{fd}; },
      // enter: keys already down are not presses, but Ctrl and Alt count as held
      [](void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys) {
        WaylandInput& self = Of(data);
        // keys holds 32-bit key codes and its size is in bytes: 8 bytes are two keys.
        const auto* key = static_cast<const std::uint32_t*>(keys->data);
        for (std::size_t i = 0; i < keys->size / sizeof(std::uint32_t); ++i) {
          if (IsCtrlOrAlt(key[i])) self.held_.insert(key[i]);
        }
      },
      // leave
      [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) { Of(data).held_.clear(); },
      // key
      [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
         std::uint32_t state) { Of(data).Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED); },
      // modifiers, repeat info
      [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
         std::uint32_t) {},
      [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
  };
};

// The callback is set before the current capabilities are applied, so devices the seat already has
// are created now and later changes still arrive.
WaylandInput::WaylandInput(WaylandDisplay& display, SaverEvents& events, PlaceOf place_of)
    : display_(display), events_(events), place_of_(std::move(place_of)) {
  display_.on_seat_capabilities = [this](std::uint32_t capabilities) {
    Capabilities(capabilities);
  };
  Capabilities(display_.Globals().seat_capabilities);
}

// The callback is cleared first so the display cannot call into this object, then capabilities of
// 0 give both devices back.
WaylandInput::~WaylandInput() {
  display_.on_seat_capabilities = nullptr;
  Capabilities(0);
}

// Only a change acts: going from pointer and keyboard to keyboard alone gives back the pointer,
// resets the track and leaves the keyboard as it is.
void WaylandInput::Capabilities(std::uint32_t capabilities) {
  wl_seat* seat = display_.Globals().seat;
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (pointer && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer_, &Listeners::kPointer, this);
  } else if (!pointer && pointer_) {
    Release(pointer_, WL_POINTER_RELEASE_SINCE_VERSION, wl_pointer_release, wl_pointer_destroy);
    // Surfaces remembered for the old pointer must not make the next pointer's first entry count
    // as a move.
    track_.Reset();
  }
  if (keyboard && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard_, &Listeners::kKeyboard, this);
  } else if (!keyboard && keyboard_) {
    Release(keyboard_, WL_KEYBOARD_RELEASE_SINCE_VERSION, wl_keyboard_release, wl_keyboard_destroy);
    held_.clear();
  }
}

// With a surface whose corner is at layout (1920, 0), the local point (10.7, 5.2) becomes (1930,
// 5). A null surface or one place_of_ does not know gives false, so no event is sent.
bool PointerTrack::Place(wl_surface* surface, double x, double y, int& layout_x,
                         int& layout_y) const {
  int left = 0, top = 0;
  if (!surface || !place_of_(surface, left, top)) return false;
  layout_x = left + static_cast<int>(std::floor(x));
  layout_y = top + static_cast<int>(std::floor(y));
  return true;
}

void PointerTrack::Enter(wl_surface* surface, double x, double y) {
  int left = 0, top = 0;
  // Computed before left_ is cleared; a left surface that place_of_ no longer knows, such as one
  // that went with its output, makes this a placement.
  const bool crossing = left_ && place_of_(left_, left, top);
  over_ = surface;
  left_ = nullptr;
  int layout_x = 0, layout_y = 0;
  if (!Place(surface, x, y, layout_x, layout_y)) return;
  // Leaving A and then entering B reports a move; an entry with no left surface, such as the
  // first, reports a placement.
  if (crossing) {
    events_.MouseMove(layout_x, layout_y);
  } else {
    events_.MousePlaced(layout_x, layout_y);
  }
}

void PointerTrack::Leave(wl_surface* surface) {
  // A surface already gone (null here) is no place the pointer came from.
  left_ = surface && surface == over_ ? surface : nullptr;
  over_ = nullptr;
}

void PointerTrack::Motion(double x, double y) {
  int layout_x = 0, layout_y = 0;
  // Motion while the pointer is over none of the surfaces is dropped.
  if (Place(over_, x, y, layout_x, layout_y)) events_.MouseMove(layout_x, layout_y);
}

void PointerTrack::Forget(wl_surface* surface) {
  if (over_ == surface) over_ = nullptr;
  if (left_ == surface) left_ = nullptr;
}

void WaylandInput::Key(std::uint32_t key, bool pressed) {
  // held_ is updated before the report, so pressing Left Ctrl alone reports ctrl true, tab false
  // and alt false.
  if (IsCtrlOrAlt(key)) {
    if (pressed) {
      held_.insert(key);
    } else {
      held_.erase(key);
    }
  }
  // Releases only update held_; they are never reported.
  if (!pressed) return;
  const auto held = [this](std::uint32_t left, std::uint32_t right) {
    return held_.contains(left) || held_.contains(right);
  };
  events_.KeyDown({.tab = key == KEY_TAB,
                   .ctrl = held(KEY_LEFTCTRL, KEY_RIGHTCTRL),
                   .alt = held(KEY_LEFTALT, KEY_RIGHTALT)});
}

// Forwarded so that a surface about to be destroyed is no longer counted as the pointer's place or
// its last one.
void WaylandInput::Forget(wl_surface* surface) {
  track_.Forget(surface);
}

void WaylandInput::SetPointerHidden(bool hidden) {
  pointer_hidden_ = hidden;
  ApplyCursor();
}

void WaylandInput::ApplyCursor() {
  // Acts only while the pointer is over one of the saver's surfaces, since the enter serial
  // belongs to that surface.
  if (!pointer_ || !track_.Over()) return;
  int left = 0, top = 0;
  if (!place_of_(track_.Over(), left, top)) return;
  // No surface hides the pointer; showing it again is the compositor's default image, which it
  // puts back when the surfaces go.
  if (pointer_hidden_) wl_pointer_set_cursor(pointer_, enter_serial_, nullptr, 0, 0);
}

}  // namespace cirrel
