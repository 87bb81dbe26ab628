// Times reading settings.reg as the saver and the dialog read it: the whole file parsed, then the
// key opened and one value read, for files of many values. Reading grows with the file's size
// alone, so time per value stays flat from a thousand values to a hundred thousand.
//   build/linux/bench/cirrel_settings_read_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/settings_file.h"
#include "platform/stored/reg_file.h"

namespace {

// A settings file with `count` values in the saver's key, of the kinds the dialog stores.
std::string ManyValues(std::int64_t count) {
  std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\r\n";
  char line[64];
  for (std::int64_t i = 0; i < count; ++i) {
    if (i % 4 == 3) {
      std::snprintf(line, sizeof line, "\"Text%06lld\"=\"Courier New\"\r\n",
                    static_cast<long long>(i));
    } else {
      std::snprintf(line, sizeof line, "\"Value%06lld\"=dword:%08llx\r\n",
                    static_cast<long long>(i), static_cast<long long>(i));
    }
    text += line;
  }
  return text;
}

void BM_ParseSettings(benchmark::State& state) {
  const std::string text = ManyValues(state.range(0));
  for (auto _ : state) {
    const cirrel::RegFile file = cirrel::ParseRegFile(text);
    benchmark::DoNotOptimize(file.Sections().size());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseSettings)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The saver's start: the file read from disk, the key opened, a value read.
void BM_OpenAndRead(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "cirrel-settings-read-bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "settings.reg", std::ios::binary) << ManyValues(state.range(0));
  cirrel::SettingsFileRegistry registry(dir.string());
  for (auto _ : state) {
    const auto key = registry.Create();
    if (!key->OpenKey("Software\\Cirrel200", false)) state.SkipWithError("the key did not open");
    benchmark::DoNotOptimize(key->ReadInteger("Value000000"));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenAndRead)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
