/*
 * Puts one output's surface on the compositor and carries a memory canvas to it through two
 * shared-memory buffers. The listeners record what the compositor sends: configures set the
 * logical size and a serial to acknowledge, the fractional-scale event sets the preferred scale,
 * close events set the closed flag, and the frame callback clears `frame_`. Present does all the
 * sending. It fills a free buffer with the damaged rectangles, acknowledges any pending configure,
 * sends changed geometry, attaches, damages, asks for a frame callback and commits. AddDamage must
 * record every change, because each buffer repaints only what went stale since it was last filled.
 */
#include "platform/wayland/wayland_surface.h"

#include <wayland-client.h>

#include <algorithm>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace cirrel {

namespace {

constexpr const char* kLayerNamespace = "cirrel";
constexpr std::uint32_t kAllEdges =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

// Rounds to the nearest pixel. For example, 1366 logical at 150/120 gives (204900 + 60) / 120 =
// 1708.
int Scaled(int logical, int scale120) {
  return (logical * scale120 + WaylandSurface::kScaleDenominator / 2) /
         WaylandSurface::kScaleDenominator;
}

}  // namespace

struct WaylandSurface::Listeners {
  static WaylandSurface& Of(void* data) { return *static_cast<WaylandSurface*>(data); }

  static constexpr zwlr_layer_surface_v1_listener kLayer = {
      [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
         std::uint32_t height) {
        Of(data).Configure(serial, static_cast<int>(width), static_cast<int>(height));
      },
      [](void* data, zwlr_layer_surface_v1*) { Of(data).closed_ = true; },
  };

  static constexpr xdg_surface_listener kXdgSurface = {
      [](void* data, xdg_surface*, std::uint32_t serial) {
        WaylandSurface& self = Of(data);
        // In xdg-shell the toplevel's configure comes before this one, so the size stored from it
        // is the size this serial confirms.
        self.Configure(serial, self.toplevel_width_, self.toplevel_height_);
      },
  };

  static constexpr xdg_toplevel_listener kToplevel = {
      [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        Of(data).toplevel_width_ = width;
        Of(data).toplevel_height_ = height;
      },
      [](void* data, xdg_toplevel*) { Of(data).closed_ = true; },
      [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
      [](void*, xdg_toplevel*, wl_array*) {},
  };

  static constexpr wp_fractional_scale_v1_listener kFractional = {
      [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
        Of(data).preferred_scale120_ = static_cast<int>(scale);
      },
  };

  static constexpr wl_callback_listener kFrame = {
      [](void* data, wl_callback* callback, std::uint32_t) {
        wl_callback_destroy(callback);
        // With `frame_` cleared, Present may send again.
        Of(data).frame_ = nullptr;
      },
  };
};

WaylandSurface::WaylandSurface(WaylandDisplay& display, WaylandOutput& output,
                               WaylandSurfaceKind kind, const std::string& title)
    : display_(&display), output_(&output) {
  const WaylandGlobals& globals = display.Globals();
  surface_ = wl_compositor_create_surface(globals.compositor);
  // The fractional scale is taken only when a viewport can also be made, since a fractional buffer
  // is shown at its logical size through that viewport.
  if (globals.viewporter && globals.fractional_scale) {
    viewport_ = wp_viewporter_get_viewport(globals.viewporter, surface_);
    fractional_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(globals.fractional_scale, surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &Listeners::kFractional, this);
  }
  if (kind == WaylandSurfaceKind::kFullscreen) {
    MakeToplevel(title);
  } else {
    MakeLayerSurface(kind);
  }
  wl_surface_commit(surface_);  // no buffer yet: asks for the first configure
}

WaylandSurface::~WaylandSurface() {
  // The buffers go first, then each protocol object before the one it was made from, with the
  // wl_surface last.
  buffers_ = {};
  if (frame_) wl_callback_destroy(frame_);
  if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
  if (viewport_) wp_viewport_destroy(viewport_);
  if (layer_) zwlr_layer_surface_v1_destroy(layer_);
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdg_surface_) xdg_surface_destroy(xdg_surface_);
  if (surface_) wl_surface_destroy(surface_);
}

void WaylandSurface::MakeLayerSurface(WaylandSurfaceKind kind) {
  const bool background = kind == WaylandSurfaceKind::kBackground;
  layer_ = zwlr_layer_shell_v1_get_layer_surface(
      display_->Globals().layer_shell, surface_, output_->output,
      background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
      kLayerNamespace);
  zwlr_layer_surface_v1_add_listener(layer_, &Listeners::kLayer, this);
  // A size of 0 with all four edges anchored stretches the surface over the whole output. An
  // exclusive zone of -1 keeps other surfaces' zones from shrinking it, so it covers panels too.
  zwlr_layer_surface_v1_set_size(layer_, 0, 0);
  zwlr_layer_surface_v1_set_anchor(layer_, kAllEdges);
  zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      layer_, background ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE
                         : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  if (background) {  // clicks and the pointer pass to the desktop
    wl_region* nothing = wl_compositor_create_region(display_->Globals().compositor);
    wl_surface_set_input_region(surface_, nothing);
    wl_region_destroy(nothing);
  }
}

void WaylandSurface::MakeToplevel(const std::string& title) {
  xdg_surface_ = xdg_wm_base_get_xdg_surface(display_->Globals().wm_base, surface_);
  xdg_surface_add_listener(xdg_surface_, &Listeners::kXdgSurface, this);
  toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
  xdg_toplevel_add_listener(toplevel_, &Listeners::kToplevel, this);
  xdg_toplevel_set_title(toplevel_, title.c_str());
  xdg_toplevel_set_app_id(toplevel_, "cirrel");
  xdg_toplevel_set_fullscreen(toplevel_, output_->output);
}

void WaylandSurface::Configure(std::uint32_t serial, int width, int height) {
  // A side of 0 is the client's choice: the output's.
  logical_width_ = width > 0 ? width : output_->width;
  logical_height_ = height > 0 ? height : output_->height;
  pending_serial_ = serial;
  // The acknowledgement waits for Present, so that it goes out in the same commit as a buffer of
  // the new size.
  ack_pending_ = true;
  configured_ = true;
}

int WaylandSurface::Scale120() const {
  if (fractional_ && preferred_scale120_ > 0) return preferred_scale120_;
  // An integer scale of 2 gives 240.
  return output_->scale * kScaleDenominator;
}

int WaylandSurface::PixelWidth() const {
  return Scaled(logical_width_, Scale120());
}

int WaylandSurface::PixelHeight() const {
  return Scaled(logical_height_, Scale120());
}

void WaylandSurface::AddDamage(const DamageList& damage) {
  unsent_.Add(damage);
  for (auto& buffer : buffers_) {
    if (buffer) buffer->stale.Add(damage);
  }
}

ShmBuffer* WaylandSurface::FreeBuffer(int width, int height) {
  for (auto& buffer : buffers_) {
    // A busy buffer is skipped. A free one of the wrong size is replaced, and nullptr means both
    // buffers are busy.
    if (buffer && buffer->Busy()) continue;
    if (!buffer || buffer->Width() != width || buffer->Height() != height) {
      buffer.reset();
      buffer = std::make_unique<ShmBuffer>(display_->Globals().shm, width, height);
    }
    return buffer.get();
  }
  return nullptr;
}

bool WaylandSurface::Present(const MemoryCanvas& canvas) {
  // Only one frame is in flight: nothing is sent until the last frame's callback has come.
  if (!configured_ || closed_ || frame_) return false;
  const int width = canvas.Width(), height = canvas.Height();
  if (width <= 0 || height <= 0) return false;
  unsent_.SetBounds(width, height);  // a new size sends everything
  const int scale = Scale120();
  const bool geometry =
      scale != sent_scale_ || logical_width_ != sent_width_ || logical_height_ != sent_height_;
  // The first frame is sent even without changes, because the surface appears only once a buffer
  // is attached.
  if (unsent_.Empty() && !ack_pending_ && !geometry && anything_sent_) return false;
  ShmBuffer* buffer = FreeBuffer(width, height);
  if (!buffer) return false;  // both with the compositor: the next release sends it
  // Only rectangles that changed since this buffer was last filled are copied, so a buffer that
  // skipped a frame catches up on both frames' changes.
  for (const TRect& r : buffer->stale.Rects())
    CopyChangesToXrgb(canvas, r, buffer->Pixels(), buffer->Stride(), buffer->shown);
  buffer->stale.Clear();

  if (ack_pending_) {
    if (layer_) zwlr_layer_surface_v1_ack_configure(layer_, pending_serial_);
    if (xdg_surface_) xdg_surface_ack_configure(xdg_surface_, pending_serial_);
    ack_pending_ = false;
  }
  if (geometry) {
    // A viewport shows the pixel-sized buffer at the logical size, for example 1708 pixels in 1366
    // logical. Without one, the integer buffer scale divides the buffer instead.
    if (viewport_ && fractional_ && preferred_scale120_ > 0) {
      wl_surface_set_buffer_scale(surface_, 1);
      wp_viewport_set_destination(viewport_, logical_width_, logical_height_);
    } else {
      wl_surface_set_buffer_scale(surface_, output_->scale);
    }
    sent_scale_ = scale;
    sent_width_ = logical_width_;
    sent_height_ = logical_height_;
  }
  wl_surface_attach(surface_, buffer->get(), 0, 0);
  if (display_->Globals().compositor_version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    // Buffer damage is given in pixels and covers only the unsent rectangles. Older compositors
    // get surface damage, which is in logical units, so the whole surface is damaged.
    for (const TRect& r : unsent_.Rects())
      wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  } else {
    wl_surface_damage(surface_, 0, 0, logical_width_, logical_height_);
  }
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &Listeners::kFrame, this);
  wl_surface_commit(surface_);
  // HandOver is called after the commit, so the buffer is skipped by FreeBuffer until the
  // compositor releases it.
  buffer->HandOver();
  unsent_.Clear();
  anything_sent_ = true;
  return true;
}

}  // namespace cirrel
