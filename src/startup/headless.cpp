#include "startup/headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/memory/gif_recorder.h"
#include "platform/memory/memory_window.h"
#include "platform/posix/output_file.h"
#include "platform/posix/settings_file.h"
#include "platform/posix/signal_pipe.h"
#include "platform/text/shown_text.h"
#include "saver/grid_dump.h"
#include "saver/saver_window.h"

namespace cirrel {

namespace {

// GIF frame delays, in hundredths of a second: the shortest viewers honour, the longest a frame
// can hold.
constexpr std::uint32_t kMinFrameDelay = 2;
constexpr std::uint32_t kMaxFrameDelay = 65535;

// What a recording without --ticks records, in time at the timer's interval.
constexpr std::chrono::milliseconds kDefaultRecording{10000};

// How often a recording's progress line changes at most.
constexpr std::chrono::milliseconds kProgressPeriod{100};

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

// The line a recording keeps up to date on a terminal: what it is doing, rewritten in place, no
// more often than kProgressPeriod unless asked to. Nothing shows when it is not shown. It ends
// the line when it goes, so that a report on the way out (out of memory) has a line of its own.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool shown) : err_(err), shown_(shown) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { End(); }

  void Show(const std::string& text, bool now = false) {
    if (!shown_) return;
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - last_ < kProgressPeriod) return;
    last_ = at;
    std::string line = "\r" + text;
    if (text.size() < width_) line.append(width_ - text.size(), ' ');  // over a longer one
    width_ = text.size();
    err_ << line << std::flush;
  }

  // Ends the line, so that what follows starts on a line of its own.
  void End() {
    if (width_ > 0) err_ << '\n';
    width_ = 0;
  }

 private:
  std::ostream& err_;
  bool shown_;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// What a recording without --ticks runs: kDefaultRecording of animation at the timer's interval,
// rounded, at least one tick; none when the interval (0) stops the animation.
std::int64_t DefaultTicks(std::uint32_t interval_ms) {
  if (interval_ms == 0) return 0;
  const std::int64_t total = kDefaultRecording.count();
  return std::max<std::int64_t>(1, (total + interval_ms / 2) / interval_ms);
}

// The line that says what a recording wrote.
std::string Recorded(const HeadlessOptions& options, std::int64_t ticks, std::uint32_t interval) {
  const std::string target = " to " + ShownPath(options.record_path);
  const std::string count =
      std::to_string(ticks) + (ticks == 1 ? " tick" : " ticks") +
      (options.skip > 0 ? " after skipping " + std::to_string(options.skip) : std::string());
  if (options.ticks) return "cirrel: recorded " + count + target;
  if (ticks == 0) {
    return "cirrel: recorded the first frame" + target +
           ": the timer's interval of 0 stops the animation (--ticks N records N ticks)";
  }
  const auto seconds = std::to_string(kDefaultRecording.count() / 1000);
  return "cirrel: recorded " + count + target + ", " + seconds + " s at " +
         std::to_string(interval) + " ms a tick (--ticks N records N ticks)";
}

// Runs the ticks into a GIF at the options' path; the exit code. A signal to end (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) removes the partial file and ends the process by that
// signal. Running out of memory is not a failure of the file: std::bad_alloc goes on to the
// program's one report of it, and the partial file goes as `output` does.
int Record(SaverWindow& form, MemoryWindowHost& host, const HeadlessOptions& options,
           std::ostream& err, ProgressLine& progress) {
  const std::string shown = ShownPath(options.record_path);
  std::optional<OutputFile> output;
  try {
    output.emplace(options.record_path);
  } catch (const OutputRefused& e) {
    progress.End();
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  SignalPipe signals({SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE});
  const auto end_if_asked = [&] {
    if (const int signal = signals.Take()) {
      output->Discard();
      EndBySignal(signal);
    }
  };
  const std::uint32_t interval = host.timer.Interval();
  const std::int64_t ticks = options.ticks.value_or(DefaultTicks(interval));
  std::unique_ptr<GifRecorder> gif;
  try {
    gif = std::make_unique<GifRecorder>(output->PartPath(), options.width, options.height,
                                        ShadesPalette(form.rain().Shades()), FrameDelay(interval));
  } catch (const std::system_error& e) {
    progress.End();
    err << "cirrel: cannot write " << shown << ": " << e.code().message() << '\n';
    return 2;
  } catch (const std::bad_alloc&) {
    throw;  // the program's own report; the partial file goes with `output`
  } catch (const std::exception& e) {
    progress.End();
    err << "cirrel: cannot write " << shown << ": " << e.what() << '\n';
    return 2;
  }
  try {
    for (std::int64_t tick = 1; tick <= options.skip; ++tick) {
      if (const int signal = signals.Take()) {
        output->Discard();
        EndBySignal(signal);
      }
      progress.Show("recording: skipping tick " + std::to_string(tick) + " of " +
                        std::to_string(options.skip),
                    tick == 1 || tick == options.skip);
      form.Tick();
    }
    for (std::int64_t tick = 1; tick <= ticks; ++tick) {
      end_if_asked();
      progress.Show("recording: tick " + std::to_string(tick) + " of " + std::to_string(ticks),
                    tick == 1 || tick == ticks);
      form.Tick();
      gif->AddFrame(host.Surface());
    }
    if (ticks == 0) {
      progress.Show("recording: the first frame", true);
      gif->AddFrame(host.Surface());
    }
    gif->Close();
    end_if_asked();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    output->Discard();
    progress.End();
    err << "cirrel: recording to " << shown << " failed: " << e.what() << '\n';
    return 1;
  }
  try {
    output->Commit();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {  // refused now, or the rename failed
    progress.End();
    err << "cirrel: " << e.what() << '\n';
    return 2;
  }
  progress.End();
  err << Recorded(options, ticks, interval) << '\n';
  return 0;
}

}  // namespace

HeadlessOptions HeadlessOptionsFor(const LaunchRequest& request) {
  HeadlessOptions options;
  options.dump_grid = request.action == LaunchAction::kDumpGrid;
  if (request.action == LaunchAction::kRecord) options.record_path = request.record_path;
  options.width = request.size.width;
  options.height = request.size.height;
  options.ticks = request.ticks;
  options.skip = request.skip;
  options.seed = request.seed;
  options.scale = request.scale;
  options.interval = request.interval;
  options.ignore_stored = request.ignore_stored;
  options.overrides = request.overrides;
  return options;
}

int RunHeadless(const HeadlessOptions& options, const std::string& settings_dir, std::ostream& out,
                std::ostream& err, bool progress) {
  const bool recording = !options.record_path.empty();
  ProgressLine line(err, progress && recording);
  line.Show("recording: setting up the rain on a " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + " screen",
            true);
  MemoryBackend backend;
  backend.notices = &err;
  MemoryWindowHost host(backend, TScreenSize{options.width, options.height},
                        options.scale.value_or(1.0));
  SeedFor seeds(options.seed);
  TRandom random(seeds);
  SettingsFileRegistry stored(settings_dir);
  OverlayRegistry registry(stored, options.overrides, options.ignore_stored);
  FileProfiles stored_profiles(settings_dir);
  OverlayProfiles profiles(stored_profiles, options.interval, options.ignore_stored);
  PaletteUnit palette;
  SaverWindow form(rmSaver, SaverServices{host, random, registry, profiles, palette});
  form.Create();
  form.Show();
  form.Activate();

  if (recording) {
    const int code = Record(form, host, options, err, line);
    if (code != 0) return code;
  } else {
    for (std::int64_t tick = 1; tick <= options.ticks.value_or(0); ++tick)
      form.Tick();
  }
  if (options.dump_grid) DumpGrid(form.rain().State(), out);
  return 0;
}

}  // namespace cirrel
