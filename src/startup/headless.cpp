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
#include "startup/option_values.h"

namespace cirrel {

namespace {

constexpr int kMaxSide = 16384;
// GIF frame delays, in hundredths of a second: the shortest viewers honour, the longest a frame
// can hold.
constexpr std::uint32_t kMinFrameDelay = 2;
constexpr std::uint32_t kMaxFrameDelay = 65535;

void ParseSize(const std::string& text, HeadlessOptions& options) {
  const auto x = text.find_first_of("xX");
  const auto bad = [&] {
    return std::invalid_argument("--size takes WIDTHxHEIGHT, each from 1 to " +
                                 std::to_string(kMaxSide) + ", not '" + text + "'");
  };
  if (x == std::string::npos) throw bad();
  std::int64_t w = 0, h = 0;
  try {
    w = ParseCountOption(text.substr(0, x), "--size");
    h = ParseCountOption(text.substr(x + 1), "--size");
  } catch (const std::invalid_argument&) {
    throw bad();
  }
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) throw bad();
  options.width = static_cast<int>(w);
  options.height = static_cast<int>(h);
}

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
    gif = std::make_unique<GifRecorder>(
        output->PartPath(), options.width, options.height,
        std::vector<TColor>{clBlack, kDimGreen, kTrailGreen, kFlashGreen, kBrightGreen},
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

bool WantsHeadless(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--record" || arg == "--dump-grid") return true;
  }
  return false;
}

HeadlessOptions ParseHeadlessOptions(std::vector<std::string> args) {
  HeadlessOptions options;
  options.overrides = TakeSettingOptions(args);
  bool record = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--dump-grid") {
      options.dump_grid = true;
    } else if (arg == "--record") {
      record = true;
      options.record_path = next();
      if (options.record_path.empty()) throw std::invalid_argument("--record needs a file name");
    } else if (arg == "--size") {
      ParseSize(next(), options);
    } else if (arg == "--ticks") {
      options.ticks = ParseCountOption(next(), "--ticks");
    } else if (arg == "--seed") {
      options.seed = ParseSeedOption(next());
    } else {
      throw std::invalid_argument("unknown option '" + arg + "'");
    }
  }
  if (record == options.dump_grid) {
    throw std::invalid_argument("give either --record FILE.gif or --dump-grid");
  }
  return options;
}

int RunHeadless(const HeadlessOptions& options, const std::string& settings_dir, std::ostream& out,
                std::ostream& err, bool progress) {
  MemoryBackend backend;
  MemoryWindowHost host(backend, TScreenSize{options.width, options.height});
  SeedFor seeds(options.seed);
  TRandom random(seeds);
  SettingsFileRegistry stored(settings_dir);
  OverlayRegistry registry(stored, options.overrides);
  FileProfiles profiles(settings_dir);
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
