// The rain's set-up: grid geometry, derived values, the reset and the setters.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "saver/grid_dump.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

// Builds a file of every stored value with CellSize set to the given index as an 8-digit hex
// dword, so 3 becomes "dword:00000003"; `more` is taken by value, so the caller's list is left as
// it was.
std::string CellSizeSettings(int index,
                             std::vector<std::pair<std::string, std::string>> more = {}) {
  char data[32];
  std::snprintf(data, sizeof data, "dword:%08x", index);
  more.emplace_back("CellSize", data);
  return SettingsText(StoredValues(more));
}

}  // namespace

// One geometry case: the screen size, stored cell-size index and run mode, then the cell size,
// highest column and row, and font size they should give.
struct GeometryCase {
  int width, height, cell_index;
  RunMode mode;
  int cell, col_max, row_max, font_size;
};

class Geometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, FollowsScreenAndCellSize) {
  const GeometryCase& c = GetParam();
  SaverRig rig(c.width, c.height, c.mode);
  rig.dir.Write("settings.reg", CellSizeSettings(c.cell_index));
  rig.form->Create();
  EXPECT_EQ(rig.form->rain().CellSize(), c.cell);
  EXPECT_EQ(rig.form->rain().State().col_max, c.col_max);
  EXPECT_EQ(rig.form->rain().State().row_max, c.row_max);
  EXPECT_EQ(rig.form->rain().FontSize(), c.font_size);
  EXPECT_EQ(rig.form->rain().GlyphBitmap()->Width(), c.cell);
  EXPECT_EQ(rig.form->rain().GlyphBitmap()->Height(), c.cell);
  EXPECT_EQ(rig.form->rain().MirrorBitmap()->Width(), c.cell);
  EXPECT_EQ(rig.form->rain().GlyphBitmap()->Canvas().Font.Size, c.font_size);
  // A rain just set up has no stream, which stream_top -1 shows.
  EXPECT_EQ(rig.form->rain().State().stream_top, -1);
  EXPECT_TRUE(rig.form->rain().State().needs_clear);
}

// col_max is the width over the cell and row_max the height over it, capped at 200 and 150:
// 1024/24 = 42 and 768/24 = 32, while 2560/8 = 320 is held to 200. The font is one point less than
// the cell. A preview always takes 5-pixel cells and a 32 × 24 grid, whatever the stored index or
// screen size. A 5 × 5 screen with 90-pixel cells gives 0 and 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Geometry,
    testing::Values(GeometryCase{1024, 768, 3, RunMode::kSaver, 24, 42, 32, 23},
                    GeometryCase{1600, 1200, 0, RunMode::kSaver, 8, 200, 150, 7},
                    GeometryCase{2560, 1600, 0, RunMode::kSaver, 8, 200, 150, 7},
                    GeometryCase{1024, 768, 7, RunMode::kSaver, 90, 11, 8, 89},
                    GeometryCase{1920, 1080, 2, RunMode::kSaver, 16, 120, 67, 15},
                    GeometryCase{5, 5, 7, RunMode::kSaver, 90, 0, 0, 89},
                    GeometryCase{1024, 768, 7, RunMode::kPreview, 5, 32, 24, 4},
                    GeometryCase{100, 50, 0, RunMode::kPreview, 5, 32, 24, 4}));

TEST(RainSetup, PreviewRunsAt300MillisecondsWhateverTheSettings) {
  SaverRig rig(1024, 768, RunMode::kPreview);
  // Speed step 3 would be the 0 ms sleep, but a preview still runs at 300.
  rig.dir.Write("settings.reg", SettingsText(StoredValues({{"Speed", "dword:00000003"}})));
  rig.form->Create();
  EXPECT_EQ(rig.form->rain().SleepTime(), 300);
  EXPECT_EQ(rig.host.timer.Interval(), 300u);
  EXPECT_TRUE(rig.host.timer.Enabled());
}

TEST(RainSetup, ShockChanceIsFiveTimesTheCube) {
  // The chance is 5 × shocks³: 2 gives 5 × 8 = 40 and 9 gives 5 × 729 = 3645.
  const std::pair<int, int> table[] = {{0, 0}, {1, 5}, {2, 40}, {5, 625}, {8, 2560}, {9, 3645}};
  for (const auto& [shocks, chance] : table) {
    SaverRig rig;
    char data[32];
    std::snprintf(data, sizeof data, "dword:%08x", shocks);
    rig.dir.Write("settings.reg", SettingsText(StoredValues({{"Shocks", data}})));
    rig.form->Create();
    EXPECT_EQ(rig.form->rain().ShockChance(), chance) << "Shocks " << shocks;
  }
}

TEST(RainSetup, CustomModeStartsOnOnlyWhenOftenAndAllowed) {
  for (int often = 0; often <= 9; ++often) {
    for (const bool allowed : {false, true}) {
      SaverRig rig;
      char data[32];
      std::snprintf(data, sizeof data, "dword:%08x", often);
      rig.dir.Write("settings.reg",
                    SettingsText(StoredValues(
                        {{"CustomOften", data}, {"TextA7", allowed ? "dword:1" : "dword:0"}})));
      rig.form->Create();
      // Only TextA7 stored as 1 together with CustomOften of 6 or more starts the rain in custom
      // mode; the other pairs of the 20 tried leave it off.
      EXPECT_EQ(rig.form->rain().State().custom_now, allowed && often >= 6)
          << often << ' ' << allowed;
    }
  }
}

TEST(RainSetup, ResetBlacksTheScreenAndEmptiesTheRain) {
  SaverRig rig(300, 200);
  // Green over the whole surface lets the loop below see that the reset paints every pixel black.
  rig.host.SetBounds(0, 0, 300, 200);
  rig.host.Surface().Brush.Color = kTrailGreen;
  rig.host.Surface().FillRect(Rect{0, 0, 300, 200});
  rig.Edit([](RainState& state) {
    state.glyphs[3][4] = 'A';
    // [200][150] is the far corner of the glyph arrays, well past the grid of a 300 × 200 screen,
    // so the checks below show the reset clears the whole arrays and not only the visible grid.
    state.glyphs[200][150] = 'B';
    state.stream_top = 5;
    state.shock.live = state.shock.growing = true;
  });
  rig.form->rain().Load(ReadRainSettings(rig.registry));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x)
      ASSERT_EQ(rig.Colour(x, y), kBlack) << x << ',' << y;
  }
  for (int col = 0; col <= 200; ++col) {
    for (int row = 0; row <= 150; ++row)
      ASSERT_EQ(rig.form->rain().State().glyphs[col][row], 32);
  }
  EXPECT_EQ(rig.form->rain().State().stream_top, -1);
  EXPECT_FALSE(rig.form->rain().State().shock.live);
  EXPECT_FALSE(rig.form->rain().State().shock.growing);
  EXPECT_EQ(rig.host.Surface().Pen.Style, PenStyle::kClear);
}

TEST(RainSetup, ColumnFeedsComeFromTheUnseededGenerator) {
  // First use: SetFlipped(true) resets the rain once while reading, the set-up resets it again,
  // so the feeds are draws 202 to 402 of Random(3) from seed 0.
  std::vector<std::int32_t> bounds(402, 3);
  const auto draws = Draws(0, bounds);
  // Seeds 1 and 99 must give the same feeds, because the feeds are drawn before the set-up seeds
  // the generator.
  for (const std::uint32_t seed : {1u, 99u}) {
    SaverRig rig(1024, 768, RunMode::kSaver, seed);
    rig.form->Create();
    int feeding = 0;
    for (int col = 0; col <= 200; ++col) {
      // Column col feeds only when draw 201 + col, counting from 0, came out 0.
      EXPECT_EQ(rig.form->rain().State().column_feed[col], draws[201 + col] == 0) << col;
      feeding += rig.form->rain().State().column_feed[col];
    }
    // At one chance in three per column, about 67 of the 201 columns feed; the bounds only catch a
    // generator that is far off.
    EXPECT_GT(feeding, 40);
    EXPECT_LT(feeding, 100);
    EXPECT_EQ(rig.random.Seed(), seed) << "the set-up ends by seeding from the clock";
  }
}

TEST(RainSetup, SetFlippedResetsOnlyOnAChange) {
  SaverRig rig;
  rig.form->Create();
  // A first-use set-up leaves the rain flipped, so the SetFlipped(true) below changes nothing.
  ASSERT_TRUE(rig.form->rain().Flipped());
  rig.Edit([](RainState& state) { state.glyphs[1][1] = 'Q'; });
  rig.form->rain().SetFlipped(true);
  EXPECT_EQ(rig.form->rain().State().glyphs[1][1], 'Q');
  rig.form->rain().SetFlipped(false);
  EXPECT_EQ(rig.form->rain().State().glyphs[1][1], 32);
  EXPECT_FALSE(rig.form->rain().Flipped());
}

// The reading resets the rain only when it reads a "FontMirror" that changes the mirroring: the
// column feeds the set-up leaves show how many Random(3) were drawn before them. A second load
// over a mirrored rain tells an unread mirror from a mirror read as off.
TEST(RainSetup, ReadingResetsTheRainOnlyForAMirrorReadAndChanged) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> values;
    int draws_before;
  };
  // After Create the rain is flipped, so only FontMirror 0 changes the mirroring and puts one
  // reset's 201 draws before the set-up's. A mirror read as on, a mirror stored as text and a
  // reading that stops at Speed all leave the feeds at draws 0 to 200.
  const Case cases[] = {{"mirror read as off", {{"FontMirror", "dword:00000000"}}, 201},
                        {"mirror read as on", {{"FontMirror", "dword:00000001"}}, 0},
                        {"reading stops at the mirror", {{"FontMirror", "\"1\""}}, 0},
                        {"reading stops at Speed", {{"Speed", "<absent>"}}, 0}};
  const std::uint32_t seed = 7;
  // Draws from seed 7, the seed Create leaves the generator at, so the Load's draws follow on from
  // there.
  const auto draws = Draws(seed, std::vector<std::int32_t>(402, 3));
  for (const Case& c : cases) {
    SaverRig rig(1024, 768, RunMode::kSaver, seed);
    rig.form->Create();
    ASSERT_TRUE(rig.form->rain().Flipped());
    rig.dir.Write("settings.reg", SettingsText(StoredValues(c.values)));
    rig.form->rain().Load(ReadRainSettings(rig.registry));
    for (int col = 0; col <= 200; ++col) {
      ASSERT_EQ(rig.form->rain().State().column_feed[col], draws[c.draws_before + col] == 0)
          << c.what << col;
    }
  }
}

// A window that cannot draw yet (a preview whose host has no window) fails the reset that a
// mirror read as on asks for: that ends the reading like a bad value, and the values after the
// mirror keep their starting values. Without stored settings the failure reaches the caller.
TEST(RainSetup, AFailedResetWhileReadingEndsTheReadingThere) {
  // Passes every call to the rig's host except the first Canvas(), which throws; every later call
  // draws normally.
  class FailingFirstDrawing : public SaverWindowHost {
   public:
    explicit FailingFirstDrawing(SaverWindowHost& inner) : inner_(inner) {}
    PaintCanvas& Canvas() override {
      if (!failed_) {
        failed_ = true;
        throw std::runtime_error("no window yet");
      }
      return inner_.Canvas();
    }
    std::unique_ptr<CanvasBitmap> NewBitmap() override { return inner_.NewBitmap(); }
    ScreenSize Screen() const override { return inner_.Screen(); }
    double Scale() const override { return inner_.Scale(); }
    void SetBounds(int l, int t, int w, int h) override { inner_.SetBounds(l, t, w, h); }
    int Height() const override { return inner_.Height(); }
    int ShowCursor(bool show) override { return inner_.ShowCursor(show); }
    void SetCapture(bool capture) override { inner_.SetCapture(capture); }
    void Terminate() override { inner_.Terminate(); }
    AnimationTimer& Timer() override { return inner_.Timer(); }
    PaletteDevice& Palette() override { return inner_.Palette(); }

   private:
    SaverWindowHost& inner_;
    bool failed_ = false;
  };
  for (const bool stored : {true, false}) {
    SaverRig rig;
    if (stored) rig.dir.Write("settings.reg", SettingsText(StoredValues({{"Tracers", "dword:2"}})));
    FailingFirstDrawing host(rig.host);
    SaverWindow form(RunMode::kSaver,
                     SaverServices{host, rig.random, rig.registry, rig.profiles, rig.palette});
    if (!stored) {
      EXPECT_THROW(form.Create(), std::runtime_error);
      continue;
    }
    form.Create();
    EXPECT_TRUE(form.rain().Flipped());
    // Tracers comes before the mirror, so it keeps its stored 2; font_flash, the classes and idle
    // come after it and stay false.
    EXPECT_EQ(form.rain().Settings().tracers, 2);
    EXPECT_TRUE(form.rain().FontBold());
    EXPECT_FALSE(form.rain().Settings().font_flash);
    EXPECT_FALSE(form.rain().Settings().classes[0] || form.rain().Settings().classes[1] ||
                 form.rain().Settings().classes[2] || form.rain().Settings().classes[4] ||
                 form.rain().Settings().classes[5]);
    EXPECT_FALSE(form.rain().Settings().idle);
    EXPECT_FALSE(form.rain().Settings().first_use);
    // With no class read, the pool of glyphs to draw from is empty.
    EXPECT_EQ(form.rain().GlyphPool(), "") << "no character class was read";
  }
}

TEST(RainSetup, FontSettersReachTheBitmapOnceItExists) {
  SaverRig rig;
  // Before Create there is no glyph bitmap, so these setters only record their values.
  rig.form->rain().SetFontName("Arial");
  rig.form->rain().SetFontBold(true);
  EXPECT_EQ(rig.form->rain().GlyphBitmap(), nullptr);
  EXPECT_EQ(rig.form->rain().FontName(), "Arial");
  rig.dir.Write("settings.reg",
                SettingsText(StoredValues({{"FontName", "\"Arial\""}, {"FontBold", "dword:0"}})));
  rig.form->Create();
  EXPECT_EQ(rig.form->rain().GlyphBitmap()->Canvas().Font.Name, "Arial");
  EXPECT_FALSE(rig.form->rain().GlyphBitmap()->Canvas().Font.Bold);
  // Once the bitmap exists, a setter changes its canvas font at once.
  rig.form->rain().SetFontBold(true);
  EXPECT_TRUE(rig.form->rain().GlyphBitmap()->Canvas().Font.Bold);
}

TEST(RainSetup, BitmapsAreMadeOnceAndKept) {
  SaverRig rig;
  rig.form->Create();
  // Load must reuse the bitmaps Create made, so both pointers stay the same.
  CanvasBitmap* glyph = rig.form->rain().GlyphBitmap();
  CanvasBitmap* mirror = rig.form->rain().MirrorBitmap();
  rig.form->rain().Load(ReadRainSettings(rig.registry));
  EXPECT_EQ(rig.form->rain().GlyphBitmap(), glyph);
  EXPECT_EQ(rig.form->rain().MirrorBitmap(), mirror);
}

// A saved state put back into another rain with the same settings, and the generator at the same
// seed: from there the two rains go on alike, tick for tick.
TEST(RainState, ARestoredStateGoesOnAsTheRainItWasTakenFrom) {
  // Nine shocks, five tracers, five erasers and the fastest speed step keep the rain busy, so 60
  // ticks leave streams to carry over.
  const auto busy = StoredValues(
      {{"Shocks", Dword(9)}, {"Tracers", Dword(5)}, {"Erasers", Dword(5)}, {"Speed", Dword(0)}});
  SaverRig first(640, 480), second(640, 480);
  for (SaverRig* rig : {&first, &second}) {
    rig->dir.Write("settings.reg", SettingsText(busy));
    rig->Start();
  }
  for (int tick = 0; tick < 60; ++tick)
    first.form->Tick();
  // Streams must exist, so the restore copies more than an empty rain.
  ASSERT_GT(first.rain().State().stream_top, 0);
  second.rain().Restore(first.rain().State());
  // Each tick draws from the generator, so the rains stay alike only if the second generator
  // continues from the first one's seed.
  second.random.SetSeed(first.random.Seed());
  EXPECT_EQ(second.rain().State(), first.rain().State());
  for (int tick = 0; tick < 60; ++tick) {
    first.form->Tick();
    second.form->Tick();
    ASSERT_EQ(second.rain().State(), first.rain().State()) << "tick " << tick;
  }
  std::ostringstream one, two;
  DumpGrid(first.rain().State(), one);
  DumpGrid(second.rain().State(), two);
  EXPECT_EQ(two.str(), one.str());
}

// A state whose grid or streams lie outside the rain's arrays is refused whole: a tick would
// read and write past them.
TEST(RainState, RestoreRefusesAStateOutsideTheRainsBounds) {
  struct Case {
    const char* what;
    std::function<void(RainState&)> change;
  };
  // Refused are a col_max of 201 or -1, a row_max of 151 or -3, and a stream_top of 257 or -2.
  // Also refused are a stream past the state's own col_max or row_max and a stream kind of 7.
  const Case cases[] = {
      {"201 columns", [](RainState& s) { s.col_max = 201; }},
      {"negative columns", [](RainState& s) { s.col_max = -1; }},
      {"151 rows", [](RainState& s) { s.row_max = 151; }},
      {"negative rows", [](RainState& s) { s.row_max = -3; }},
      {"258 streams", [](RainState& s) { s.stream_top = 257; }},
      {"stream count below none", [](RainState& s) { s.stream_top = -2; }},
      {"stream right of the grid",
       [](RainState& s) {
         s.stream_top = 0;
         s.streams[0] =
             RainStream{static_cast<std::uint8_t>(s.col_max + 1), 0, StreamKind::kTracer};
       }},
      {"stream below the grid",
       [](RainState& s) {
         s.stream_top = 0;
         s.streams[0] =
             RainStream{0, static_cast<std::uint8_t>(s.row_max + 1), StreamKind::kEraser};
       }},
      {"stream of no kind",
       [](RainState& s) {
         s.stream_top = 0;
         s.streams[0] = RainStream{0, 0, static_cast<StreamKind>(7)};
       }},
  };
  SaverRig rig(640, 480);
  rig.Start();
  const RainState before = rig.rain().State();
  for (const Case& c : cases) {
    RainState state = before;
    c.change(state);
    EXPECT_THROW(rig.rain().Restore(state), std::invalid_argument) << c.what;
    // A refused state leaves the rain exactly as it was, with nothing of the state copied in.
    EXPECT_EQ(rig.rain().State(), before) << c.what;
  }
  RainState edge = before;  // the last row and column are the grid's own
  edge.stream_top = 0;
  // A stream exactly at col_max and row_max is accepted, so both bounds include their last value.
  edge.streams[0] = RainStream{static_cast<std::uint8_t>(edge.col_max),
                               static_cast<std::uint8_t>(edge.row_max), StreamKind::kEraser};
  rig.rain().Restore(edge);
  EXPECT_EQ(rig.rain().State(), edge);
}

}  // namespace cirrel::test
