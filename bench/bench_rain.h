#pragma once

// The benchmarks' saver: a run of one full-screen rain on the memory canvas with a fixed seed, the
// first-use settings changed by setting options as the command line takes them ("--cell-size",
// "8", ...), in a settings folder of its own that is empty and removed afterwards. The window host
// is the headless one, or another host built the same way whose Surface() is a memory canvas.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "saver/one_window_display.h"
#include "saver/saver_run.h"
#include "saver/saver_window.h"
#include "settings/setting_options.h"
#include "startup/command_line.h"
#include "startup/folder_composition.h"

namespace cirrel::bench {

template <typename Host = MemoryWindowHost>
class BenchRainOn {
 public:
  // Started as every display's run starts it, then ticked `warm_ticks` times.
  BenchRainOn(int width, int height, std::vector<std::string> options, RunMode mode, int warm_ticks)
      : request_(Request(std::move(options), mode, dir_)),
        parts_(request_),
        host_(backend_, ScreenSize{width, height}),
        display_(host_),
        run_(parts_.Parts()) {
    run_.Start(display_);
    for (int i = 0; i < warm_ticks; ++i)
      run_.Tick();
  }
  BenchRainOn(const BenchRainOn&) = delete;
  BenchRainOn& operator=(const BenchRainOn&) = delete;
  ~BenchRainOn() { std::filesystem::remove_all(dir_); }

  // One tick of the run's one timer.
  void Tick() { run_.Tick(); }
  auto& Surface() { return host_.Surface(); }
  const MemoryCanvas& Surface() const { return host_.Surface(); }
  const MemoryBackend& Backend() const { return backend_; }

 private:
  // The setting options as the command line reads them for a full-screen run, in the given mode
  // with a fixed seed, over the settings in `dir`.
  static LaunchRequest Request(std::vector<std::string> options, RunMode mode,
                               const std::string& dir) {
    options.insert(options.begin(), "/s");
    LaunchRequest request = ParseCommandLine(options);
    request.mode = mode;
    request.seed = kSeed;
    request.settings_dir = dir;
    return request;
  }
  static std::string MakeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cirrel-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string(".");
  }

  static constexpr std::uint32_t kSeed = 20261215;
  std::string dir_ = MakeDir();  // an empty folder: nothing stored
  LaunchRequest request_;
  FolderComposition parts_;
  MemoryBackend backend_;
  Host host_;
  OneWindowDisplay display_;
  SaverRun run_;
};

using BenchRain = BenchRainOn<>;

}  // namespace cirrel::bench
