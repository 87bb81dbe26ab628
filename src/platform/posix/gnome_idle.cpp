/*
 * Connects to the user's session bus and, when the idle monitor's name has an owner there, builds
 * a GnomeIdleSource. That source subscribes to the monitor's WatchFired signal and adds one idle
 * watch for the idle time. Read dispatches queued bus messages, and each signal reaches Fired,
 * which turns it into news in the vector lent for that call. After an idle watch fires, Read adds
 * a watch for the user's return. LookAgainIn tells the loop when the connection wants processing,
 * and Inhibited asks the session manager.
 */
#include "platform/posix/gnome_idle.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace cirrel {

namespace {

constexpr const char* kMonitor = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kSessionManager = "org.gnome.SessionManager";
constexpr const char* kSessionManagerPath = "/org/gnome/SessionManager";
constexpr std::uint32_t kInhibitIdle = 8;  // the session manager's flag for idling

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// An error a call filled in, freed when it goes.
struct BusError {
  // Starts empty and cannot be copied, so the error is freed exactly once.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
};

// Calls a method of the idle monitor that answers with a watch id; nothing when the call fails.
std::optional<std::uint32_t> AddWatch(sd_bus* bus, const char* method, const char* types,
                                      std::uint64_t interval_ms = 0) {
  BusError error;
  sd_bus_message* reply = nullptr;
  // An empty signature sends no arguments; "t" sends the interval as an unsigned 64-bit value, as
  // AddIdleWatch takes it.
  const int called = types[0] ? sd_bus_call_method(bus, kMonitor, kMonitorPath, kMonitor, method,
                                                   &error.error, &reply, types, interval_ms)
                              : sd_bus_call_method(bus, kMonitor, kMonitorPath, kMonitor, method,
                                                   &error.error, &reply, nullptr);
  // Owned at once so the reply is released on every return path below.
  Message owned(reply);
  std::uint32_t id = 0;
  // The read is skipped when the call failed, so a reply that was never filled in is never read.
  if (called < 0 || sd_bus_message_read(reply, "u", &id) < 0) return std::nullopt;
  return id;
}

class GnomeIdleSource : public IdleSource {
 public:
  GnomeIdleSource(Bus bus, std::chrono::seconds idle_time) : bus_(std::move(bus)) {
    sd_bus_slot* slot = nullptr;
    // The match is in place before the watch is added, so a WatchFired for that watch cannot
    // arrive unheard.
    if (sd_bus_match_signal(bus_.get(), &slot, nullptr, kMonitorPath, kMonitor, "WatchFired",
                            &GnomeIdleSource::OnWatchFired, this) < 0) {
      throw std::runtime_error("the session bus refuses to pass on the idle monitor's signals");
    }
    match_.reset(slot);
    // For example, 300 s becomes 300000 ms.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(idle_time).count();
    const auto id = AddWatch(bus_.get(), "AddIdleWatch", "t", static_cast<std::uint64_t>(ms));
    if (!id) throw std::runtime_error("the idle monitor takes no idle watch");
    idle_watch_ = *id;
  }

  std::string Name() const override { return "GNOME's idle monitor on the session bus"; }
  int Fd() const override { return sd_bus_get_fd(bus_.get()); }

  std::optional<std::chrono::milliseconds> LookAgainIn() const override {
    // Messages already read from the socket wait inside the connection: look again at once.
    std::uint64_t until = 0;
    // The timeout is an absolute CLOCK_MONOTONIC time in microseconds; UINT64_MAX means the
    // connection has no deadline.
    if (sd_bus_get_timeout(bus_.get(), &until) < 0 || until == UINT64_MAX) return std::nullopt;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    const std::uint64_t left_us = until > now_us ? until - now_us : 0;
    // Rounds up, so 1500 µs left becomes 2 ms and the loop never wakes just before the deadline.
    return std::chrono::milliseconds((left_us + 999) / 1000);
  }

  void Read(std::vector<IdleNews>& news) override {
    // Lent only for this call; Fired drops any signal that comes while news_ is null.
    news_ = &news;
    int processed = 0;
    // Dispatches until nothing is left (0) or the connection fails (negative).
    while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    news_ = nullptr;
    if (processed < 0) throw std::runtime_error("the session bus went away");
    // Added at most once per idle time, after every queued signal has been handled.
    if (want_active_watch_) {
      want_active_watch_ = false;
      const auto id = AddWatch(bus_.get(), "AddUserActiveWatch", "");
      if (!id) throw std::runtime_error("the idle monitor takes no watch for the user's return");
      active_watch_ = *id;
    }
    // Sends the queued outgoing messages before the loop waits on the socket again.
    sd_bus_flush(bus_.get());
  }

  bool Inhibited() override {
    BusError error;
    sd_bus_message* reply = nullptr;
    const int called =
        sd_bus_call_method(bus_.get(), kSessionManager, kSessionManagerPath, kSessionManager,
                           "IsInhibited", &error.error, &reply, "u", kInhibitIdle);
    Message owned(reply);
    int inhibited = 0;
    // No session manager to ask: nothing holds the session awake.
    if (called < 0 || sd_bus_message_read(reply, "b", &inhibited) < 0) return false;
    return inhibited != 0;
  }

 private:
  static int OnWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdleSource*>(data);
    std::uint32_t id = 0;
    // A signal without a readable id is dropped.
    if (sd_bus_message_read(message, "u", &id) < 0) return 0;
    self->Fired(id);
    return 0;
  }

  void Fired(std::uint32_t id) {
    if (!news_) return;
    if (id == idle_watch_) {
      // A return the active watch missed (it came before the watch was in place) shows as a
      // second idle time.
      if (idle_) news_->push_back(IdleNews::kActive);
      idle_ = true;
      news_->push_back(IdleNews::kIdle);
      want_active_watch_ = true;
    } else if (active_watch_ && id == *active_watch_) {
      // The active watch fires once; forgetting its id keeps a stale id from matching, and the
      // next idle time brings a new watch.
      active_watch_.reset();
      // kActive only follows an idle time, so no return is reported twice.
      if (idle_) news_->push_back(IdleNews::kActive);
      idle_ = false;
    }
  }

  Bus bus_;
  Slot match_;
  std::uint32_t idle_watch_ = 0;
  // Empty while no return watch is in place.
  std::optional<std::uint32_t> active_watch_;
  // Set by Fired, served by Read after dispatch.
  bool want_active_watch_ = false;
  // Whether the last news sent was kIdle.
  bool idle_ = false;
  std::vector<IdleNews>* news_ = nullptr;
};

}  // namespace

std::unique_ptr<IdleSource> ConnectGnomeIdle(std::chrono::seconds idle_time) {
  sd_bus* raw = nullptr;
  // No session bus gives no source.
  if (sd_bus_open_user(&raw) < 0) return nullptr;
  Bus bus(raw);
  // Only a bus with the idle monitor on it: asked, not started (it is not an activatable
  // service, and nothing else should start for it).
  BusError error;
  sd_bus_message* reply = nullptr;
  const int asked = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "NameHasOwner", &error.error, &reply,
                                       "s", kMonitor);
  Message owned(reply);
  int has_owner = 0;
  // A failed call, an unreadable reply and a name without owner all give no source.
  if (asked < 0 || sd_bus_message_read(reply, "b", &has_owner) < 0 || !has_owner) return nullptr;
  // The constructor throws when the bus refuses the match or the monitor refuses the watch; both
  // give no source.
  try {
    return std::make_unique<GnomeIdleSource>(std::move(bus), idle_time);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

}  // namespace cirrel
