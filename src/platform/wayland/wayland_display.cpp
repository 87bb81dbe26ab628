/*
 * Connects to a Wayland compositor and binds the globals it announces, each at the lower of the
 * offered version and the newest this code speaks. It also follows each output through its
 * wl_output and xdg_output events until its size and position are known, and only then reports it.
 * Every wait for the compositor goes through a round trip bounded by a time limit. Broken
 * connections and protocol errors become exceptions carrying the reason. ProbeWayland uses the
 * same connection and round trip only to learn which shells a compositor offers.
 */
#include "platform/wayland/wayland_display.h"

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/text/shown_text.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace cirrel {

namespace {

// The newest version of each interface this code knows how to speak.
constexpr std::uint32_t kCompositorVersion = 4;  // damage in buffer pixels
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kOutputVersion = 4;  // names
constexpr std::uint32_t kWmBaseVersion = 2;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kOutputManagerVersion = 3;

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t newest) {
  // Binding above the offered version is a protocol error, and above `newest` the compositor could
  // send events this code has no handlers for.
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, newest)));
}

bool Is(const char* interface, const wl_interface& known) {
  return std::strcmp(interface, known.name) == 0;
}

wl_display* Connect(const std::string& name) {
  // An empty name passes null, which makes libwayland pick the socket from WAYLAND_DISPLAY or
  // wayland-0.
  return wl_display_connect(name.empty() ? nullptr : name.c_str());
}

// A round trip that gives up at the limit: false when the compositor has not answered by then
// or the connection broke. A compositor that takes the connection and never answers would hang
// wl_display_roundtrip for ever.
bool RoundtripWithin(wl_display* display, std::chrono::milliseconds limit) {
  bool done = false;
  // The compositor answers the sync only after handling every earlier request, so its done event
  // means all replies to those have arrived.
  wl_callback* callback = wl_display_sync(display);
  static constexpr wl_callback_listener kDone = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &kDone, &done);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool broken = false;
  while (!done && !broken) {
    // prepare_read fails while events are already queued; dispatching them first is required
    // before a read can be prepared.
    if (wl_display_prepare_read(display) != 0) {
      broken = wl_display_dispatch_pending(display) < 0;
      continue;
    }
    // A full socket keeps the rest of the requests: the wait then also wakes when it drains.
    const bool unsent = wl_display_flush(display) < 0;
    // EAGAIN means the socket is full rather than broken: the rest is sent on a later pass.
    if (unsent && errno != EAGAIN) {
      wl_display_cancel_read(display);
      broken = true;
      break;
    }
    // Rounded up so that a fraction of a millisecond left does not turn into a zero timeout and
    // end the wait early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{wl_display_get_fd(display), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
    const int ready = left.count() > 0 ? ::poll(&fd, 1, static_cast<int>(left.count())) : 0;
    // Every path that does not read must cancel the prepared read; after EINTR the loop waits
    // again with the time recomputed.
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      break;  // the limit, or a failed wait
    }
    // A hang-up or error counts here as readable, so read_events then fails and marks the
    // connection broken.
    if ((fd.revents & ~POLLOUT) == 0) {  // room for the rest of the requests only
      wl_display_cancel_read(display);
      continue;
    }
    broken = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
  }
  // Destroyed on every path, before `done`, which its listener writes, goes out of scope.
  wl_callback_destroy(callback);
  return done;
}

std::string Shown(const std::string& name) {
  // Names the display in messages the way Connect chose it.
  if (!name.empty()) return name;
  const char* named = std::getenv("WAYLAND_DISPLAY");
  return named ? named : "wayland-0";
}

std::string NoAnswer(const std::string& name, std::chrono::milliseconds limit) {
  // A limit of 5000 ms reads "5 s"; 2500 ms reads "2500 ms".
  const bool whole = limit.count() % 1000 == 0;
  return "the Wayland compositor on " + ShownValue(Shown(name)) + " did not answer within " +
         (whole ? std::to_string(limit.count() / 1000) + " s"
                : std::to_string(limit.count()) + " ms");
}

}  // namespace

// The compositor's events, as plain functions for the listener tables.
struct WaylandDisplay::Listeners {
  static constexpr wl_registry_listener kRegistry = {
      [](void* data, wl_registry*, std::uint32_t name, const char* interface,
         std::uint32_t version) {
        // Each announced global goes to AddGlobal, and its later removal to RemoveGlobal.
        static_cast<WaylandDisplay*>(data)->AddGlobal(name, interface, version);
      },
      [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<WaylandDisplay*>(data)->RemoveGlobal(name);
      },
  };

  static constexpr wl_seat_listener kSeat = {
      [](void* data, wl_seat*, std::uint32_t capabilities) {
        auto& self = *static_cast<WaylandDisplay*>(data);
        self.globals_.seat_capabilities = capabilities;
        if (self.on_seat_capabilities) self.on_seat_capabilities(capabilities);
      },
      [](void*, wl_seat*, const char*) {},
  };

  static WaylandOutput& Of(void* data) { return *static_cast<WaylandOutput*>(data); }

  static constexpr wl_output_listener kOutput = {
      [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
         const char*, const char*, std::int32_t) {},
      [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
         std::int32_t) {
        // Only the current mode gives the output's size in pixels.
        if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
        Of(data).pixel_width = width;
        Of(data).pixel_height = height;
      },
      [](void* data, wl_output*) {
        // Only wl_output's done marks the output done; xdg_output's done just asks again whether
        // it is ready.
        Of(data).done = true;
        Of(data).display->CheckReady(Of(data));
      },
      [](void* data, wl_output*, std::int32_t factor) { Of(data).scale = std::max(1, factor); },
      [](void* data, wl_output*, const char* name) {
        // xdg_output's name always replaces this one, so it wins whichever arrives first.
        if (Of(data).name.empty()) Of(data).name = name;
      },
      [](void*, wl_output*, const char*) {},
  };

  static constexpr zxdg_output_v1_listener kXdgOutput = {
      [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        Of(data).x = x;
        Of(data).y = y;
      },
      [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        Of(data).width = width;
        Of(data).height = height;
        // With this set, CheckReady takes the compositor's logical size instead of deriving one.
        Of(data).logical_known = true;
      },
      [](void* data, zxdg_output_v1*) { Of(data).display->CheckReady(Of(data)); },
      [](void* data, zxdg_output_v1*, const char* name) { Of(data).name = name; },
      [](void*, zxdg_output_v1*, const char*) {},
  };
};

WaylandDisplay::WaylandDisplay(const std::string& name, std::chrono::milliseconds limit)
    : name_(name), limit_(limit), display_(Connect(name)) {
  if (!display_) {
    // errno still holds the reason wl_display_connect failed.
    throw WaylandUnavailable("no Wayland compositor to connect to (" +
                             std::string(std::strerror(errno)) + ")");
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
  try {
    // A compositor that never answers is none to run on; one that stops later has gone wrong.
    if (!RoundtripWithin(display_, limit_)) {
      CheckConnection();
      throw WaylandUnavailable(NoAnswer(name_, limit_));
    }
    // Needed second: outputs and xdg_outputs bound during the first round trip answer only now.
    Roundtrip();  // the outputs' properties
  } catch (...) {
    // A constructor that throws runs no destructor, so everything bound so far is released here.
    Disconnect();
    throw;
  }
  for (auto& output : outputs_) {
    // Outputs of the first version send no end of their properties: they have all come now.
    if (wl_output_get_version(output->output) < WL_OUTPUT_DONE_SINCE_VERSION) output->done = true;
    CheckReady(*output);
  }
}

WaylandDisplay::~WaylandDisplay() {
  Disconnect();
}

void WaylandDisplay::Disconnect() {
  for (auto& output : outputs_)
    DestroyOutput(*output);
  if (globals_.fractional_scale) wp_fractional_scale_manager_v1_destroy(globals_.fractional_scale);
  if (globals_.viewporter) wp_viewporter_destroy(globals_.viewporter);
  if (globals_.output_manager) zxdg_output_manager_v1_destroy(globals_.output_manager);
  if (globals_.layer_shell) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals_.layer_shell));
  if (globals_.wm_base) xdg_wm_base_destroy(globals_.wm_base);
  if (globals_.seat) wl_seat_destroy(globals_.seat);
  if (globals_.shm) wl_shm_destroy(globals_.shm);
  if (globals_.compositor) wl_compositor_destroy(globals_.compositor);
  if (registry_) wl_registry_destroy(registry_);
  // Flushed so the destroy and release requests reach the compositor before the socket closes.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

int WaylandDisplay::Fd() const {
  return wl_display_get_fd(display_);
}

void WaylandDisplay::AddGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
  if (Is(interface, wl_compositor_interface)) {
    // Recorded as the version actually bound.
    globals_.compositor_version = std::min(version, kCompositorVersion);
    globals_.compositor =
        Bind<wl_compositor>(registry_, name, &wl_compositor_interface, version, kCompositorVersion);
  } else if (Is(interface, wl_shm_interface)) {
    globals_.shm = Bind<wl_shm>(registry_, name, &wl_shm_interface, version, 1);
  } else if (Is(interface, wl_seat_interface) && !globals_.seat) {
    // Only the first seat is bound; any later one falls through the chain and is ignored.
    seat_global_ = name;  // the first seat is the user's
    globals_.seat = Bind<wl_seat>(registry_, name, &wl_seat_interface, version, kSeatVersion);
    wl_seat_add_listener(globals_.seat, &Listeners::kSeat, this);
  } else if (Is(interface, xdg_wm_base_interface)) {
    globals_.wm_base =
        Bind<xdg_wm_base>(registry_, name, &xdg_wm_base_interface, version, kWmBaseVersion);
    // The compositor pings through xdg_wm_base, and each ping must be answered with its serial.
    static constexpr xdg_wm_base_listener kPong = {
        [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};
    xdg_wm_base_add_listener(globals_.wm_base, &kPong, nullptr);
  } else if (Is(interface, zwlr_layer_shell_v1_interface)) {
    globals_.layer_shell = Bind<zwlr_layer_shell_v1>(
        registry_, name, &zwlr_layer_shell_v1_interface, version, kLayerShellVersion);
  } else if (Is(interface, zxdg_output_manager_v1_interface)) {
    globals_.output_manager = Bind<zxdg_output_manager_v1>(
        registry_, name, &zxdg_output_manager_v1_interface, version, kOutputManagerVersion);
    // Outputs announced before the manager get their xdg_output now; WatchOutput skips outputs
    // that already have one.
    for (auto& output : outputs_)
      WatchOutput(*output);
  } else if (Is(interface, wp_viewporter_interface)) {
    globals_.viewporter =
        Bind<wp_viewporter>(registry_, name, &wp_viewporter_interface, version, 1);
  } else if (Is(interface, wp_fractional_scale_manager_v1_interface)) {
    globals_.fractional_scale = Bind<wp_fractional_scale_manager_v1>(
        registry_, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (Is(interface, wl_output_interface)) {
    // Kept in a unique_ptr so the address given as listener data stays valid while outputs_ grows.
    auto output = std::make_unique<WaylandOutput>();
    output->global = name;
    output->display = this;
    output->output =
        Bind<wl_output>(registry_, name, &wl_output_interface, version, kOutputVersion);
    wl_output_add_listener(output->output, &Listeners::kOutput, output.get());
    WatchOutput(*output);
    outputs_.push_back(std::move(output));
  }
}

void WaylandDisplay::WatchOutput(WaylandOutput& output) {
  if (!globals_.output_manager || output.xdg_output) return;
  output.xdg_output = zxdg_output_manager_v1_get_xdg_output(globals_.output_manager, output.output);
  zxdg_output_v1_add_listener(output.xdg_output, &Listeners::kXdgOutput, &output);
}

void WaylandDisplay::CheckReady(WaylandOutput& output) {
  // The callback fires at most once per output, and not before its wl_output done event.
  if (output.ready || !output.done) return;
  // With a manager, readiness also waits for the logical size from xdg_output.
  if (globals_.output_manager && !output.logical_known) return;
  if (!output.logical_known) {  // no positions from the compositor: side by side at its scale
    // A 2560x1440 mode at scale 2 gives 1280x720.
    output.width = output.pixel_width / output.scale;
    output.height = output.pixel_height / output.scale;
  }
  output.ready = true;
  if (on_output_ready) on_output_ready(output);
}

void WaylandDisplay::RemoveGlobal(std::uint32_t name) {
  const auto it = std::find_if(outputs_.begin(), outputs_.end(),
                               [name](const auto& output) { return output->global == name; });
  if (it == outputs_.end()) return;
  // Taken out of the list before the callback, so Outputs() called from it no longer includes this
  // output.
  std::unique_ptr<WaylandOutput> output = std::move(*it);
  outputs_.erase(it);
  // Only ready outputs were announced, so only they are reported as gone.
  if (output->ready && on_output_removed) on_output_removed(*output);
  DestroyOutput(*output);
}

void WaylandDisplay::DestroyOutput(WaylandOutput& output) {
  if (output.xdg_output) zxdg_output_v1_destroy(output.xdg_output);
  if (output.output) {
    // release also tells the compositor the object is unused; version 1 outputs lack it and are
    // only destroyed locally.
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(output.output);
    } else {
      wl_output_destroy(output.output);
    }
  }
  // Cleared so that a later call on the same output does nothing.
  output.xdg_output = nullptr;
  output.output = nullptr;
}

std::vector<WaylandOutput*> WaylandDisplay::Outputs() const {
  std::vector<WaylandOutput*> ready;
  for (const auto& output : outputs_) {
    // Outputs still waiting for their properties are left out; FindOutput still finds them.
    if (output->ready) ready.push_back(output.get());
  }
  return ready;
}

WaylandOutput* WaylandDisplay::FindOutput(const wl_output* wanted) const {
  for (const auto& output : outputs_) {
    if (output->output == wanted) return output.get();
  }
  return nullptr;
}

void WaylandDisplay::Roundtrip() {
  // After construction a timeout counts as a lost connection, not an absent compositor.
  if (RoundtripWithin(display_, limit_)) return;
  CheckConnection();
  throw WaylandConnectionLost(NoAnswer(name_, limit_));
}

void WaylandDisplay::DispatchPending() {
  // CheckConnection throws when the connection holds an error.
  if (wl_display_dispatch_pending(display_) < 0) CheckConnection();
}

void WaylandDisplay::CheckConnection() const {
  const int error = wl_display_get_error(display_);
  if (error == 0) return;
  // EPROTO means the compositor reported a protocol error: its interface and code go into the
  // message.
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    throw WaylandConnectionLost("the compositor refused a request (" +
                                std::string(interface ? interface->name : "unknown") + " error " +
                                std::to_string(code) + ")");
  }
  throw WaylandConnectionLost("the connection to the compositor broke (" +
                              std::string(std::strerror(error)) + ")");
}

std::optional<WaylandOffer> ProbeWayland(const std::string& name, std::chrono::milliseconds limit) {
  wl_display* display = Connect(name);
  if (!display) return std::nullopt;
  WaylandOffer offer;
  wl_registry* registry = wl_display_get_registry(display);
  static constexpr wl_registry_listener kListener = {
      [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        auto& found = *static_cast<WaylandOffer*>(data);
        if (Is(interface, zwlr_layer_shell_v1_interface)) found.layer_shell = true;
        if (Is(interface, xdg_wm_base_interface)) found.xdg_shell = true;
      },
      [](void*, wl_registry*, std::uint32_t) {},
  };
  wl_registry_add_listener(registry, &kListener, &offer);
  // The registry's global events arrive during this round trip.
  const bool answered = RoundtripWithin(display, limit);
  const bool broken = wl_display_get_error(display) != 0;
  // Both the registry and the connection are released before any result or exception leaves.
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (broken) return std::nullopt;
  if (!answered) {
    // Connected but silent within the limit: reported as an exception rather than as no
    // compositor.
    throw WaylandUnavailable(NoAnswer(name, limit));
  }
  return offer;
}

}  // namespace cirrel
