// Times the Wayland backend's drawing for one frame without a compositor: the tick on the canvas
// that notes what it touched, then one of two 32-bit images (two buffers taken turn about, as a
// compositor that holds the buffer it shows until the next one comes makes them) brought level
// with the canvas where it changed since that image was last drawn. The counters say what a
// compositor would be told: rectangles and pixels a frame.
// ExactFloor is the least such a frame can cost: the same tick, then only the pixels where the
// image differs from the canvas written, each once, found beforehand outside the timing. Frame
// over ExactFloor is how far the backend's drawing is from that floor.
//   build/linux/bench/cirrel_wayland_frame_bench

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_rain.h"
#include "damage_host.h"
#include "platform/wayland/damage_canvas.h"

namespace {

using cirrel::DamageCanvas;

using cirrel::bench::DamageHost;

// One buffer's image and the lines where it lags behind the canvas.
struct Image {
  std::vector<std::uint32_t> pixels;
  cirrel::LineMask stale;
};

enum class Draw { kNothing, kChanges, kWhole };

void Frames(benchmark::State& state, int width, int height, std::vector<std::string> options,
            Draw draw) {
  cirrel::bench::BenchRainOn<DamageHost> rain(width, height, std::move(options),
                                              cirrel::RunMode::kSaver, 300);
  DamageCanvas& canvas = rain.Surface();
  std::array<Image, 2> images;
  for (Image& image : images) {
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    image.stale.SetSize(width, height);
  }
  double rects = 0, area = 0, frames = 0, lines = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    rain.Tick();
    for (Image& image : images)
      canvas.AddChangedLines(image.stale);
    const cirrel::DamageList damage = canvas.TakeDamage();
    frames += 1;
    rects += static_cast<double>(damage.Rects().size());
    area += static_cast<double>(damage.Area());
    if (draw == Draw::kNothing) continue;
    if (draw == Draw::kWhole) {
      cirrel::CopyToXrgb(canvas, cirrel::Rect{0, 0, width, height}, images[next].pixels.data(),
                         width);
      next = 1 - next;
      continue;
    }
    Image& image = images[next];
    image.stale.ForEachRun([&](int, int top, int bottom) { lines += bottom - top; });
    CopyLinesToXrgb(canvas, image.stale, image.pixels.data(), width);
    image.stale.Clear();
    next = 1 - next;
  }
  if (frames > 0) {
    state.counters["rects_per_frame"] = rects / frames;
    state.counters["pixels_per_frame"] = area / frames;
    if (lines > 0) state.counters["lines_per_frame"] = lines / frames;
  }
}

// The canvas's pixels as image words, row by row.
std::vector<std::uint32_t> Whole(const DamageCanvas& canvas) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(canvas.Width()) *
                                   static_cast<std::size_t>(canvas.Height()));
  cirrel::CopyToXrgb(canvas, cirrel::Rect{0, 0, canvas.Width(), canvas.Height()}, image.data(),
                     canvas.Width());
  return image;
}

void ExactFloor(benchmark::State& state, int width, int height, std::vector<std::string> options) {
  cirrel::bench::BenchRainOn<DamageHost> rain(width, height, std::move(options),
                                              cirrel::RunMode::kSaver, 300);
  DamageCanvas& canvas = rain.Surface();
  std::array<std::vector<std::uint32_t>, 2> images;
  for (auto& image : images)
    image = Whole(canvas);
  std::vector<std::uint32_t> at, words;  // the changed pixels: where, and what they become
  double changed = 0, frames = 0, lines = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    rain.Tick();
    state.PauseTiming();
    canvas.TakeDamage();
    const std::vector<std::uint32_t> now = Whole(canvas);
    std::vector<std::uint32_t>& image = images[next];
    at.clear();
    words.clear();
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] == image[i]) continue;
      lines += at.empty() ||
               at.back() / cirrel::LineMask::kLineWidth != i / cirrel::LineMask::kLineWidth;
      at.push_back(static_cast<std::uint32_t>(i));
      words.push_back(now[i]);
    }
    changed += static_cast<double>(at.size());
    frames += 1;
    state.ResumeTiming();
    std::uint32_t* pixels = image.data();
    for (std::size_t i = 0; i < at.size(); ++i)
      pixels[at[i]] = words[i];
    benchmark::ClobberMemory();
    next = 1 - next;
  }
  if (frames > 0) {
    state.counters["changed_pixels_per_frame"] = changed / frames;
    state.counters["lines_per_frame"] = lines / frames;  // of the image's 64-byte lines
  }
}

void BM_Tick1920x1080(benchmark::State& state) {
  Frames(state, 1920, 1080, {}, Draw::kNothing);
}
void BM_Frame1920x1080(benchmark::State& state) {
  Frames(state, 1920, 1080, {}, Draw::kChanges);
}
void BM_ExactFloor1920x1080(benchmark::State& state) {
  ExactFloor(state, 1920, 1080, {});
}
void BM_WholeFrame1920x1080(benchmark::State& state) {
  Frames(state, 1920, 1080, {}, Draw::kWhole);
}
void BM_Frame3840x2160Cell48(benchmark::State& state) {
  Frames(state, 3840, 2160, {"--cell-size", "48"}, Draw::kChanges);
}
void BM_ExactFloor3840x2160Cell48(benchmark::State& state) {
  ExactFloor(state, 3840, 2160, {"--cell-size", "48"});
}
void BM_WholeFrame3840x2160Cell48(benchmark::State& state) {
  Frames(state, 3840, 2160, {"--cell-size", "48"}, Draw::kWhole);
}

}  // namespace

BENCHMARK(BM_Tick1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactFloor1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFrame1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame3840x2160Cell48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactFloor3840x2160Cell48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFrame3840x2160Cell48)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
