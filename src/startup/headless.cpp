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
#include "platform/posix/signal_pipe.h"
#include "platform/text/shown_text.h"
#include "saver/grid_dump.h"
#include "saver/saver_run.h"
#include "saver/saver_window.h"
#include "startup/folder_composition.h"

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

// The GIF frame delay for a timer interval: hundredths of a second, rounded, at least 2 (what
// viewers honour). The interval is the control panel's value as the timer holds it.
int FrameDelay(std::uint32_t interval_ms) {
  const std::uint32_t rounded = interval_ms / 10 + (interval_ms % 10 >= 5 ? 1 : 0);
  return static_cast<int>(std::clamp<std::uint32_t>(rounded, kMinFrameDelay, kMaxFrameDelay));
}

// The recording's colours: black and the rain's shades, each once.
std::vector<ColourRef> ShadesPalette(const RainShades& shades) {
  std::vector<ColourRef> palette;
  for (const ColourRef colour : shades.WithBlack()) {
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
std::string Recorded(const SaverRequest& options, std::int64_t ticks, std::uint32_t interval) {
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

// The run with no display: one memory window of the request's size and scale. Its wait ticks
// the run while the run allows (the request's ticks; none without them), and draws nothing.
class HeadlessDisplay : public SaverDisplay {
 public:
  HeadlessDisplay(MemoryBackend& backend, const SaverRequest& request)
      : request_(request),
        host_(backend, ScreenSize{request.size.width, request.size.height},
              request.scale.value_or(1.0)) {}

  void Open(SaverRun& run) override {
    run.Add(host_, 0);
    run.LimitTicks(request_.ticks.value_or(0));
  }
  void Show() override {}
  bool Wait(SaverRun& run) override {
    if (!run.TicksAllowed()) return false;
    run.Tick();
    return true;
  }
  void Present() override {}

 protected:
  const SaverRequest& request_;
  MemoryWindowHost host_;
};

// The recorder: the headless run whose present appends a frame to a GIF at the request's path,
// one a tick after the ticks it skips (the first frame alone when there are no ticks). The file
// is made when the rain is shown, as the rain's colours and the timer's interval are known then;
// without --ticks the run takes kDefaultRecording at that interval. A signal to end (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) removes the partial file and ends the process by that
// signal. Running out of memory is not a failure of the file: std::bad_alloc goes on to the
// program's one report of it, and the partial file goes as the output does.
class Recorder : public HeadlessDisplay {
 public:
  Recorder(MemoryBackend& backend, const SaverRequest& request, std::ostream& err,
           ProgressLine& progress)
      : HeadlessDisplay(backend, request), err_(err), progress_(progress) {}

  void Open(SaverRun& run) override {
    run_ = &run;
    run.Add(host_, 0);
  }

  // Makes the file; a target that may not be written ends the run with exit code 2.
  void Show() override {
    const std::string shown = ShownPath(request_.record_path);
    try {
      output_.emplace(request_.record_path);
    } catch (const OutputRefused& e) {
      Refuse(e.what());
      return;
    }
    signals_.emplace(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE});
    interval_ = host_.timer.Interval();
    ticks_ = request_.ticks.value_or(DefaultTicks(interval_));
    run_->LimitTicks(request_.skip + ticks_);
    try {
      gif_ = std::make_unique<GifRecorder>(
          output_->PartPath(), request_.size.width, request_.size.height,
          ShadesPalette(run_->At(0).rain().Shades()), FrameDelay(interval_));
    } catch (const std::system_error& e) {
      Refuse("cannot write " + shown + ": " + e.code().message());
    } catch (const std::bad_alloc&) {
      throw;  // the program's own report; the partial file goes with `output_`
    } catch (const std::exception& e) {
      Refuse("cannot write " + shown + ": " + e.what());
    }
  }

  bool Wait(SaverRun& run) override {
    if (!gif_ || !run.TicksAllowed()) {
      ended_ = true;
      return false;
    }
    EndIfAsked();
    const std::int64_t tick = ++delivered_;
    if (tick <= request_.skip) {
      progress_.Show("recording: skipping tick " + std::to_string(tick) + " of " +
                         std::to_string(request_.skip),
                     tick == 1 || tick == request_.skip);
    } else {
      const std::int64_t frame = tick - request_.skip;
      progress_.Show("recording: tick " + std::to_string(frame) + " of " + std::to_string(ticks_),
                     frame == 1 || frame == ticks_);
      fresh_ = true;
    }
    run.Tick();
    return true;
  }

  void Present() override {
    if (!gif_) return;
    if (fresh_) {
      fresh_ = false;
      gif_->AddFrame(host_.Surface());
    } else if (ended_ && ticks_ == 0) {
      progress_.Show("recording: the first frame", true);
      gif_->AddFrame(host_.Surface());
    }
  }

  // Whether the file was made: a failure from here on is the recording's.
  bool Recording() const { return gif_ != nullptr; }

  // After the run: finishes the file and puts it in place; the exit code.
  int Finish() {
    if (refused_) return 2;
    try {
      gif_->Close();
      EndIfAsked();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return Failed(e);
    }
    try {
      output_->Commit();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {  // refused now, or the rename failed
      progress_.End();
      err_ << "cirrel: " << e.what() << '\n';
      return 2;
    }
    progress_.End();
    err_ << Recorded(request_, ticks_, interval_) << '\n';
    return 0;
  }

  // An error of the recording: the partial file goes; exit code 1.
  int Failed(const std::exception& e) {
    output_->Discard();
    progress_.End();
    err_ << "cirrel: recording to " << ShownPath(request_.record_path) << " failed: " << e.what()
         << '\n';
    return 1;
  }

 private:
  void Refuse(const std::string& message) {
    refused_ = true;
    progress_.End();
    err_ << "cirrel: " << message << '\n';
  }

  void EndIfAsked() {
    if (const int signal = signals_->Take()) {
      output_->Discard();
      EndBySignal(signal);
    }
  }

  std::ostream& err_;
  ProgressLine& progress_;
  SaverRun* run_ = nullptr;
  std::optional<OutputFile> output_;
  std::optional<SignalPipe> signals_;
  std::unique_ptr<GifRecorder> gif_;
  std::uint32_t interval_ = 0;
  std::int64_t ticks_ = 0;
  std::int64_t delivered_ = 0;
  bool fresh_ = false;  // a tick to record since the last frame
  bool ended_ = false;
  bool refused_ = false;
};

}  // namespace

int RunHeadless(const LaunchRequest& request, std::ostream& out, std::ostream& err, bool progress) {
  const bool recording = request.action == LaunchAction::kRecord;
  ProgressLine line(err, progress && recording);
  line.Show("recording: setting up the rain on a " + std::to_string(request.size.width) + "x" +
                std::to_string(request.size.height) + " screen",
            true);
  MemoryBackend backend;
  backend.notices = &err;
  const FolderComposition parts(request);
  SaverRun run(parts.Parts());
  if (!recording) {
    HeadlessDisplay display(backend, request);
    run.Run(display);
    if (request.action == LaunchAction::kDumpGrid) DumpGrid(run.At(0).rain().State(), out);
    return 0;
  }
  Recorder recorder(backend, request, err, line);
  try {
    run.Run(recorder);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (!recorder.Recording()) throw;
    return recorder.Failed(e);
  }
  return recorder.Finish();
}

}  // namespace cirrel
