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

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "saver/saver_form.h"
#include "settings/setting_options.h"
#include "startup/command_line.h"

namespace {

using cirrel::TSaverForm;

// The setting options as the command line reads them for a full-screen run.
std::vector<std::string> WithSaver(std::vector<std::string> options) {
  options.insert(options.begin(), "/s");
  return options;
}

// A saver running on the memory canvas with the first-use settings, changed by setting options
// as the command line takes them ("--cell-size", "8", ...).
class Rig {
 public:
  Rig(int width, int height, std::vector<std::string> options, cirrel::RunMode mode)
      : host_(backend_, cirrel::TScreenSize{width, height}),
        seeds_(20261215),
        random_(seeds_),
        stored_(dir_),
        registry_(stored_, cirrel::ParseCommandLine(WithSaver(options)).overrides),
        profiles_(dir_),
        form_(mode, cirrel::SaverServices{host_, random_, registry_, profiles_, palette_}) {
    form_.FormCreate();
    form_.FormShow();
    form_.FormActivate();
    for (int i = 0; i < 300; ++i)
      form_.Timer1Timer();  // a rain in full flow
  }
  ~Rig() { std::filesystem::remove_all(dir_); }
  TSaverForm& Form() { return form_; }
  std::uint64_t BytesCopied() const { return backend_.bytes_copied; }

 private:
  static std::string MakeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cirrel-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string(".");
  }

  std::string dir_ = MakeDir();
  cirrel::MemoryBackend backend_;
  cirrel::MemoryWindowHost host_;
  cirrel::FixedSeed seeds_;
  cirrel::TRandom random_;
  cirrel::SettingsFileRegistry stored_;  // an empty folder: nothing stored
  cirrel::OverlayRegistry registry_;
  cirrel::FileProfiles profiles_;
  cirrel::PaletteUnit palette_;
  TSaverForm form_;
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
    rig.Form().Timer1Timer();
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
  Rig rig(1920, 1080, {}, cirrel::rmSaver);
  RunTicks(state, rig);
}

void BM_TickHeaviest1600x1200(benchmark::State& state) {
  Rig rig(1600, 1200, kHeaviest, cirrel::rmSaver);
  RunTicks(state, rig);
}

void BM_TickCell90Mirrored1920x1080(benchmark::State& state) {
  Rig rig(1920, 1080, {"--cell-size", "90", "--mirror"}, cirrel::rmSaver);
  RunTicks(state, rig);
}

void BM_TickPreview(benchmark::State& state) {
  Rig rig(1920, 1080, {}, cirrel::rmPreview);
  RunTicks(state, rig);
}

}  // namespace

BENCHMARK(BM_TickFirstUse1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickHeaviest1600x1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickCell90Mirrored1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
