#pragma once

// The benchmarks' saver: a full-screen rain on the memory canvas with a fixed seed, the first-use
// settings changed by setting options as the command line takes them ("--cell-size", "8", ...),
// in a settings folder of its own that is empty and removed afterwards. The window host is the
// headless one, or another host built the same way whose Surface() is a memory canvas.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "saver/saver_window.h"
#include "settings/setting_options.h"
#include "startup/command_line.h"

namespace cirrel::bench {

template <typename Host = MemoryWindowHost>
class BenchRainOn {
 public:
  // Started as a run starts it, then ticked `warm_ticks` times.
  BenchRainOn(int width, int height, std::vector<std::string> options, RunMode mode, int warm_ticks)
      : host_(backend_, TScreenSize{width, height}),
        seeds_(20261215),
        random_(seeds_),
        stored_(dir_),
        registry_(stored_, ParseCommandLine(WithSaver(std::move(options))).overrides),
        profiles_(dir_),
        form_(mode, SaverServices{host_, random_, registry_, profiles_, palette_}) {
    form_.Create();
    form_.Show();
    form_.Activate();
    for (int i = 0; i < warm_ticks; ++i)
      form_.Tick();
  }
  BenchRainOn(const BenchRainOn&) = delete;
  BenchRainOn& operator=(const BenchRainOn&) = delete;
  ~BenchRainOn() { std::filesystem::remove_all(dir_); }

  SaverWindow& Form() { return form_; }
  auto& Surface() { return host_.Surface(); }
  const MemoryCanvas& Surface() const { return host_.Surface(); }
  const MemoryBackend& Backend() const { return backend_; }

 private:
  // The setting options as the command line reads them for a full-screen run.
  static std::vector<std::string> WithSaver(std::vector<std::string> options) {
    options.insert(options.begin(), "/s");
    return options;
  }
  static std::string MakeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cirrel-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string(".");
  }

  std::string dir_ = MakeDir();
  MemoryBackend backend_;
  Host host_;
  FixedSeed seeds_;
  TRandom random_;
  SettingsFileRegistry stored_;  // an empty folder: nothing stored
  OverlayRegistry registry_;
  FileProfiles profiles_;
  PaletteUnit palette_;
  SaverWindow form_;
};

using BenchRain = BenchRainOn<>;

}  // namespace cirrel::bench
