// Times the Wayland backend's work for one frame without a compositor, step by step: the tick on
// the canvas that notes what it touched; then finding what really changed; then bringing one of
// two 32-bit images (two buffers, turn about) level with the canvas. The counters say what a
// compositor is told: rectangles and pixels per frame.
//   build/linux/bench/cirrel_wayland_frame_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_rain.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/frame_changes.h"
#include "platform/wayland/frame_history.h"

namespace {

using cirrel::DamageCanvas;

// A headless window whose canvas notes what each drawing touches, as a Wayland output's does.
class DamageHost : public cirrel::MemoryWindowHost {
 public:
  DamageHost(cirrel::MemoryBackend& backend, cirrel::TScreenSize screen)
      : MemoryWindowHost(backend, screen), canvas_(backend) {}
  cirrel::TCanvas& Canvas() override { return canvas_; }
  DamageCanvas& Surface() { return canvas_; }
  void SetBounds(int, int, int width, int height) override { canvas_.SetSize(width, height); }
  int Height() const override { return canvas_.Height(); }

 private:
  DamageCanvas canvas_;
};

enum class Steps { kTick, kChanges, kFrame };

void Frames(benchmark::State& state, int width, int height, std::vector<std::string> options,
            Steps steps) {
  cirrel::bench::BenchRainOn<DamageHost> rain(width, height, std::move(options), cirrel::rmSaver,
                                              300);
  DamageCanvas& canvas = rain.Surface();
  canvas.TakeDamage();
  cirrel::FrameChanges changes;
  changes.Take(canvas, canvas.TakeDamage());  // the first frame: all of it
  cirrel::FrameHistory history;
  const auto stride = static_cast<std::size_t>(width);
  std::vector<std::vector<std::uint32_t>> pixels(2, std::vector<std::uint32_t>(stride * height));
  std::uint64_t shown[2] = {0, 0};
  const auto image = [&](int i) {
    return cirrel::XrgbImage{pixels[i].data(), width, height, width};
  };
  double rects = 0, area = 0, frames = 0;
  int next = 0;
  for (auto _ : state) {
    rain.Form().Timer1Timer();
    if (steps == Steps::kTick) continue;
    const auto& changed = changes.Take(canvas, canvas.TakeDamage());
    frames += 1;
    rects += static_cast<double>(changed.size());
    for (const cirrel::TRect& r : changed)
      area += static_cast<double>(r.Right - r.Left) * (r.Bottom - r.Top);
    if (steps == Steps::kChanges) continue;
    shown[next] = history.Bring(canvas, changed, image(next), shown[next]);
    next = 1 - next;
  }
  if (frames > 0) {
    state.counters["rects_per_frame"] = rects / frames;
    state.counters["pixels_per_frame"] = area / frames;
  }
}

void BM_Tick1920x1080(benchmark::State& state) {
  Frames(state, 1920, 1080, {}, Steps::kTick);
}
void BM_TickAndChanges1920x1080(benchmark::State& state) {
  Frames(state, 1920, 1080, {}, Steps::kChanges);
}
void BM_Frame1920x1080(benchmark::State& state) {
  Frames(state, 1920, 1080, {}, Steps::kFrame);
}
void BM_ChangesStreams1920x1080(benchmark::State& state) {
  Frames(state, 1920, 1080, {"--scrolling", "0"}, Steps::kChanges);
}
void BM_Frame3840x2160Cell48(benchmark::State& state) {
  Frames(state, 3840, 2160, {"--cell-size", "48"}, Steps::kFrame);
}

}  // namespace

BENCHMARK(BM_Tick1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAndChanges1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangesStreams1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame3840x2160Cell48)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
