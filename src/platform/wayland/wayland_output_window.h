#pragma once

// One output's window, in one object: the surface on the compositor (a layer-shell surface, the
// overlay layer for the saver and the background for the wallpaper, or, where the compositor has
// no layer shell, a full-screen xdg-shell window), the canvas its rain draws on, and the two
// shared-memory buffers that carry the canvas to the compositor. Its size in pixels is the logical
// size the compositor configures times the output's scale: the fractional scale through a viewport
// where the compositor offers both, else the integer one. Each frame carries only what changed,
// at most one per frame callback of the compositor. The window leaves the run and the input when
// it goes; its destructor tears everything down.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/memory/memory_canvas.h"
#include "platform/palette_device.h"
#include "platform/posix/steady_timer.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/wayland_display.h"
#include "platform/window.h"

struct wl_surface;
struct wl_callback;
struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace cirrel {

class SaverRun;
class WaylandInput;

enum class WaylandSurfaceKind {
  kOverlay,     // the saver: above everything, takes the keyboard
  kBackground,  // the wallpaper: below everything, takes no input
  kFullscreen,  // the saver without a layer shell: a full-screen window
};

// What every output's window shares: the run its rain belongs to, the one timer, the cursor
// display count, the end and the seat's input. The run and the input outlive the windows.
struct WaylandSession {
  SteadyTimer timer;
  int cursor_count = 0;
  bool quit = false;
  SaverRun* run = nullptr;
  WaylandInput* input = nullptr;
};

class WaylandOutputWindow final : public SaverWindowHost {
 public:
  static constexpr int kScaleDenominator = 120;  // fractional scales come in 120ths

  // A window over `output` that holds the rain of the given index, or, without a rain, stays
  // black.
  WaylandOutputWindow(WaylandDisplay& display, WaylandOutput& output, WaylandSurfaceKind kind,
                      const std::string& title, MemoryBackend& memory, WaylandSession& session,
                      int index, bool rain);
  WaylandOutputWindow(const WaylandOutputWindow&) = delete;
  WaylandOutputWindow& operator=(const WaylandOutputWindow&) = delete;
  ~WaylandOutputWindow() override;

  // The window as its rain sees it.
  DamageCanvas& Canvas() override { return drawing_->canvas; }
  std::unique_ptr<CanvasBitmap> NewBitmap() override {
    return std::make_unique<MemoryBitmap>(memory_);
  }
  ScreenSize Screen() const override { return drawing_->screen; }
  double Scale() const override { return drawing_->scale; }
  void SetBounds(int, int, int width, int height) override {
    drawing_->canvas.SetSize(width, height);
  }
  int Height() const override { return drawing_->canvas.Height(); }
  int ShowCursor(bool show) override;
  void SetCapture(bool) override {}  // a layer or full-screen surface gets the input it needs
  void Terminate() override { session_.quit = true; }
  AnimationTimer& Timer() override { return session_.timer; }
  PaletteDevice& Palette() override { return drawing_->palette; }

  wl_surface* Surface() const { return surface_.get(); }
  WaylandOutput& Output() const { return *output_; }
  // The compositor has given the surface its size.
  bool Configured() const { return configured_; }
  // The compositor closed the surface (its output went, or the user closed the window).
  bool Closed() const { return closed_; }
  int PixelWidth() const;
  int PixelHeight() const;
  // The scale in 120ths: the fractional scale the compositor prefers, else the output's.
  int Scale120() const;
  // The rain holds a place in the run.
  bool InRun() const;

  // The surface is configured and open, and the canvas is not yet at its size and scale.
  bool NeedsRain(std::optional<double> scale) const;
  // A canvas at the surface's size in pixels and the output's scale, with a new rain of the run
  // in it; or, for an output without a rain, a black canvas of that size.
  void StartRain(std::optional<double> scale);
  // Sends what the canvas changed when there is something to send, the last frame's callback has
  // come and a buffer is free. Returns true when it sent a frame.
  bool SendFrame();
  // The last frame's callback has not come for `longer_than` since the frame was sent: the
  // compositor shows nothing of the surface (it lies under a full-screen window, say).
  bool FrameOverdue(std::chrono::steady_clock::time_point now,
                    std::chrono::steady_clock::duration longer_than) const {
    return frame_ && now - frame_sent_ >= longer_than;
  }

 private:
  struct Listeners;
  // The canvas and palette of one rain, at the size and scale it started with.
  struct Drawing {
    Drawing(MemoryBackend& memory, ScreenSize at, double by)
        : canvas(memory), screen(at), scale(by) {}
    DamageCanvas canvas;
    HandlePaletteDevice palette;
    ScreenSize screen;
    double scale;
  };

  void MakeLayerSurface(WaylandSurfaceKind kind);
  void MakeToplevel(const std::string& title);
  void Configure(std::uint32_t serial, int width, int height);
  // The scale the rain is drawn at: --scale, else the output's (fractional where the compositor
  // gives one), within the scales a display may have.
  double ScaleOf(std::optional<double> scale) const;
  void LeaveRun();
  bool Present(const MemoryCanvas& canvas);
  ShmBuffer* FreeBuffer(int width, int height);

  // Destroys a protocol object of the window.
  struct Destroy {
    void operator()(wl_surface* surface) const;
    void operator()(xdg_surface* surface) const;
    void operator()(xdg_toplevel* toplevel) const;
    void operator()(zwlr_layer_surface_v1* layer) const;
    void operator()(wp_viewport* viewport) const;
    void operator()(wp_fractional_scale_v1* fractional) const;
    void operator()(wl_callback* callback) const;
  };
  template <typename T>
  using Owned = std::unique_ptr<T, Destroy>;

  WaylandDisplay* display_;
  WaylandOutput* output_;
  MemoryBackend& memory_;
  WaylandSession& session_;
  int index_;
  bool rain_;
  // In the order they are made: each goes before what it was made from.
  Owned<wl_surface> surface_;
  Owned<xdg_surface> xdg_surface_;
  Owned<xdg_toplevel> toplevel_;
  Owned<zwlr_layer_surface_v1> layer_;
  Owned<wp_viewport> viewport_;
  Owned<wp_fractional_scale_v1> fractional_;
  Owned<wl_callback> frame_;
  std::chrono::steady_clock::time_point frame_sent_{};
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
  std::optional<Drawing> drawing_;  // from the first StartRain on
};

}  // namespace cirrel
