// The native client's exact-frame floor as it runs, not in a warm loop: a full-screen overlay
// surface on the first output that shows the saver's rain (first-use settings, or the setting
// options given), a tick every 30 ms, and in each frame only the pixels where the buffer it goes to
// differs from the rain, each written once, with the frame callback and two buffers taken turn
// about as the saver takes them. Its memory is as cold as the saver's between frames and its
// protocol the same, so bench/display_cpu.sh divides the saver's ms a frame by this one's.
// Which pixels differ is found by a second thread, "floor-differ", that plays the same rain (same
// seed) a frame or two ahead and compares, pixel by pixel, the lines its canvas marked: its CPU is
// not the floor's, and the bench leaves that thread out.
//   build/linux/bench/cirrel_wayland_exact_floor [SETTING OPTIONS]   (on $WAYLAND_DISPLAY, until
//   SIGTERM)

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_rain.h"
#include "damage_host.h"
#include "frame_pace.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/wayland_display.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

constexpr int kTickMs = 30;  // the first-use timer
// None: the floor's rain starts on a black screen when the program does, as the saver's, so that
// a bench that measures both from their start compares the same stretch of rain (the first
// seconds, while the screen fills and the glyph cells are composed, cost more than later ones).
constexpr int kWarmTicks = 0;
constexpr std::size_t kAhead = 2;  // frames the differ may have ready

// The pixels of one frame that differ from the buffer it goes to: where, and what they become.
struct Changes {
  std::vector<std::uint32_t> at;
  std::vector<std::uint32_t> words;
};

std::vector<std::uint32_t> Whole(const cirrel::MemoryCanvas& canvas) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(canvas.Width()) *
                                   static_cast<std::size_t>(canvas.Height()));
  cirrel::CopyToXrgb(canvas, cirrel::Rect{0, 0, canvas.Width(), canvas.Height()}, image.data(),
                     canvas.Width());
  return image;
}

// Plays the rain a frame or two ahead of the surface and hands over, frame by frame, the pixels
// that differ from what the frame's buffer (the two in turn) was last given.
class Differ {
 public:
  Differ(int width, int height, const std::vector<std::string>& options)
      : rain_(width, height, options, cirrel::RunMode::kSaver, kWarmTicks),
        now_(Whole(rain_.Surface())),
        width_(width),
        height_(height) {
    images_[0] = now_;
    images_[1] = now_;
    for (cirrel::LineMask& mask : stale_) {
      mask.SetSize(width, height);
      mask.Clear();
    }
    rain_.Surface().TakeDamage();
    thread_ = std::thread([this] { Run(); });
  }
  Differ(const Differ&) = delete;
  Differ& operator=(const Differ&) = delete;
  ~Differ() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  const std::vector<std::uint32_t>& First() const { return images_[0]; }

  // The next frame's changes, waiting for them while they are found.
  Changes Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Changes next = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return next;
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "floor-differ");
    for (std::size_t frame = 0;; ++frame) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || ready_.size() < kAhead; });
        if (stop_) return;
      }
      Changes changes = Tick(frame % 2);
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(changes));
      changed_.notify_all();
    }
  }

  // A tick, and the pixels where buffer `b` differs from the rain afterwards, in the order of the
  // image. Only the lines the canvas marked can differ; within them each pixel is compared.
  Changes Tick(std::size_t b) {
    rain_.Tick();
    cirrel::DamageCanvas& canvas = rain_.Surface();
    for (cirrel::LineMask& mask : stale_)
      canvas.AddChangedLines(mask);
    canvas.TakeDamage();
    cirrel::CopyLinesToXrgb(canvas, stale_[b], now_.data(), width_);
    std::vector<std::uint32_t>& image = images_[b];
    // The marked lines row by row, so that the pixels come in the image's order.
    const int bands = stale_[b].Bands();
    marked_.assign(static_cast<std::size_t>(bands) * static_cast<std::size_t>(height_), 0);
    stale_[b].ForEachRun([&](int band, int top, int bottom) {
      for (int y = top; y < bottom; ++y)
        marked_[static_cast<std::size_t>(y) * static_cast<std::size_t>(bands) + band] = 1;
    });
    stale_[b].Clear();
    Changes changes;
    for (int y = 0; y < height_; ++y) {
      for (int band = 0; band < bands; ++band) {
        if (!marked_[static_cast<std::size_t>(y) * static_cast<std::size_t>(bands) + band])
          continue;
        const int left = band * cirrel::LineMask::kLineWidth;
        const int right = std::min(width_, left + cirrel::LineMask::kLineWidth);
        for (int x = left; x < right; ++x) {
          const auto i = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(width_) +
                         static_cast<std::uint32_t>(x);
          if (now_[i] == image[i]) continue;
          image[i] = now_[i];
          changes.at.push_back(i);
          changes.words.push_back(now_[i]);
        }
      }
    }
    return changes;
  }

  cirrel::bench::BenchRainOn<cirrel::bench::DamageHost> rain_;
  std::vector<std::uint32_t> now_;  // the rain's pixels, current where a buffer is brought level
  int width_, height_;
  std::vector<std::uint8_t> marked_;  // per row, per band: whether the line is marked
  std::array<std::vector<std::uint32_t>, 2> images_;  // what each buffer holds
  std::array<cirrel::LineMask, 2> stale_;             // where each may lag behind the rain
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Changes> ready_;
  bool stop_ = false;
  std::thread thread_;
};

// The overlay surface over the whole output, configured.
struct Overlay {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  bool configured = false;
  bool closed = false;
  bool frame_pending = false;
};

const zwlr_layer_surface_v1_listener kLayerListener = {
    [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
       std::uint32_t) {
      zwlr_layer_surface_v1_ack_configure(layer, serial);
      static_cast<Overlay*>(data)->configured = true;
    },
    [](void* data, zwlr_layer_surface_v1*) { static_cast<Overlay*>(data)->closed = true; },
};

const wl_callback_listener kFrameListener = {
    [](void* data, wl_callback* callback, std::uint32_t) {
      static_cast<Overlay*>(data)->frame_pending = false;
      wl_callback_destroy(callback);
    },
};

void Dispatch(cirrel::WaylandDisplay& display) {
  if (wl_display_dispatch(display.get()) < 0) display.CheckConnection();
}

int Run(const std::vector<std::string>& options) {
  sigset_t ended;
  sigemptyset(&ended);
  sigaddset(&ended, SIGTERM);
  sigaddset(&ended, SIGINT);
  sigprocmask(SIG_BLOCK, &ended, nullptr);  // taken by sigtimedwait between frames; the differ
                                            // thread inherits the mask
  cirrel::WaylandDisplay display;
  if (display.Outputs().empty() || !display.Globals().layer_shell) {
    std::fprintf(stderr, "cirrel_wayland_exact_floor: needs an output and the layer shell\n");
    return 1;
  }
  const cirrel::WaylandOutput& output = *display.Outputs().front();
  const int scale = output.scale;
  const int width = output.width * scale, height = output.height * scale;

  Overlay overlay;
  overlay.surface = wl_compositor_create_surface(display.Globals().compositor);
  overlay.layer = zwlr_layer_shell_v1_get_layer_surface(
      display.Globals().layer_shell, overlay.surface, output.output,
      ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "cirrel-floor");
  zwlr_layer_surface_v1_add_listener(overlay.layer, &kLayerListener, &overlay);
  zwlr_layer_surface_v1_set_anchor(
      overlay.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(overlay.layer, -1);
  wl_surface_set_buffer_scale(overlay.surface, scale);
  wl_surface_commit(overlay.surface);
  while (!overlay.configured && !overlay.closed)
    display.Roundtrip();

  cirrel::bench::BenchRain rain(width, height, options, cirrel::RunMode::kSaver, kWarmTicks);
  Differ differ(width, height, options);
  std::array<cirrel::ShmBuffer, 2> buffers = {
      cirrel::ShmBuffer(display.Globals().shm, width, height),
      cirrel::ShmBuffer(display.Globals().shm, width, height)};
  for (cirrel::ShmBuffer& buffer : buffers)
    std::copy(differ.First().begin(), differ.First().end(), buffer.Pixels());

  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  std::size_t frames = 0;
  for (std::size_t frame = 0; !overlay.closed; ++frame) {
    rain.Tick();
    const Changes changes = differ.Next();
    cirrel::ShmBuffer& buffer = buffers[frame % 2];
    while (buffer.Busy() || overlay.frame_pending)
      Dispatch(display);
    std::uint32_t* pixels = buffer.Pixels();
    for (std::size_t i = 0; i < changes.at.size(); ++i)
      pixels[changes.at[i]] = changes.words[i];
    wl_surface_attach(overlay.surface, buffer.get(), 0, 0);
    wl_surface_damage_buffer(overlay.surface, 0, 0, width, height);
    wl_callback_add_listener(wl_surface_frame(overlay.surface), &kFrameListener, &overlay);
    overlay.frame_pending = true;
    wl_surface_commit(overlay.surface);
    buffer.HandOver();
    wl_display_flush(display.get());
    ++frames;
    // The next frame is due a tick after this one was, however long this one took.
    due.tv_nsec += kTickMs * 1000000L;
    due.tv_sec += due.tv_nsec / 1000000000L;
    due.tv_nsec %= 1000000000L;
    const timespec left = cirrel::bench::Until(due);  // zero: only a look for a pending signal
    if (sigtimedwait(&ended, nullptr, &left) > 0) break;
  }
  std::fprintf(stderr, "cirrel_wayland_exact_floor: %zu frames\n", frames);
  zwlr_layer_surface_v1_destroy(overlay.layer);
  wl_surface_destroy(overlay.surface);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cirrel_wayland_exact_floor: %s\n", e.what());
    return 1;
  }
}
