/*
 * Watches the user's idle state over a Wayland connection of its own and turns the compositor's
 * idle and resumed events into IdleNews. ConnectWaylandIdle makes one registry round trip into an
 * IdleGlobals, keeps the seat and one idle protocol, and hands the connection, registry and
 * globals to WaylandIdleSource, which owns them from then on. The source asks for a single
 * notification for the given idle time. Each Read dispatches the connection once, and the
 * listeners append news only while Read points news_ at the caller's vector.
 */
#include "platform/wayland/wayland_idle.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace cirrel {

namespace {

// Disconnects when the handle goes, so every early return in ConnectWaylandIdle closes the
// connection without further code.
struct DisplayCloser {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
using DisplayHandle = std::unique_ptr<wl_display, DisplayCloser>;

// The globals the source binds.
struct IdleGlobals {
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  org_kde_kwin_idle* kde_idle = nullptr;
};

// Binds only the first seat announced, so the notification follows one seat; both idle globals are
// bound at version 1, whatever version the compositor offers.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto* globals = static_cast<IdleGlobals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    globals->notifier = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
    globals->kde_idle = static_cast<org_kde_kwin_idle*>(
        wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
  }
}

// Removals are ignored: the source keeps using what it bound.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// The two functions must stay in the listener's order: global, then global_remove.
constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

class WaylandIdleSource : public IdleSource {
 public:
  // Expects what ConnectWaylandIdle guarantees: a seat and exactly one of notifier and kde_idle.
  // An idle time of 300 s is sent as 300000 ms.
  WaylandIdleSource(DisplayHandle display, wl_registry* registry, IdleGlobals globals,
                    std::chrono::seconds idle_time)
      : display_(std::move(display)), registry_(registry), globals_(globals) {
    const auto ms = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(idle_time).count());
    if (globals_.notifier) {
      notification_ =
          ext_idle_notifier_v1_get_idle_notification(globals_.notifier, ms, globals_.seat);
      ext_idle_notification_v1_add_listener(notification_, &kExtListener, this);
    } else {
      timeout_ = org_kde_kwin_idle_get_idle_timeout(globals_.kde_idle, globals_.seat, ms);
      org_kde_kwin_idle_timeout_add_listener(timeout_, &kKdeListener, this);
    }
    // Flushes so the request reaches the compositor before the caller first waits on Fd.
    wl_display_flush(display_.get());
  }
  WaylandIdleSource(const WaylandIdleSource&) = delete;
  WaylandIdleSource& operator=(const WaylandIdleSource&) = delete;
  // Each object goes before the global it was made from, then the registry; the flush sends these
  // requests before the display member disconnects after this body.
  ~WaylandIdleSource() override {
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (timeout_) org_kde_kwin_idle_timeout_release(timeout_);
    if (globals_.notifier) ext_idle_notifier_v1_destroy(globals_.notifier);
    if (globals_.kde_idle) org_kde_kwin_idle_destroy(globals_.kde_idle);
    if (globals_.seat) wl_seat_destroy(globals_.seat);
    wl_registry_destroy(registry_);
    wl_display_flush(display_.get());
  }

  // The protocol in use is told by which object the constructor made.
  std::string Name() const override {
    return notification_ ? "the compositor's ext-idle-notify-v1"
                         : "the compositor's org_kde_kwin_idle";
  }
  int Fd() const override { return wl_display_get_fd(display_.get()); }
  // News arrives only as events on Fd, so no timer is needed.
  std::optional<std::chrono::milliseconds> LookAgainIn() const override { return std::nullopt; }

  // news_ is set only for this dispatch, so an event the listeners see outside Read is dropped. A
  // failed dispatch or flush throws, with the connection's errno text when it has one.
  void Read(std::vector<IdleNews>& news) override {
    news_ = &news;
    const int done = wl_display_dispatch(display_.get());
    news_ = nullptr;
    if (done < 0 || wl_display_flush(display_.get()) < 0) {
      const int error = wl_display_get_error(display_.get());
      throw std::runtime_error("the Wayland compositor went away" +
                               (error ? std::string(": ") + std::strerror(error) : ""));
    }
  }

 private:
  // Drops the news when no Read is in progress.
  void Tell(IdleNews news) {
    if (news_) news_->push_back(news);
  }

  // The first function handles the idled event and the second the resumed one, in the listener's
  // order; the KDE listener below has the same layout.
  static constexpr ext_idle_notification_v1_listener kExtListener = {
      [](void* data, ext_idle_notification_v1*) {
        static_cast<WaylandIdleSource*>(data)->Tell(IdleNews::kIdle);
      },
      [](void* data, ext_idle_notification_v1*) {
        static_cast<WaylandIdleSource*>(data)->Tell(IdleNews::kActive);
      },
  };
  static constexpr org_kde_kwin_idle_timeout_listener kKdeListener = {
      [](void* data, org_kde_kwin_idle_timeout*) {
        static_cast<WaylandIdleSource*>(data)->Tell(IdleNews::kIdle);
      },
      [](void* data, org_kde_kwin_idle_timeout*) {
        static_cast<WaylandIdleSource*>(data)->Tell(IdleNews::kActive);
      },
  };

  DisplayHandle display_;
  wl_registry* registry_;
  IdleGlobals globals_;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* timeout_ = nullptr;
  std::vector<IdleNews>* news_ = nullptr;
};

}  // namespace

// The variable is checked first because wl_display_connect(nullptr) would otherwise fall back to a
// default socket; unset or empty therefore means no source.
std::unique_ptr<IdleSource> ConnectWaylandIdle(std::chrono::seconds idle_time) {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (!socket || !*socket) return nullptr;
  DisplayHandle display(wl_display_connect(nullptr));
  if (!display) return nullptr;
  IdleGlobals globals;
  wl_registry* registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  // After the round trip, every global the compositor announced has passed through OnGlobal.
  const bool answered = wl_display_roundtrip(display.get()) >= 0;
  // On failure, whatever was bound is destroyed here; the handle disconnects on return.
  if (!answered || !globals.seat || (!globals.notifier && !globals.kde_idle)) {
    if (globals.notifier) ext_idle_notifier_v1_destroy(globals.notifier);
    if (globals.kde_idle) org_kde_kwin_idle_destroy(globals.kde_idle);
    if (globals.seat) wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    return nullptr;
  }
  // The KDE protocol stays bound only where it is the one offered.
  if (globals.notifier && globals.kde_idle) {
    org_kde_kwin_idle_destroy(globals.kde_idle);
    globals.kde_idle = nullptr;
  }
  // The connection, the registry and the bound globals now belong to the source.
  return std::make_unique<WaylandIdleSource>(std::move(display), registry, globals, idle_time);
}

}  // namespace cirrel
