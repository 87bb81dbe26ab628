// The least a compositor does to show a frame every 30 ms on an overlay surface over the first
// output, drawn by the saver's own Wayland surface and canvas, in one of three ways:
//   pixel    one pixel changes a frame: what the compositor spends on a frame whatever it shows
//   frame    the whole surface changes a frame, in each of the two buffers it goes through too
//   spreadN  N pixels change a frame, spread over the surface on its diagonal, each its own
//            damage rectangle: whether the compositor repaints the rectangles or their bounds
// bench/display_cpu.sh (FLOOR=1) runs it beside the saver to compare the compositor's CPU for each.
//   build/linux/bench/cirrel_wayland_floor pixel|frame|spreadN   (on $WAYLAND_DISPLAY, until
//   SIGTERM)

#include <signal.h>
#include <time.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame_pace.h"

#include "platform/memory/memory_canvas.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_output_window.h"

namespace {

constexpr int kTickMs = 30;  // the first-use timer

// Colours that differ from frame to frame. Three of them: the surface's two buffers are drawn in
// turn, so with two colours each buffer would always get the same one and, brought level with
// only what changed, would never be written again.
constexpr cirrel::ColourRef kColours[3] = {0x004400, 0x88FF88, 0x008800};

// Draws frame `n` in the frame's colour: the whole surface (pixels < 0), or that many pixels on
// the diagonal, none in a row or column of another.
void DrawFrame(cirrel::DamageCanvas& canvas, int pixels, long n) {
  canvas.Brush = cirrel::CanvasBrush{cirrel::BrushStyle::kSolid, kColours[n % 3]};
  if (pixels < 0) {
    canvas.FillRect(cirrel::Rect{0, 0, canvas.Width(), canvas.Height()});
    return;
  }
  for (int i = 0; i < pixels; ++i) {
    const int x = (2 * i + 1) * canvas.Width() / (2 * pixels);
    const int y = (2 * i + 1) * canvas.Height() / (2 * pixels);
    canvas.FillRect(cirrel::Rect{x, y, x + 1, y + 1});
  }
}

int Run(int pixels) {
  sigset_t ended;
  sigemptyset(&ended);
  sigaddset(&ended, SIGTERM);
  sigaddset(&ended, SIGINT);
  sigprocmask(SIG_BLOCK, &ended, nullptr);  // taken by sigtimedwait between frames
  cirrel::WaylandDisplay display;
  if (display.Outputs().empty() || !display.Globals().layer_shell) {
    std::fprintf(stderr, "cirrel_wayland_floor: needs an output and the layer shell\n");
    return 1;
  }
  cirrel::MemoryBackend memory;
  cirrel::WaylandSession session;
  // A window without a rain: its canvas is drawn here.
  cirrel::WaylandOutputWindow window(display, *display.Outputs().front(),
                                     cirrel::WaylandSurfaceKind::kOverlay, "floor", memory, session,
                                     0, false);
  while (!window.Configured())
    display.Roundtrip();
  window.StartRain(std::nullopt);
  cirrel::DamageCanvas& canvas = window.Canvas();
  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  for (long n = 0;; ++n) {
    DrawFrame(canvas, pixels, n);
    while (!window.SendFrame()) {  // until the last frame's callback and a free buffer
      if (wl_display_dispatch(display.get()) < 0) display.CheckConnection();
    }
    wl_display_flush(display.get());
    // The next frame is due a tick after this one was, however long this one took.
    due.tv_nsec += kTickMs * 1000000L;
    due.tv_sec += due.tv_nsec / 1000000000L;
    due.tv_nsec %= 1000000000L;
    const timespec left = cirrel::bench::Until(due);  // zero: only a look for a pending signal
    if (sigtimedwait(&ended, nullptr, &left) > 0) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string spread = "spread";
  const int count = mode.rfind(spread, 0) == 0 ? std::atoi(mode.c_str() + spread.size()) : 0;
  if (mode != "pixel" && mode != "frame" && (count < 1 || count > 1000)) {
    std::fprintf(stderr, "usage: cirrel_wayland_floor pixel|frame|spreadN (N from 1 to 1000)\n");
    return 2;
  }
  return Run(mode == "frame" ? -1 : mode == "pixel" ? 1 : count);
}
