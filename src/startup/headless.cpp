#include "startup/headless.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/memory/gif_recorder.h"
#include "platform/memory/memory_window.h"
#include "platform/posix/output_file.h"
#include "platform/posix/settings_file.h"
#include "platform/posix/signal_pipe.h"
#include "saver/grid_dump.h"
#include "saver/saver_form.h"

namespace cirrel {

namespace {

// GIF frame delays, in hundredths of a second: the shortest viewers honour, the longest a frame
// can hold.
constexpr std::uint32_t kMinFrameDelay = 2;
constexpr std::uint32_t kMaxFrameDelay = 65535;

class SeedFor : public SeedSource {
 public:
  explicit SeedFor(const std::optional<std::uint32_t>& fixed) : fixed_(fixed) {}
  std::uint32_t Seed() override { return fixed_ ? *fixed_ : clock_.Seed(); }

 private:
  std::optional<std::uint32_t> fixed_;
  ClockSeed clock_;
};

// The GIF frame delay for a timer interval: hundredths of a second, rounded, at least 2 (what
// viewers honour). The interval is the control panel's value as the timer holds it.
int FrameDelay(std::uint32_t interval_ms) {
  const std::uint32_t rounded = interval_ms / 10 + (interval_ms % 10 >= 5 ? 1 : 0);
  return static_cast<int>(std::clamp<std::uint32_t>(rounded, kMinFrameDelay, kMaxFrameDelay));
}

// The recording's colours: black and the rain's shades, each once.
std::vector<TColor> ShadesPalette(const RainShades& shades) {
  std::vector<TColor> palette;
  for (const TColor colour : shades.WithBlack()) {
    if (std::find(palette.begin(), palette.end(), colour) == palette.end()) {
      palette.push_back(colour);
    }
  }
  return palette;
}

// Runs the ticks into a GIF at the options' path; the exit code. A signal to end (SIGINT,
// SIGTERM) removes the partial file and ends the process by that signal.
int Record(TSaverForm& form, MemoryWindowHost& host, const HeadlessOptions& options,
           std::ostream& err, bool progress) {
  const char* fresh_line = progress ? "\n" : "";
  std::optional<OutputFile> output;
  try {
    output.emplace(options.record_path);
  } catch (const OutputRefused& e) {
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  SignalPipe signals;
  std::unique_ptr<GifRecorder> gif;
  try {
    gif = std::make_unique<GifRecorder>(output->PartPath(), options.width, options.height,
                                        ShadesPalette(form.FShades),
                                        FrameDelay(host.timer.Interval()));
  } catch (const std::exception&) {
    err << "cirrel: cannot write '" << options.record_path << "'\n";
    return 2;
  }
  try {
    for (std::int64_t tick = 1; tick <= options.ticks; ++tick) {
      if (const int signal = signals.Take()) {
        output->Discard();
        EndBySignal(signal);
      }
      form.Timer1Timer();
      gif->AddFrame(host.Surface());
      if (progress && (tick % 10 == 0 || tick == options.ticks)) {
        err << "\rrecording: tick " << tick << " of " << options.ticks << std::flush;
      }
    }
    if (options.ticks == 0) gif->AddFrame(host.Surface());
    gif->Close();
  } catch (const std::exception& e) {
    output->Discard();
    err << fresh_line << "cirrel: recording to '" << options.record_path << "' failed: " << e.what()
        << '\n';
    return 1;
  }
  try {
    output->Commit();
  } catch (const std::exception& e) {  // refused now, or the rename failed
    err << fresh_line << "cirrel: " << e.what() << '\n';
    return 2;
  }
  if (progress)
    err << "\nrecorded " << options.ticks << " ticks to " << options.record_path << '\n';
  return 0;
}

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
  MemoryWindowHost host(backend, TScreenSize{options.width, options.height},
                        options.scale.value_or(1.0));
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

  if (!options.record_path.empty()) {
    const int code = Record(form, host, options, err, progress);
    if (code != 0) return code;
  } else {
    for (std::int64_t tick = 1; tick <= options.ticks; ++tick)
      form.Timer1Timer();
  }
  if (options.dump_grid) DumpGrid(form, out);
  return 0;
}

}  // namespace cirrel
