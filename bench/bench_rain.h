#pragma once

// The benchmarks' saver: a full-screen rain on the memory canvas with a fixed seed, the first-use
// settings changed by setting options as the command line takes them ("--cell-size", "8", ...),
// in a settings folder of its own that is empty and removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "saver/saver_form.h"
#include "settings/setting_options.h"
#include "startup/command_line.h"

namespace cirrel::bench {

class BenchRain {
 public:
  // Started as a run starts it, then ticked `warm_ticks` times.
  BenchRain(int width, int height, std::vector<std::string> options, RunMode mode, int warm_ticks)
      : host_(backend_, TScreenSize{width, height}),
        seeds_(20261215),
        random_(seeds_),
        stored_(dir_),
        registry_(stored_, ParseCommandLine(WithSaver(std::move(options))).overrides),
        profiles_(dir_),
        form_(mode, SaverServices{host_, random_, registry_, profiles_, palette_}) {
    form_.FormCreate();
    form_.FormShow();
    form_.FormActivate();
    for (int i = 0; i < warm_ticks; ++i)
      form_.Timer1Timer();
  }
  BenchRain(const BenchRain&) = delete;
  BenchRain& operator=(const BenchRain&) = delete;
  ~BenchRain() { std::filesystem::remove_all(dir_); }

  TSaverForm& Form() { return form_; }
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
  MemoryWindowHost host_;
  FixedSeed seeds_;
  TRandom random_;
  SettingsFileRegistry stored_;  // an empty folder: nothing stored
  OverlayRegistry registry_;
  FileProfiles profiles_;
  PaletteUnit palette_;
  TSaverForm form_;
};

}  // namespace cirrel::bench
