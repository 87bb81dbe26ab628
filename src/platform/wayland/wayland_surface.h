#pragma once

// One output's surface: a layer-shell surface (the overlay layer for the saver, the background for
// the wallpaper) or, where the compositor has no layer shell, a full-screen xdg-shell window. Its
// size in pixels is the logical size the compositor configures times the output's scale: the
// fractional scale through a viewport where the compositor offers both, else the integer one.
// Frames go out in two shared-memory buffers, each carrying only what changed, at most one per
// frame callback of the compositor.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/wayland_display.h"

struct wl_surface;
struct wl_callback;
struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace cirrel {

enum class WaylandSurfaceKind {
  kOverlay,     // the saver: above everything, takes the keyboard
  kBackground,  // the wallpaper: below everything, takes no input
  kFullscreen,  // the saver without a layer shell: a full-screen window
};

class WaylandSurface {
 public:
  static constexpr int kScaleDenominator = 120;  // fractional scales come in 120ths

  WaylandSurface(WaylandDisplay& display, WaylandOutput& output, WaylandSurfaceKind kind,
                 const std::string& title);
  WaylandSurface(const WaylandSurface&) = delete;
  WaylandSurface& operator=(const WaylandSurface&) = delete;
  ~WaylandSurface();

  wl_surface* Surface() const { return surface_; }
  WaylandOutput& Output() const { return *output_; }
  // The compositor has given the surface its size.
  bool Configured() const { return configured_; }
  // The compositor closed the surface (its output went, or the user closed the window).
  bool Closed() const { return closed_; }
  int PixelWidth() const;
  int PixelHeight() const;
  // The scale in 120ths: the fractional scale the compositor prefers, else the output's.
  int Scale120() const;

  // Notes what a tick changed on the canvas the surface shows.
  void AddDamage(const DamageList& damage);
  // Sends a frame when there is something to send, the last frame's callback has come and a
  // buffer is free. Returns true when it sent one.
  bool Present(const MemoryCanvas& canvas);
  bool WaitingForFrame() const { return frame_ != nullptr; }

 private:
  struct Listeners;
  void MakeLayerSurface(WaylandSurfaceKind kind);
  void MakeToplevel(const std::string& title);
  void Configure(std::uint32_t serial, int width, int height);
  ShmBuffer* FreeBuffer(int width, int height);

  WaylandDisplay* display_;
  WaylandOutput* output_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  wl_callback* frame_ = nullptr;
  int logical_width_ = 0, logical_height_ = 0;
  int toplevel_width_ = 0, toplevel_height_ = 0;  // the window's size until its configure ends
  int preferred_scale120_ = 0;                    // 0 until the compositor says
  int sent_scale_ = 0;                            // the buffer scale or viewport size last sent
  int sent_width_ = 0, sent_height_ = 0;
  std::uint32_t pending_serial_ = 0;
  bool ack_pending_ = false;
  bool configured_ = false;
  bool closed_ = false;
  bool anything_sent_ = false;
  DamageList unsent_;  // changed since the last commit
  std::array<std::unique_ptr<ShmBuffer>, 2> buffers_;
};

}  // namespace cirrel
