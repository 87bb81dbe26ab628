// The headless modes: options, the grid dump, and the GIF recording.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "platform/text/shown_text.h"
#include "saver/grid_dump.h"
#include "startup/command_line.h"
#include "startup/headless.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

// Runs the parser and hands back the CommandLineError text, or an empty string when the arguments
// were accepted, so an empty result means "no error". Other exception types are not caught here
// and leave the test.
std::string OptionError(const std::vector<std::string>& args) {
  try {
    ParseCommandLine(args);
  } catch (const CommandLineError& e) {
    return e.what();
  }
  return "";
}

// Parses arguments that are expected to be good. A CommandLineError thrown here escapes and fails
// the calling test.
LaunchRequest Options(const std::vector<std::string>& args) {
  return ParseCommandLine(args);
}

}  // namespace

// Sets every option at once, then checks what a bare --dump-grid leaves at its defaults.
TEST(HeadlessOptions, ReadsEveryOption) {
  const LaunchRequest o =
      Options({"--record", "out.gif", "--size", "320x200", "--ticks", "12", "--seed", "4294967295",
               "--scale", "1.25", "--interval", "40", "--ignore-settings", "--tracers", "2"});
  EXPECT_EQ(o.record_path, "out.gif");
  EXPECT_EQ(o.action, LaunchAction::kRecord);
  EXPECT_EQ(o.size.width, 320);
  EXPECT_EQ(o.size.height, 200);
  EXPECT_EQ(o.ticks, 12);
  // 4294967295 is the largest 32-bit unsigned value, so the top of the seed's range is accepted.
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.scale, 1.25);
  EXPECT_EQ(o.interval, 40);
  EXPECT_TRUE(o.ignore_stored);
  // The single "--tracers 2" pair becomes exactly one override entry.
  ASSERT_EQ(o.overrides.size(), 1u);
  const LaunchRequest d = Options({"--dump-grid"});
  EXPECT_EQ(d.action, LaunchAction::kDumpGrid);
  EXPECT_EQ(d.record_path, "");
  // Without --size the screen is 1024x768.
  EXPECT_EQ(d.size.width, 1024);
  EXPECT_EQ(d.size.height, 768);
  EXPECT_FALSE(d.ticks.has_value()) << "the run chooses";
  EXPECT_FALSE(d.seed.has_value());
  EXPECT_FALSE(d.scale.has_value());
  EXPECT_FALSE(d.interval.has_value());
  EXPECT_FALSE(d.ignore_stored);
  // A seed of -1 is read as 4294967295, the same value as the top of the unsigned range.
  EXPECT_EQ(Options({"--dump-grid", "--seed", "-1"}).seed, 4294967295u);
}

TEST(HeadlessOptions, RefusesBadArgumentsWithOneLine) {
  // Each list must be refused. Among them: a size with a zero, negative, missing or too-large
  // side; a --ticks or --seed value out of range or missing; --record without a path or together
  // with --dump-grid; --size with no action; /s combined with a headless action; --root with
  // --record; --skip outside a recording; and a negative skip.
  const std::vector<std::vector<std::string>> bad = {{"--dump-grid", "--frobnicate"},
                                                     {"--dump-grid", "--size", "0x768"},
                                                     {"--dump-grid", "--size", "1024"},
                                                     {"--dump-grid", "--size", "10x-3"},
                                                     {"--dump-grid", "--size", "99999x10"},
                                                     {"--dump-grid", "--ticks", "-1"},
                                                     {"--dump-grid", "--ticks", "ten"},
                                                     {"--dump-grid", "--ticks"},
                                                     {"--dump-grid", "--seed", "4294967296"},
                                                     {"--record"},
                                                     {"--record", "a.gif", "--dump-grid"},
                                                     {"--size", "10x10"},
                                                     {"/s", "--dump-grid"},
                                                     {"--root", "--record", "a.gif"},
                                                     {"--dump-grid", "--monitors", "all"},
                                                     {"--dump-grid", "--scale", "0.4"},
                                                     {"--dump-grid", "--interval", "0"},
                                                     {"--dump-grid", "--skip", "5"},
                                                     {"--record", "a.gif", "--skip", "-5"},
                                                     {"/s", "--skip", "5"}};
  for (const auto& args : bad) {
    const std::string message = OptionError(args);
    // args.back() names the failing list in the report.
    EXPECT_FALSE(message.empty()) << args.back();
    // The refusal must fit on one line, so it carries no newline anywhere.
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

// Two dumps with the same seed and tick count must match byte for byte and also match a live rig
// run the same way. The format is then checked line by line.
TEST(Headless, DumpIsTheStateInTheAgreedFormat) {
  TempDir dir;
  LaunchRequest o;
  o.action = LaunchAction::kDumpGrid;
  o.ticks = 60;
  o.seed = 7;
  std::ostringstream first, second, err;
  // The final false means not a terminal, so no progress line is written.
  ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), first, err, false), 0);
  ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), second, err, false), 0);
  EXPECT_EQ(first.str(), second.str());
  EXPECT_TRUE(err.str().empty());

  // The rig uses the default 1024x768 size, because o.size is never set, and the same seed of 7.
  SaverRig rig(1024, 768, RunMode::kSaver, 7);
  rig.Start();
  for (int i = 0; i < 60; ++i)
    rig.form->Tick();
  std::ostringstream expect;
  DumpGrid(rig.form->rain().State(), expect);
  EXPECT_EQ(first.str(), expect.str());

  std::istringstream lines(first.str());
  std::string line;
  std::getline(lines, line);
  // At 1024x768 the header gives a grid 43 wide and 33 high.
  EXPECT_EQ(line, "grid 43 33");
  for (int row = 0; row < 33; ++row) {
    std::getline(lines, line);
    // Each row holds two hex digits per cell: 43 × 2 = 86 characters.
    ASSERT_EQ(line.size(), 86u);
    ASSERT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  std::getline(lines, line);
  // The stream count printed is one more than stream_top.
  EXPECT_EQ(line, "streams " + std::to_string(rig.form->rain().State().stream_top + 1));
  EXPECT_NE(first.str().find("\nshock 0 0 "), std::string::npos);
  EXPECT_NE(first.str().find("\nflash 1000 0\ncustom 0\n"), std::string::npos)
      << "60 ticks of 50 ms toggle the flash on ticks 21 and 41; a clock of exactly 1000 waits";
}

// The GIF is rebuilt frame by frame. The final picture must equal the memory canvas of a rig given
// the same seed, size and Speed.
TEST(Headless, RecordingHoldsEveryTickInFiveColours) {
  TempDir dir;
  LaunchRequest o;
  o.action = LaunchAction::kRecord;
  o.record_path = dir.Path() + "/rain.gif";
  o.size.width = 240;
  o.size.height = 160;
  o.ticks = 25;
  o.seed = 3;
  // Speed=40 sets a 40 ms tick. GIF delays count hundredths of a second, so each frame's delay is
  // 4 (checked below).
  dir.Write("CONTROL.INI", "[Screen Saver.Cirrel]\nSpeed=40\n");
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), out, err, false), 0);

  int error = 0;
  GifFileType* gif = DGifOpenFileName(o.record_path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 240);
  EXPECT_EQ(gif->SHeight, 160);
  // The GIF holds one frame per tick: 25.
  ASSERT_EQ(gif->ImageCount, 25);
  const ColorMapObject* map = gif->SColorMap;
  ASSERT_NE(map, nullptr);
  const std::set<ColourRef> allowed = {kBlack, kDimGreen, kTrailGreen, kFlashGreen, kBrightGreen};
  // Composite every frame and compare the last with the memory canvas of the same run.
  std::vector<ColourRef> screen(240 * 160, kBlack);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    EXPECT_EQ(control.DelayTime, 4);
    const GifImageDesc& d = frame.ImageDesc;
    // Frame 0 paints every pixel. Later frames mark unchanged pixels with index 5, so they keep
    // the colour from earlier frames.
    EXPECT_EQ(control.TransparentColor, i == 0 ? NO_TRANSPARENT_COLOR : 5)
        << "after the first frame, unchanged pixels are left as they were";
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = frame.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        const ColourRef colour = RGBColor(c.Red, c.Green, c.Blue);
        ASSERT_TRUE(allowed.count(colour)) << std::hex << colour;
        // A frame may cover only a sub-rectangle, so pixels are placed at Left/Top plus their
        // offset.
        screen[static_cast<std::size_t>((d.Top + y) * 240 + d.Left + x)] = colour;
      }
    }
  }
  DGifCloseFile(gif, &error);
  SaverRig rig(240, 160, RunMode::kSaver, 3);
  // The rig needs the same Speed as the recording, or its ticks would not line up with the GIF's
  // frames.
  rig.dir.Write("CONTROL.INI", "[Screen Saver.Cirrel]\nSpeed=40\n");
  rig.Start();
  for (int i = 0; i < 25; ++i)
    rig.form->Tick();
  int lit = 0;
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 240; ++x) {
      ASSERT_EQ(screen[static_cast<std::size_t>(y * 240 + x)], rig.Colour(x, y)) << x << ',' << y;
      lit += rig.Colour(x, y) != kBlack;
    }
  }
  // At least 100 lit pixels, so the comparison is not passing only because both screens are black.
  EXPECT_GT(lit, 100);
  // The two entries are CONTROL.INI and rain.gif.
  EXPECT_EQ(dir.Entries().size(), 2u) << "no partial file left beside the GIF";
}

// --skip N runs N ticks before the first frame: the recording holds the ticks after them, the
// last frame is the screen after N + M ticks, and the first already shows a rain in full flow.
TEST(Headless, SkippedTicksComeBeforeTheFirstFrame) {
  // Forty skipped ticks followed by three recorded ones.
  TempDir dir;
  const LaunchRequest o = Options({"--record", dir.Path() + "/rain.gif", "--size", "240x160",
                                   "--skip", "40", "--ticks", "3", "--seed", "3"});
  ASSERT_EQ(o.skip, 40);
  // Without --skip, recording starts at the first tick.
  EXPECT_EQ(Options({"--record", "a.gif"}).skip, 0);
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), out, err, false), 0);
  EXPECT_NE(err.str().find("recorded 3 ticks after skipping 40"), std::string::npos) << err.str();

  int error = 0;
  GifFileType* gif = DGifOpenFileName(o.record_path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 3);
  std::vector<std::vector<ColourRef>> frames;
  std::vector<ColourRef> screen(240 * 160, kBlack);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = frame.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType c = gif->SColorMap->Colors[index];
        screen[static_cast<std::size_t>((d.Top + y) * 240 + d.Left + x)] =
            RGBColor(c.Red, c.Green, c.Blue);
      }
    }
    // Stores the composited screen as it stood after each frame.
    frames.push_back(screen);
  }
  DGifCloseFile(gif, &error);

  SaverRig rig(240, 160, RunMode::kSaver, 3);
  rig.Start();
  const auto shown = [&] {
    std::vector<ColourRef> colours;
    for (int y = 0; y < 160; ++y) {
      for (int x = 0; x < 240; ++x)
        colours.push_back(rig.Colour(x, y));
    }
    return colours;
  };
  // The rig runs 40 + 3 = 43 ticks. Ticks 41, 42 and 43 must match frames 0, 1 and 2, the index
  // being tick - 41.
  for (int tick = 1; tick <= 43; ++tick) {
    rig.form->Tick();
    if (tick >= 41) {
      EXPECT_EQ(frames[static_cast<std::size_t>(tick - 41)], shown()) << tick;
    }
  }
  const auto first = frames.front();
  // More than 1000 of the 38400 pixels are lit in the first frame.
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](ColourRef c) { return c != kBlack; }),
            1000)
      << "the first frame shows the rain in flow";
}

// Writing into a folder that does not exist must fail before anything is created.
TEST(Headless, UnwritablePathFailsWithExitTwoTheReasonAndLeavesNothing) {
  TempDir dir;
  LaunchRequest o;
  o.action = LaunchAction::kRecord;
  o.record_path = dir.Path() + "/no/such/folder/rain.gif";
  o.ticks = 2;
  std::ostringstream out, err;
  // Exit code 2 marks the failed write, and the reason is a single line on err.
  EXPECT_EQ(RunHeadless(InFolder(o, dir.Path()), out, err, false), 2);
  EXPECT_EQ(err.str(), "cirrel: cannot write " + ShownPath(o.record_path) + ": the folder " +
                           ShownPath(dir.Path() + "/no/such/folder") + " does not exist\n");
  // Not even a partial file is left in the folder.
  EXPECT_TRUE(dir.Entries().empty());
}

namespace {

// Returns the number of frames in the GIF at path, or -1 when it cannot be opened or read. The
// handle is closed whenever it was opened.
int FrameCount(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return -1;
  const int frames = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
  DGifCloseFile(gif, &error);
  return frames;
}

}  // namespace

// Without --ticks a recording holds ten seconds of the rain at the timer's interval (CONTROL.INI's
// or --interval), rounded, and says so; an interval of 0, which stops the animation, gives its
// first frame. --dump-grid runs no ticks.
TEST(Headless, RecordingWithoutTicksHoldsTenSecondsAtTheInterval) {
  // One run: the Speed written to CONTROL.INI, an optional --interval, the frames expected, and
  // the tail of the summary line.
  struct Case {
    std::string speed;  // in CONTROL.INI; empty: none
    std::optional<std::int32_t> interval;
    int frames;
    std::string said;  // after the path
  };
  // Frames are 10000 ms divided by the interval, rounded. 10000/1000 = 10; 10000/400 = 25;
  // 10000/3000 = 3.33 → 3; 10000/2857 = 3.5 → 4; 10000/60000 = 0.17, which still gives 1. An
  // interval of 0 records one frame.
  const std::vector<Case> cases = {
      {"1000", std::nullopt, 10, ", 10 s at 1000 ms a tick (--ticks N records N ticks)"},
      {"1000", 400, 25, ", 10 s at 400 ms a tick (--ticks N records N ticks)"},
      {"3000", std::nullopt, 3, ", 10 s at 3000 ms a tick (--ticks N records N ticks)"},
      {"2857", std::nullopt, 4, ", 10 s at 2857 ms a tick (--ticks N records N ticks)"},
      {"60000", std::nullopt, 1, ", 10 s at 60000 ms a tick (--ticks N records N ticks)"},
      {"0", std::nullopt, 1,
       ": the timer's interval of 0 stops the animation (--ticks N records N ticks)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.speed.empty())
      dir.Write("CONTROL.INI", "[Screen Saver.Cirrel]\nSpeed=" + c.speed + "\n");
    LaunchRequest o;
    o.action = LaunchAction::kRecord;
    o.record_path = dir.Path() + "/rain.gif";
    o.size.width = 32;
    o.size.height = 24;
    // When set, --interval is used instead of CONTROL.INI's Speed: the 1000/400 case gives 25
    // frames, not 10.
    o.interval = c.interval;
    std::ostringstream out, err;
    ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), out, err, false), 0) << err.str();
    EXPECT_EQ(FrameCount(o.record_path), c.frames) << c.speed;
    // The summary says "the first frame" for interval 0, "1 tick" in the singular, and "N ticks"
    // otherwise.
    const std::string what = c.speed == "0"  ? "the first frame"
                             : c.frames == 1 ? "1 tick"
                                             : std::to_string(c.frames) + " ticks";
    EXPECT_EQ(err.str(),
              "cirrel: recorded " + what + " to " + ShownPath(o.record_path) + c.said + "\n");
  }
  // The first-use interval, 30 ms: 333 ticks.
  TempDir dir;
  // With no CONTROL.INI the interval is 30 ms: 10000/30 = 333.3, which gives 333 frames.
  LaunchRequest o;
  o.action = LaunchAction::kRecord;
  o.record_path = dir.Path() + "/rain.gif";
  o.size.width = 16;
  o.size.height = 16;
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), out, err, false), 0);
  EXPECT_EQ(FrameCount(o.record_path), 333);

  LaunchRequest dump;
  dump.action = LaunchAction::kDumpGrid;
  dump.seed = 4;
  std::ostringstream none, zero;
  ASSERT_EQ(RunHeadless(InFolder(dump, dir.Path()), none, err, false), 0);
  dump.ticks = 0;
  ASSERT_EQ(RunHeadless(InFolder(dump, dir.Path()), zero, err, false), 0);
  // A dump with no --ticks equals a dump with --ticks 0, so no ticks run by default.
  EXPECT_EQ(none.str(), zero.str());
}

// A recording says what it wrote on one line; on a terminal a progress line comes first, saying
// what it does before each long piece of work (setting up, each tick), rewritten in place.
TEST(Headless, ARecordingSaysWhatItWroteAndShowsProgressOnATerminal) {
  // The same recording is run twice, once as not a terminal and once as a terminal, and the two
  // outputs are compared.
  TempDir dir;
  LaunchRequest o;
  o.action = LaunchAction::kRecord;
  o.record_path = dir.Path() + "/rain.gif";
  o.size.width = 48;
  o.size.height = 32;
  o.ticks = 3;
  const std::string said = "cirrel: recorded 3 ticks to " + ShownPath(o.record_path) + "\n";
  std::ostringstream out, quiet, terminal;
  // Not a terminal: err holds only the one summary line.
  ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), out, quiet, false), 0);
  EXPECT_EQ(quiet.str(), said);

  ASSERT_EQ(RunHeadless(InFolder(o, dir.Path()), out, terminal, true), 0);
  const std::string shown = terminal.str();
  // rfind with position 0 tests a prefix, so the output must begin with the setup message,
  // enclosed in carriage returns.
  EXPECT_EQ(shown.rfind("\rrecording: setting up the rain on a 48x32 screen\r", 0), 0u) << shown;
  const auto first = shown.find("\rrecording: tick 1 of 3");
  const auto last = shown.find("\rrecording: tick 3 of 3");
  ASSERT_NE(first, std::string::npos) << shown;
  ASSERT_NE(last, std::string::npos) << shown;
  EXPECT_LT(first, last);
  // The progress line is closed by a newline before the summary, which ends the output.
  EXPECT_EQ(shown.substr(shown.size() - said.size() - 1), "\n" + said) << shown;
  // Exactly two newlines: one after the last progress rewrite and one ending the summary. Every
  // other update is rewritten in place with \r.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

}  // namespace cirrel::test
