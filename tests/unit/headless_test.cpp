// The headless modes: options, the grid dump, and the GIF recording.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "saver/grid_dump.h"
#include "startup/command_line.h"
#include "startup/headless.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

std::string OptionError(const std::vector<std::string>& args) {
  try {
    ParseCommandLine(args);
  } catch (const CommandLineError& e) {
    return e.what();
  }
  return "";
}

HeadlessOptions Options(const std::vector<std::string>& args) {
  return HeadlessOptionsFor(ParseCommandLine(args));
}

}  // namespace

TEST(HeadlessOptions, ReadsEveryOption) {
  const HeadlessOptions o =
      Options({"--record", "out.gif", "--size", "320x200", "--ticks", "12", "--seed", "4294967295",
               "--scale", "1.25", "--interval", "40", "--ignore-settings", "--tracers", "2"});
  EXPECT_EQ(o.record_path, "out.gif");
  EXPECT_FALSE(o.dump_grid);
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 200);
  EXPECT_EQ(o.ticks, 12);
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.scale, 1.25);
  EXPECT_EQ(o.interval, 40);
  EXPECT_TRUE(o.ignore_stored);
  ASSERT_EQ(o.overrides.size(), 1u);
  const HeadlessOptions d = Options({"--dump-grid"});
  EXPECT_TRUE(d.dump_grid);
  EXPECT_EQ(d.record_path, "");
  EXPECT_EQ(d.width, 1024);
  EXPECT_EQ(d.height, 768);
  EXPECT_EQ(d.ticks, 0);
  EXPECT_FALSE(d.seed.has_value());
  EXPECT_FALSE(d.scale.has_value());
  EXPECT_FALSE(d.interval.has_value());
  EXPECT_FALSE(d.ignore_stored);
  EXPECT_EQ(Options({"--dump-grid", "--seed", "-1"}).seed, 4294967295u);
}

TEST(HeadlessOptions, RefusesBadArgumentsWithOneLine) {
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
                                                     {"--dump-grid", "--interval", "0"}};
  for (const auto& args : bad) {
    const std::string message = OptionError(args);
    EXPECT_FALSE(message.empty()) << args.back();
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

TEST(Headless, DumpIsTheStateInTheAgreedFormat) {
  TempDir dir;
  HeadlessOptions o;
  o.dump_grid = true;
  o.ticks = 60;
  o.seed = 7;
  std::ostringstream first, second, err;
  ASSERT_EQ(RunHeadless(o, dir.Path(), first, err, false), 0);
  ASSERT_EQ(RunHeadless(o, dir.Path(), second, err, false), 0);
  EXPECT_EQ(first.str(), second.str());
  EXPECT_TRUE(err.str().empty());

  SaverRig rig(1024, 768, rmSaver, 7);
  rig.Start();
  for (int i = 0; i < 60; ++i)
    rig.form->Timer1Timer();
  std::ostringstream expect;
  DumpGrid(*rig.form, expect);
  EXPECT_EQ(first.str(), expect.str());

  std::istringstream lines(first.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "grid 43 33");
  for (int row = 0; row < 33; ++row) {
    std::getline(lines, line);
    ASSERT_EQ(line.size(), 86u);
    ASSERT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  std::getline(lines, line);
  EXPECT_EQ(line, "streams " + std::to_string(rig.form->FStreamTop + 1));
  EXPECT_NE(first.str().find("\nshock 0 0 "), std::string::npos);
  EXPECT_NE(first.str().find("\nflash 1000 0\ncustom 0\n"), std::string::npos)
      << "60 ticks of 50 ms toggle the flash on ticks 21 and 41; a clock of exactly 1000 waits";
}

TEST(Headless, RecordingHoldsEveryTickInFiveColours) {
  TempDir dir;
  HeadlessOptions o;
  o.record_path = dir.Path() + "/rain.gif";
  o.width = 240;
  o.height = 160;
  o.ticks = 25;
  o.seed = 3;
  dir.Write("CONTROL.INI", "[Screen Saver.Cirrel]\nSpeed=40\n");
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(o, dir.Path(), out, err, false), 0);

  int error = 0;
  GifFileType* gif = DGifOpenFileName(o.record_path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 240);
  EXPECT_EQ(gif->SHeight, 160);
  ASSERT_EQ(gif->ImageCount, 25);
  const ColorMapObject* map = gif->SColorMap;
  ASSERT_NE(map, nullptr);
  const std::set<TColor> allowed = {clBlack, kDimGreen, kTrailGreen, kFlashGreen, kBrightGreen};
  // Composite every frame and compare the last with the memory canvas of the same run.
  std::vector<TColor> screen(240 * 160, clBlack);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    EXPECT_EQ(control.DelayTime, 4);
    const GifImageDesc& d = frame.ImageDesc;
    EXPECT_EQ(control.TransparentColor, i == 0 ? NO_TRANSPARENT_COLOR : 5)
        << "after the first frame, unchanged pixels are left as they were";
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = frame.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        const TColor colour = RGBColor(c.Red, c.Green, c.Blue);
        ASSERT_TRUE(allowed.count(colour)) << std::hex << colour;
        screen[static_cast<std::size_t>((d.Top + y) * 240 + d.Left + x)] = colour;
      }
    }
  }
  DGifCloseFile(gif, &error);
  SaverRig rig(240, 160, rmSaver, 3);
  rig.dir.Write("CONTROL.INI", "[Screen Saver.Cirrel]\nSpeed=40\n");
  rig.Start();
  for (int i = 0; i < 25; ++i)
    rig.form->Timer1Timer();
  int lit = 0;
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 240; ++x) {
      ASSERT_EQ(screen[static_cast<std::size_t>(y * 240 + x)], rig.Colour(x, y)) << x << ',' << y;
      lit += rig.Colour(x, y) != clBlack;
    }
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(dir.Entries().size(), 2u) << "no partial file left beside the GIF";
}

TEST(Headless, UnwritablePathFailsWithExitTwoAndLeavesNothing) {
  TempDir dir;
  HeadlessOptions o;
  o.record_path = dir.Path() + "/no/such/folder/rain.gif";
  o.ticks = 2;
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(o, dir.Path(), out, err, false), 2);
  EXPECT_NE(err.str().find("cannot write"), std::string::npos);
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace cirrel::test
