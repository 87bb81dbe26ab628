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
#include "startup/option_values.h"

namespace cirrel {

namespace {

constexpr int kMaxSide = 16384;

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
    } else if (arg == "--scale") {
      options.scale = ParseScaleOption(next());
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
  MemoryWindowHost host(backend, TScreenSize{options.width, options.height}, options.scale);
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
