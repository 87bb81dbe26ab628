/*
 * One saver surface on one output: it makes a wl_surface as a layer-shell surface (background or
 * overlay) or as a fullscreen xdg toplevel, follows its configured logical size and scale, and
 * presents a MemoryCanvas through shared-memory buffers. Configure events only record the size and
 * serial; the acknowledgement goes out with the next Present, together with the buffer, damage and
 * scale. Scale is held in 120ths: the fractional-scale preference when viewporter and fractional
 * scale are both offered, else the output's integer scale. A frame callback limits Present to one
 * commit until the compositor answers, and the cursor count and the rain run are shared through
 * WaylandSession.
 */
#include "platform/wayland/wayland_output_window.h"

#include <wayland-client.h>

#include <algorithm>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/display_scale.h"
#include "platform/wayland/wayland_input.h"
#include "saver/saver_run.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace cirrel {

namespace {

constexpr const char* kLayerNamespace = "cirrel";
// All four anchors with a size of 0 by 0 leave the size to the compositor, which sends the
// output's size.
constexpr std::uint32_t kAllEdges =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

// Rounds to the nearest pixel: in 120ths, logical 1280 at 150 gives (192000 + 60) / 120 = 1600.
int Scaled(int logical, int scale120) {
  return (logical * scale120 + WaylandOutputWindow::kScaleDenominator / 2) /
         WaylandOutputWindow::kScaleDenominator;
}

}  // namespace

struct WaylandOutputWindow::Listeners {
  static WaylandOutputWindow& Of(void* data) { return *static_cast<WaylandOutputWindow*>(data); }

  // Sizes arrive in logical units; the second entry marks the surface closed, after which it
  // presents nothing.
  static constexpr zwlr_layer_surface_v1_listener kLayer = {
      [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
         std::uint32_t height) {
        Of(data).Configure(serial, static_cast<int>(width), static_cast<int>(height));
      },
      [](void* data, zwlr_layer_surface_v1*) { Of(data).closed_ = true; },
  };

  static constexpr xdg_surface_listener kXdgSurface = {
      [](void* data, xdg_surface*, std::uint32_t serial) {
        WaylandOutputWindow& self = Of(data);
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
        // The preference is in 120ths: 180 is 1.5 times.
        Of(data).preferred_scale120_ = static_cast<int>(scale);
      },
  };

  // Clearing the callback is what lets the next Present commit.
  static constexpr wl_callback_listener kFrame = {
      [](void* data, wl_callback*, std::uint32_t) { Of(data).frame_.reset(); },
  };
};

WaylandOutputWindow::WaylandOutputWindow(WaylandDisplay& display, WaylandOutput& output,
                                         WaylandSurfaceKind kind, const std::string& title,
                                         MemoryBackend& memory, WaylandSession& session, int index,
                                         bool rain)
    : display_(&display),
      output_(&output),
      memory_(memory),
      session_(session),
      index_(index),
      rain_(rain) {
  const WaylandGlobals& globals = display.Globals();
  surface_.reset(wl_compositor_create_surface(globals.compositor));
  // Viewport and fractional scale are made only together, since a fractional scale is shown
  // through the viewport's destination size.
  if (globals.viewporter && globals.fractional_scale) {
    viewport_.reset(wp_viewporter_get_viewport(globals.viewporter, surface_.get()));
    fractional_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(globals.fractional_scale,
                                                                          surface_.get()));
    wp_fractional_scale_v1_add_listener(fractional_.get(), &Listeners::kFractional, this);
  }
  if (kind == WaylandSurfaceKind::kFullscreen) {
    MakeToplevel(title);
  } else {
    MakeLayerSurface(kind);
  }
  wl_surface_commit(surface_.get());  // no buffer yet: asks for the first configure
}

// The rain leaves the run and the input forgets the surface; the members then go in the reverse
// of their order, each protocol object before the one it was made from.
WaylandOutputWindow::~WaylandOutputWindow() {
  LeaveRun();
  if (session_.input) session_.input->Forget(surface_.get());
}

void WaylandOutputWindow::Destroy::operator()(wl_surface* surface) const {
  wl_surface_destroy(surface);
}
void WaylandOutputWindow::Destroy::operator()(xdg_surface* surface) const {
  xdg_surface_destroy(surface);
}
void WaylandOutputWindow::Destroy::operator()(xdg_toplevel* toplevel) const {
  xdg_toplevel_destroy(toplevel);
}
void WaylandOutputWindow::Destroy::operator()(zwlr_layer_surface_v1* layer) const {
  zwlr_layer_surface_v1_destroy(layer);
}
void WaylandOutputWindow::Destroy::operator()(wp_viewport* viewport) const {
  wp_viewport_destroy(viewport);
}
void WaylandOutputWindow::Destroy::operator()(wp_fractional_scale_v1* fractional) const {
  wp_fractional_scale_v1_destroy(fractional);
}
void WaylandOutputWindow::Destroy::operator()(wl_callback* callback) const {
  wl_callback_destroy(callback);
}

// The count is shared by every window of the session, and the pointer is hidden while it is below
// zero: from 0, hiding once gives -1 and hides it; showing once gives 0 and shows it again. The
// new count is returned.
int WaylandOutputWindow::ShowCursor(bool show) {
  session_.cursor_count += show ? 1 : -1;
  if (session_.input) session_.input->SetPointerHidden(session_.cursor_count < 0);
  return session_.cursor_count;
}

bool WaylandOutputWindow::InRun() const {
  return session_.run && session_.run->Has(*this);
}

void WaylandOutputWindow::LeaveRun() {
  if (InRun()) session_.run->Remove(*this);
}

// Nothing is needed before the first configure or after close; otherwise a new drawing is needed
// when there is none or its size or scale no longer match. A scale going from 120 to 180 at 1920
// logical turns 1920 pixels into 2880, so the canvas no longer matches.
bool WaylandOutputWindow::NeedsRain(std::optional<double> scale) const {
  if (!configured_ || closed_) return false;
  return !drawing_ || drawing_->canvas.Width() != PixelWidth() ||
         drawing_->canvas.Height() != PixelHeight() || drawing_->scale != ScaleOf(scale);
}

void WaylandOutputWindow::StartRain(std::optional<double> scale) {
  // Leaving the run first keeps it from holding on to the drawing being replaced; with rain_ set,
  // session_.run must exist.
  LeaveRun();
  drawing_.emplace(memory_, ScreenSize{PixelWidth(), PixelHeight()}, ScaleOf(scale));
  if (rain_) {
    session_.run->Add(*this, index_);
  } else {
    SetBounds(0, 0, PixelWidth(), PixelHeight());
  }
}

// An explicit scale wins; otherwise the output's, clamped to the allowed range, so 180 in 120ths
// gives 1.5.
double WaylandOutputWindow::ScaleOf(std::optional<double> scale) const {
  if (scale) return *scale;
  const double output = static_cast<double>(Scale120()) / kScaleDenominator;
  return std::clamp(output, kMinScale, kMaxScale);
}

bool WaylandOutputWindow::SendFrame() {
  if (!drawing_) return false;
  // Each buffer keeps its own set of out-of-date lines, so one that was with the compositor still
  // catches up with every change when it is filled next.
  for (auto& buffer : buffers_) {
    if (buffer) drawing_->canvas.AddChangedLines(buffer->stale);
  }
  unsent_.Add(drawing_->canvas.TakeDamage());
  return Present(drawing_->canvas);
}

void WaylandOutputWindow::MakeLayerSurface(WaylandSurfaceKind kind) {
  const bool background = kind == WaylandSurfaceKind::kBackground;
  // A background surface sits on the background layer without keyboard focus; the others sit on
  // the overlay layer with exclusive keyboard focus.
  layer_.reset(zwlr_layer_shell_v1_get_layer_surface(
      display_->Globals().layer_shell, surface_.get(), output_->output,
      background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
      kLayerNamespace));
  zwlr_layer_surface_v1_add_listener(layer_.get(), &Listeners::kLayer, this);
  zwlr_layer_surface_v1_set_size(layer_.get(), 0, 0);
  zwlr_layer_surface_v1_set_anchor(layer_.get(), kAllEdges);
  // An exclusive zone of -1 keeps the surface from being moved aside by other surfaces' zones, so
  // it covers the whole output.
  zwlr_layer_surface_v1_set_exclusive_zone(layer_.get(), -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      layer_.get(), background ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE
                               : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  if (background) {  // clicks and the pointer pass to the desktop
    // An empty region as input region takes no input at all.
    wl_region* nothing = wl_compositor_create_region(display_->Globals().compositor);
    wl_surface_set_input_region(surface_.get(), nothing);
    wl_region_destroy(nothing);
  }
}

void WaylandOutputWindow::MakeToplevel(const std::string& title) {
  xdg_surface_.reset(xdg_wm_base_get_xdg_surface(display_->Globals().wm_base, surface_.get()));
  xdg_surface_add_listener(xdg_surface_.get(), &Listeners::kXdgSurface, this);
  toplevel_.reset(xdg_surface_get_toplevel(xdg_surface_.get()));
  xdg_toplevel_add_listener(toplevel_.get(), &Listeners::kToplevel, this);
  xdg_toplevel_set_title(toplevel_.get(), title.c_str());
  xdg_toplevel_set_app_id(toplevel_.get(), "cirrel");
  // Fullscreen is requested on this window's own output.
  xdg_toplevel_set_fullscreen(toplevel_.get(), output_->output);
}

void WaylandOutputWindow::Configure(std::uint32_t serial, int width, int height) {
  // A side of 0 is the client's choice: the output's.
  logical_width_ = width > 0 ? width : output_->width;
  logical_height_ = height > 0 ? height : output_->height;
  // The serial waits for Present, which acknowledges it in the commit that brings a buffer of the
  // new size; a layer configure of 0 by 0 on a 1920 by 1080 output gives 1920 by 1080.
  pending_serial_ = serial;
  ack_pending_ = true;
  configured_ = true;
}

int WaylandOutputWindow::Scale120() const {
  // Before the first preference arrives, the output's integer scale is used: 2 gives 240.
  if (fractional_ && preferred_scale120_ > 0) return preferred_scale120_;
  return output_->scale * kScaleDenominator;
}

int WaylandOutputWindow::PixelWidth() const {
  return Scaled(logical_width_, Scale120());
}

int WaylandOutputWindow::PixelHeight() const {
  return Scaled(logical_height_, Scale120());
}

ShmBuffer* WaylandOutputWindow::FreeBuffer(int width, int height) {
  // Takes the first buffer the compositor does not hold, replacing it when its size differs, and
  // fills an empty slot; null means every buffer is busy.
  for (auto& buffer : buffers_) {
    if (buffer && buffer->Busy()) continue;
    if (!buffer || buffer->Width() != width || buffer->Height() != height) {
      buffer.reset();
      buffer = std::make_unique<ShmBuffer>(display_->Globals().shm, width, height);
    }
    return buffer.get();
  }
  return nullptr;
}

bool WaylandOutputWindow::Present(const MemoryCanvas& canvas) {
  // A pending frame callback holds the commit back; the caller gets false and tries again later.
  if (!configured_ || closed_ || frame_) return false;
  const int width = canvas.Width(), height = canvas.Height();
  if (width <= 0 || height <= 0) return false;
  unsent_.SetBounds(width, height);  // a new size sends everything
  const int scale = Scale120();
  const bool geometry =
      scale != sent_scale_ || logical_width_ != sent_width_ || logical_height_ != sent_height_;
  // Skips a commit only when there is no damage, no configure to acknowledge and no scale or size
  // change, and something has been sent before.
  if (unsent_.Empty() && !ack_pending_ && !geometry && anything_sent_) return false;
  ShmBuffer* buffer = FreeBuffer(width, height);
  if (!buffer) return false;  // both with the compositor: the next release sends it
  // Only the lines this buffer has not had yet are copied, then its set is emptied.
  CopyLinesToXrgb(canvas, buffer->stale, buffer->Pixels(), buffer->Stride());
  buffer->stale.Clear();

  // The acknowledgement must go in the same commit as the buffer that fits the configure.
  if (ack_pending_) {
    if (layer_) zwlr_layer_surface_v1_ack_configure(layer_.get(), pending_serial_);
    if (xdg_surface_) xdg_surface_ack_configure(xdg_surface_.get(), pending_serial_);
    ack_pending_ = false;
  }
  if (geometry) {
    // With a fractional preference, the buffer is in pixels at scale 1 and the viewport scales it
    // to the logical size; otherwise the integer buffer scale does it.
    if (viewport_ && fractional_ && preferred_scale120_ > 0) {
      wl_surface_set_buffer_scale(surface_.get(), 1);
      wp_viewport_set_destination(viewport_.get(), logical_width_, logical_height_);
    } else {
      wl_surface_set_buffer_scale(surface_.get(), output_->scale);
    }
    sent_scale_ = scale;
    sent_width_ = logical_width_;
    sent_height_ = logical_height_;
  }
  wl_surface_attach(surface_.get(), buffer->get(), 0, 0);
  // damage_buffer takes buffer pixels, rectangle by rectangle; older compositors get the whole
  // surface damaged in logical units.
  if (display_->Globals().compositor_version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    for (const Rect& r : unsent_.Rects())
      wl_surface_damage_buffer(surface_.get(), r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  } else {
    wl_surface_damage(surface_.get(), 0, 0, logical_width_, logical_height_);
  }
  // The frame request belongs to this commit; its time is kept and its answer clears frame_.
  frame_.reset(wl_surface_frame(surface_.get()));
  frame_sent_ = std::chrono::steady_clock::now();
  wl_callback_add_listener(frame_.get(), &Listeners::kFrame, this);
  wl_surface_commit(surface_.get());
  // The buffer stays busy until the compositor releases it, so FreeBuffer skips it meanwhile.
  buffer->HandOver();
  unsent_.Clear();
  anything_sent_ = true;
  return true;
}

}  // namespace cirrel
