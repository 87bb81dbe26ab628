// Times one animation tick on the memory canvas, and beside it the floor: one memmove of as many
// bytes as the tick had to copy (the column strips it scrolled and the cells it painted). The
// counter "floor_ratio" is tick time over floor time.
//   build/linux/bench/cirrel_tick_bench

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_rain.h"

namespace {

// A saver in full flow: 300 ticks after its start.
class Rig : public cirrel::bench::BenchRain {
 public:
  Rig(int width, int height, std::vector<std::string> options, cirrel::RunMode mode)
      : cirrel::bench::BenchRain(width, height, std::move(options), mode, 300) {}
  std::uint64_t BytesCopied() const { return Backend().bytes_copied; }
};

// The same list as bench/run-all.sh's X11 run.
const std::vector<std::string> kHeaviest = {
    "--cell-size", "8", "--scrolling", "9", "--tracers",       "5",        "--erasers",      "5",
    "--shocks",    "9", "--density",   "9", "--control-codes", "--custom", "--custom-often", "9"};

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds for one memmove of the given number of bytes, best of many.
double FloorSeconds(std::size_t bytes) {
  std::vector<unsigned char> from(bytes + 64, 1), to(bytes + 64, 0);
  double best = 1e9;
  for (int round = 0; round < 200; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::memmove(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void RunTicks(benchmark::State& state, Rig& rig) {
  const std::uint64_t bytes_before = rig.BytesCopied();
  std::int64_t ticks = 0;
  // The thread's own CPU time, so that a busy machine does not count against the tick.
  const double start = ThreadSeconds();
  for (auto _ : state) {
    rig.Tick();
    ++ticks;
  }
  const double seconds = ThreadSeconds() - start;
  const auto bytes =
      static_cast<std::size_t>((rig.BytesCopied() - bytes_before) /
                               static_cast<std::uint64_t>(std::max<std::int64_t>(ticks, 1)));
  const double floor = FloorSeconds(bytes);
  state.counters["bytes_per_tick"] = static_cast<double>(bytes);
  state.counters["floor_us"] = floor * 1e6;
  state.counters["floor_ratio"] = ticks > 0 ? (seconds / static_cast<double>(ticks)) / floor : 0;
}

void BM_TickFirstUse1920x1080(benchmark::State& state) {
  Rig rig(1920, 1080, {}, cirrel::RunMode::kSaver);
  RunTicks(state, rig);
}

void BM_TickHeaviest1600x1200(benchmark::State& state) {
  Rig rig(1600, 1200, kHeaviest, cirrel::RunMode::kSaver);
  RunTicks(state, rig);
}

void BM_TickCell90Mirrored1920x1080(benchmark::State& state) {
  Rig rig(1920, 1080, {"--cell-size", "90", "--mirror"}, cirrel::RunMode::kSaver);
  RunTicks(state, rig);
}

void BM_TickPreview(benchmark::State& state) {
  Rig rig(1920, 1080, {}, cirrel::RunMode::kPreview);
  RunTicks(state, rig);
}

}  // namespace

BENCHMARK(BM_TickFirstUse1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickHeaviest1600x1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickCell90Mirrored1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
