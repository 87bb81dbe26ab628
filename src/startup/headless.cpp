#include "startup/headless.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "platform/memory/gif_recorder.h"
#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "saver/grid_dump.h"
#include "saver/saver_form.h"

namespace cirrel {

namespace {

class SeedFor : public SeedSource {
 public:
  explicit SeedFor(const std::optional<std::uint32_t>& fixed) : fixed_(fixed) {}
  std::uint32_t Seed() override { return fixed_ ? *fixed_ : clock_.Seed(); }

 private:
  std::optional<std::uint32_t> fixed_;
  ClockSeed clock_;
};

}  // namespace

HeadlessOptions HeadlessOptionsFor(const LaunchRequest& request) {
  HeadlessOptions options;
  options.dump_grid = request.action == LaunchAction::kDumpGrid;
  if (request.action == LaunchAction::kRecord) options.record_path = request.record_path;
  options.width = request.size.width;
  options.height = request.size.height;
  options.ticks = request.ticks.value_or(0);
  options.seed = request.seed;
  options.scale = request.scale;
  options.interval = request.interval;
  options.ignore_stored = request.ignore_stored;
  options.overrides = request.overrides;
  return options;
}

int RunHeadless(const HeadlessOptions& options, const std::string& settings_dir, std::ostream& out,
                std::ostream& err, bool progress) {
  MemoryBackend backend;
  MemoryWindowHost host(backend, TScreenSize{options.width, options.height});
  SeedFor seeds(options.seed);
  TRandom random(seeds);
  SettingsFileRegistry stored(settings_dir);
  OverlayRegistry registry(stored, options.overrides, options.ignore_stored);
  FileProfiles stored_profiles(settings_dir);
  OverlayProfiles profiles(stored_profiles, options.interval, options.ignore_stored);
  PaletteUnit palette;
  TSaverForm form(rmSaver, SaverServices{host, random, registry, profiles, palette});
  form.FormCreate();
  form.FormShow();
  form.FormActivate();

  std::unique_ptr<GifRecorder> gif;
  std::string temp;
  if (!options.record_path.empty()) {
    temp = options.record_path + ".part-" + std::to_string(::getpid());
    const int interval = static_cast<int>(host.timer.Interval());
    const int delay = std::max(2, (interval + 5) / 10);
    try {
      gif = std::make_unique<GifRecorder>(
          temp, options.width, options.height,
          std::vector<TColor>{clBlack, kDimGreen, kTrailGreen, kFlashGreen, kBrightGreen}, delay);
    } catch (const std::exception&) {
      err << "cirrel: cannot write '" << options.record_path << "'\n";
      return 2;
    }
  }
  for (std::int64_t tick = 1; tick <= options.ticks; ++tick) {
    form.Timer1Timer();
    if (gif) gif->AddFrame(host.Surface());
    if (progress && gif && (tick % 10 == 0 || tick == options.ticks)) {
      err << "\rrecording: tick " << tick << " of " << options.ticks << std::flush;
    }
  }
  if (gif) {
    if (options.ticks == 0) gif->AddFrame(host.Surface());
    try {
      gif->Close();
    } catch (const std::exception& e) {
      std::remove(temp.c_str());
      err << "\ncirrel: " << e.what() << '\n';
      return 1;
    }
    if (std::rename(temp.c_str(), options.record_path.c_str()) != 0) {
      std::remove(temp.c_str());
      err << "\ncirrel: cannot write '" << options.record_path << "'\n";
      return 2;
    }
    if (progress)
      err << "\nrecorded " << options.ticks << " ticks to " << options.record_path << '\n';
  }
  if (options.dump_grid) DumpGrid(form, out);
  return 0;
}

}  // namespace cirrel
