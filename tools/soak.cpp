// A long run of the saver: a million ticks or more across random stored settings, in range, out
// of range and of the wrong type, on screens from 1x1 to 8000x8000, checking the rain's state after
// every tick. Build it with the sanitize preset so that every tick also runs under the address and
// undefined-behaviour sanitizers:
//   cmake --preset sanitize && cmake --build --preset sanitize --target cirrel_soak
//   LSAN_OPTIONS=suppressions=tests/lsan.supp build/sanitize/tools/cirrel_soak [--ticks N] [--seed
//   S]
// It prints one summary line and exits 0 when every check held, 1 at the first that did not.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fuzz_entries.h"
#include "platform/text/str_to_int.h"
#include "settings/schema.h"

namespace {

using cirrel::fuzz::MemorySaver;

constexpr std::int64_t kDefaultTicks = 1'000'000;
constexpr int kMaxSide = 8000;
// Ticks per run shrink with the screen's area, so huge screens get a few ticks each: the tick
// budget of a run is about this many pixels.
constexpr double kPixelsPerRun = 2.0e7;
constexpr std::int64_t kMinTicksPerRun = 3;
constexpr std::int64_t kMaxTicksPerRun = 1000;
constexpr std::int64_t kHugeArea = 2'000'000;

struct Options {
  std::int64_t ticks = kDefaultTicks;
  std::uint32_t seed = 1;
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const auto value = cirrel::TryStrToInt(argv[i + 1]);
    if (!value || *value < 0) return false;
    if (name == "--ticks") {
      options.ticks = *value;
    } else if (name == "--seed") {
      options.seed = static_cast<std::uint32_t>(*value);
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

struct Screen {
  int width;
  int height;
};

// The corners of the range first, then sides spread evenly on a log scale.
Screen PickScreen(std::int64_t run, std::mt19937& rng) {
  constexpr Screen kCorners[] = {{1, 1}, {kMaxSide, kMaxSide}, {1, kMaxSide}, {kMaxSide, 1}};
  if (run < 4) return kCorners[run];
  std::uniform_real_distribution<double> log_side(0.0, std::log(static_cast<double>(kMaxSide)));
  const auto side = [&] {
    return std::clamp(static_cast<int>(std::lround(std::exp(log_side(rng)))), 1, kMaxSide);
  };
  const int width = side();
  return Screen{width, side()};
}

// Stored values: half the runs draw every value as the dialog's type, in or out of range; the
// other half decode random bytes as the fuzz target does (absent values, wrong types, odd sizes).
// Returns how many of the values are absent or outside what the dialog writes.
int StoreSettings(cirrel::RegFile& hive, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(160);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(byte(rng));
  if (bytes[0] & 1) {
    cirrel::fuzz::ByteReader reader(bytes);
    cirrel::fuzz::StoredValuesFromBytes(reader, hive);
  } else {
    auto& section = hive.Add(std::string(cirrel::kCurrentUserRoot) + "\\" + cirrel::kSettingsKey);
    const auto texts = cirrel::fuzz::StoredTexts();
    std::uniform_int_distribution<int> wide(-20, 40);
    std::size_t i = 1;
    for (const auto& setting : cirrel::fuzz::StoredSettings()) {
      const std::uint8_t b = bytes[i++];
      if (setting.text) {
        section.Set(setting.name, cirrel::StringValue(texts[b % texts.size()]));
      } else if (setting.high == 0) {
        section.Set(setting.name, cirrel::DwordValue(0));  // FirstUse: the values are in force
      } else {
        const int in_range = b % (setting.high + 1);
        section.Set(setting.name, cirrel::DwordValue(b < 160 ? in_range : wide(rng)));
      }
    }
  }
  int outside = 0;
  const auto* section =
      hive.Find(std::string(cirrel::kCurrentUserRoot) + "\\" + cirrel::kSettingsKey);
  for (const auto& setting : cirrel::fuzz::StoredSettings()) {
    const cirrel::RegValue* value = section ? section->Find(setting.name) : nullptr;
    if (!value) {
      ++outside;
      continue;
    }
    if (setting.text) {
      outside += value->type != cirrel::RegType::kString;
      continue;
    }
    const bool dword = value->type == cirrel::RegType::kDword && value->data.size() == 4;
    const std::int32_t v = dword
                               ? static_cast<std::int32_t>(value->data[0] | (value->data[1] << 8) |
                                                           (value->data[2] << 16) |
                                                           (std::uint32_t{value->data[3]} << 24))
                               : -1;
    outside += v < 0 || v > setting.high;
  }
  return outside;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: cirrel_soak [--ticks N] [--seed S]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::mt19937 rng(options.seed);
  std::int64_t ticks = 0, runs = 0, huge = 0, previews = 0, values = 0, outside = 0;
  while (ticks < options.ticks) {
    const Screen screen = PickScreen(runs, rng);
    const std::int64_t area = std::int64_t{screen.width} * screen.height;
    const bool preview = rng() % 8 == 0;
    MemorySaver saver(cirrel::ScreenSize{screen.width, screen.height},
                      preview ? cirrel::RunMode::kPreview : cirrel::RunMode::kSaver,
                      static_cast<std::uint32_t>(rng()));
    outside += StoreSettings(saver.registry.hive, rng);
    values += static_cast<std::int64_t>(cirrel::fuzz::StoredSettings().size());
    const std::int64_t run_ticks = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(kPixelsPerRun / static_cast<double>(area + 10000)),
        kMinTicksPerRun, kMaxTicksPerRun);

    std::optional<cirrel::ScreenSize> placed;
    if (preview)
      placed = cirrel::ScreenSize{std::min(screen.width, 400), std::min(screen.height, 300)};
    std::int64_t t = 0;
    std::string failure;
    saver.Run(
        [&](cirrel::SaverRun& run) {
          if (t == run_ticks) {
            run.KeyDown(cirrel::KeyStroke{});
            return false;
          }
          ++t;
          run.Tick();
          failure = cirrel::fuzz::CheckSaverState(run.At(0), saver.backend);
          return failure.empty();
        },
        placed);
    if (!failure.empty()) {
      std::printf("soak: FAILED in run %lld (%dx%d%s), tick %lld: %s\n",
                  static_cast<long long>(runs), screen.width, screen.height,
                  preview ? ", preview" : "", static_cast<long long>(t), failure.c_str());
      return 1;
    }
    ticks += run_ticks;
    huge += area >= kHugeArea;
    previews += preview;
    ++runs;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "soak: %lld ticks in %lld runs (%lld previews, %lld on screens of 2 megapixels or more, "
      "1x1 to %dx%d), %.0f%% of %lld settings absent, out of range or of another type, every "
      "check held, %.1f s\n",
      static_cast<long long>(ticks), static_cast<long long>(runs), static_cast<long long>(previews),
      static_cast<long long>(huge), kMaxSide, kMaxSide,
      values ? 100.0 * static_cast<double>(outside) / static_cast<double>(values) : 0.0,
      static_cast<long long>(values), seconds);
  return 0;
}
