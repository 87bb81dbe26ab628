#pragma once

// The connection to a Wayland compositor: the globals the saver binds (compositor, shared memory,
// seat, the shells, output positions, viewports and fractional scales) and the outputs, each with
// its logical place and size, its size in pixels and its scale. Outputs the compositor adds or
// takes away while the program runs are reported as they come and go.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

namespace cirrel {

// No compositor to talk to, or one that lacks what the saver needs.
class WaylandUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection broke: the compositor went away, refused a request or stopped answering.
class WaylandConnectionLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WaylandGlobals {
  wl_compositor* compositor = nullptr;
  std::uint32_t compositor_version = 0;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  std::uint32_t seat_capabilities = 0;  // wl_seat's pointer and keyboard bits, as last sent
  xdg_wm_base* wm_base = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  zxdg_output_manager_v1* output_manager = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractional_scale = nullptr;
};

// How long a compositor may take to answer a round trip.
inline constexpr std::chrono::milliseconds kAnswerLimit{10000};

class WaylandDisplay;

struct WaylandOutput {
  std::uint32_t global = 0;  // the registry's name for it
  wl_output* output = nullptr;
  zxdg_output_v1* xdg_output = nullptr;
  std::string name;
  // The place and size in the compositor's layout (logical coordinates).
  int x = 0, y = 0, width = 0, height = 0;
  bool logical_known = false;
  // The current mode, in pixels, and the integer scale.
  int pixel_width = 0, pixel_height = 0;
  int scale = 1;
  bool ready = false;                 // every property has arrived once
  bool done = false;                  // the output's first batch of properties has ended
  WaylandDisplay* display = nullptr;  // the connection it belongs to
};

class WaylandDisplay {
 public:
  // Connects to the named display ($WAYLAND_DISPLAY when empty) and reads the globals and
  // outputs. Raises WaylandUnavailable when there is no compositor there or it does not answer
  // within the limit, and WaylandConnectionLost when it stops answering after its first answer.
  // Every later round trip has the same limit.
  explicit WaylandDisplay(const std::string& name = "",
                          std::chrono::milliseconds limit = kAnswerLimit);
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;
  ~WaylandDisplay();

  wl_display* get() const { return display_; }
  int Fd() const;
  const WaylandGlobals& Globals() const { return globals_; }
  // The outputs whose properties have all arrived, in the order the compositor listed them.
  std::vector<WaylandOutput*> Outputs() const;
  WaylandOutput* FindOutput(const wl_output* output) const;

  // Called when an output has all its properties for the first time, and when one goes (before
  // its objects are destroyed).
  std::function<void(WaylandOutput&)> on_output_ready;
  std::function<void(WaylandOutput&)> on_output_removed;
  // Called when the seat's capabilities change.
  std::function<void(std::uint32_t)> on_seat_capabilities;

  // Sends what is queued and waits until the compositor has handled it and every event it sent
  // before has been dispatched. Raises WaylandConnectionLost when the connection broke or the
  // compositor did not answer within the limit.
  void Roundtrip();
  // Dispatches the events already read; raises WaylandConnectionLost when the connection broke.
  void DispatchPending();
  void CheckConnection() const;

 private:
  struct Listeners;
  void AddGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
  void RemoveGlobal(std::uint32_t name);
  void WatchOutput(WaylandOutput& output);
  void CheckReady(WaylandOutput& output);
  void DestroyOutput(WaylandOutput& output);
  void Disconnect();

  std::string name_;
  std::chrono::milliseconds limit_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  WaylandGlobals globals_;
  std::uint32_t seat_global_ = 0;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

// What a compositor offers to a saver, for choosing the backend.
struct WaylandOffer {
  bool layer_shell = false;
  bool xdg_shell = false;
};

// Asks the compositor on the named display ($WAYLAND_DISPLAY when empty) what it offers; nothing
// when there is none to connect to. Raises WaylandUnavailable when it takes the connection but
// does not answer within the limit.
std::optional<WaylandOffer> ProbeWayland(const std::string& name = "",
                                         std::chrono::milliseconds limit = kAnswerLimit);

}  // namespace cirrel
