// The rain's set-up: grid geometry, derived values, the reset and the setters.

#include <gtest/gtest.h>

#include "test_support.h"

namespace cirrel::test {

namespace {

std::string CellSizeSettings(int index, std::vector<std::pair<std::string, std::string>> more = {}) {
  char data[32];
  std::snprintf(data, sizeof data, "dword:%08x", index);
  more.emplace_back("CellSize", data);
  return SettingsText(StoredValues(more));
}

}  // namespace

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
  rig.form->FormCreate();
  EXPECT_EQ(rig.form->FCellSize, c.cell);
  EXPECT_EQ(rig.form->FColMax, c.col_max);
  EXPECT_EQ(rig.form->FRowMax, c.row_max);
  EXPECT_EQ(rig.form->FFontSize, c.font_size);
  EXPECT_EQ(rig.form->FGlyphBitmap->Width(), c.cell);
  EXPECT_EQ(rig.form->FGlyphBitmap->Height(), c.cell);
  EXPECT_EQ(rig.form->FMirrorBitmap->Width(), c.cell);
  EXPECT_EQ(rig.form->FGlyphBitmap->Canvas().Font.Size, c.font_size);
  EXPECT_EQ(rig.form->FStreamTop, -1);
  EXPECT_TRUE(rig.form->FNeedsClear);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Geometry,
    testing::Values(GeometryCase{1024, 768, 3, rmSaver, 24, 42, 32, 23},
                    GeometryCase{1600, 1200, 0, rmSaver, 8, 200, 150, 7},
                    GeometryCase{2560, 1600, 0, rmSaver, 8, 200, 150, 7},
                    GeometryCase{1024, 768, 7, rmSaver, 90, 11, 8, 89},
                    GeometryCase{1920, 1080, 2, rmSaver, 16, 120, 67, 15},
                    GeometryCase{5, 5, 7, rmSaver, 90, 0, 0, 89},
                    GeometryCase{1024, 768, 7, rmPreview, 5, 32, 24, 4},
                    GeometryCase{100, 50, 0, rmPreview, 5, 32, 24, 4}));

TEST(RainSetup, PreviewRunsAt300MillisecondsWhateverTheSettings) {
  SaverRig rig(1024, 768, rmPreview);
  rig.dir.Write("settings.reg", SettingsText(StoredValues({{"Speed", "dword:00000003"}})));
  rig.form->FormCreate();
  EXPECT_EQ(rig.form->SleepTime(), 300);
  EXPECT_EQ(rig.host.timer.Interval(), 300u);
  EXPECT_TRUE(rig.host.timer.Enabled());
}

TEST(RainSetup, ShockChanceIsFiveTimesTheCube) {
  const std::pair<int, int> table[] = {{0, 0}, {1, 5}, {2, 40}, {5, 625}, {8, 2560}, {9, 3645}};
  for (const auto& [shocks, chance] : table) {
    SaverRig rig;
    char data[32];
    std::snprintf(data, sizeof data, "dword:%08x", shocks);
    rig.dir.Write("settings.reg", SettingsText(StoredValues({{"Shocks", data}})));
    rig.form->FormCreate();
    EXPECT_EQ(rig.form->FShockChance, chance) << "Shocks " << shocks;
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
      rig.form->FormCreate();
      EXPECT_EQ(rig.form->FCustomNow, allowed && often >= 6) << often << ' ' << allowed;
    }
  }
}

TEST(RainSetup, ResetBlacksTheScreenAndEmptiesTheRain) {
  SaverRig rig(300, 200);
  rig.host.SetBounds(0, 0, 300, 200);
  rig.host.Surface().Brush.Color = kTrailGreen;
  rig.host.Surface().FillRect(TRect{0, 0, 300, 200});
  rig.form->FGlyphs[3][4] = 'A';
  rig.form->FGlyphs[200][150] = 'B';
  rig.form->FStreamTop = 5;
  rig.form->FShockLive = rig.form->FShockGrowing = true;
  rig.form->LoadSettings();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) ASSERT_EQ(rig.Colour(x, y), clBlack) << x << ',' << y;
  }
  for (int col = 0; col <= 200; ++col) {
    for (int row = 0; row <= 150; ++row) ASSERT_EQ(rig.form->FGlyphs[col][row], 32);
  }
  EXPECT_EQ(rig.form->FStreamTop, -1);
  EXPECT_FALSE(rig.form->FShockLive);
  EXPECT_FALSE(rig.form->FShockGrowing);
  EXPECT_EQ(rig.host.Surface().Pen.Style, TPenStyle::psClear);
}

TEST(RainSetup, ColumnFeedsComeFromTheUnseededGenerator) {
  // First use: SetFlipped(true) resets the rain once while reading, the set-up resets it again,
  // so the feeds are draws 202 to 402 of Random(3) from seed 0.
  std::vector<std::int32_t> bounds(402, 3);
  const auto draws = Draws(0, bounds);
  for (const std::uint32_t seed : {1u, 99u}) {
    SaverRig rig(1024, 768, rmSaver, seed);
    rig.form->FormCreate();
    int feeding = 0;
    for (int col = 0; col <= 200; ++col) {
      EXPECT_EQ(rig.form->FColumnFeed[col], draws[201 + col] == 0) << col;
      feeding += rig.form->FColumnFeed[col];
    }
    EXPECT_GT(feeding, 40);
    EXPECT_LT(feeding, 100);
    EXPECT_EQ(rig.random.Seed(), seed) << "the set-up ends by seeding from the clock";
  }
}

TEST(RainSetup, SetFlippedResetsOnlyOnAChange) {
  SaverRig rig;
  rig.form->FormCreate();
  ASSERT_TRUE(rig.form->Flipped());
  rig.form->FGlyphs[1][1] = 'Q';
  rig.form->SetFlipped(true);
  EXPECT_EQ(rig.form->FGlyphs[1][1], 'Q');
  rig.form->SetFlipped(false);
  EXPECT_EQ(rig.form->FGlyphs[1][1], 32);
  EXPECT_FALSE(rig.form->Flipped());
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
  const Case cases[] = {{"mirror read as off", {{"FontMirror", "dword:00000000"}}, 201},
                        {"mirror read as on", {{"FontMirror", "dword:00000001"}}, 0},
                        {"reading stops at the mirror", {{"FontMirror", "\"1\""}}, 0},
                        {"reading stops at Speed", {{"Speed", "<absent>"}}, 0}};
  const std::uint32_t seed = 7;
  const auto draws = Draws(seed, std::vector<std::int32_t>(402, 3));
  for (const Case& c : cases) {
    SaverRig rig(1024, 768, rmSaver, seed);
    rig.form->FormCreate();
    ASSERT_TRUE(rig.form->Flipped());
    rig.dir.Write("settings.reg", SettingsText(StoredValues(c.values)));
    rig.form->LoadSettings();
    for (int col = 0; col <= 200; ++col) {
      ASSERT_EQ(rig.form->FColumnFeed[col], draws[c.draws_before + col] == 0) << c.what << col;
    }
  }
}

// A window that cannot draw yet (a preview whose host has no window) fails the reset that a
// mirror read as on asks for: that ends the reading like a bad value, and the values after the
// mirror keep their starting values. Without stored settings the failure reaches the caller.
TEST(RainSetup, AFailedResetWhileReadingEndsTheReadingThere) {
  class FailingFirstDrawing : public SaverWindowHost {
   public:
    explicit FailingFirstDrawing(SaverWindowHost& inner) : inner_(inner) {}
    TCanvas& Canvas() override {
      if (!failed_) {
        failed_ = true;
        throw std::runtime_error("no window yet");
      }
      return inner_.Canvas();
    }
    std::unique_ptr<TBitmap> NewBitmap() override { return inner_.NewBitmap(); }
    TScreenSize Screen() const override { return inner_.Screen(); }
    double Scale() const override { return inner_.Scale(); }
    void SetBounds(int l, int t, int w, int h) override { inner_.SetBounds(l, t, w, h); }
    int Height() const override { return inner_.Height(); }
    int ShowCursor(bool show) override { return inner_.ShowCursor(show); }
    void SetCapture(bool capture) override { inner_.SetCapture(capture); }
    void Terminate() override { inner_.Terminate(); }
    TTimer& Timer() override { return inner_.Timer(); }
    PaletteDevice& Palette() override { return inner_.Palette(); }

   private:
    SaverWindowHost& inner_;
    bool failed_ = false;
  };
  for (const bool stored : {true, false}) {
    SaverRig rig;
    if (stored) rig.dir.Write("settings.reg", SettingsText(StoredValues({{"Tracers", "dword:2"}})));
    FailingFirstDrawing host(rig.host);
    TSaverForm form(rmSaver,
                    SaverServices{host, rig.random, rig.registry, rig.profiles, rig.palette});
    if (!stored) {
      EXPECT_THROW(form.FormCreate(), std::runtime_error);
      continue;
    }
    form.FormCreate();
    EXPECT_TRUE(form.Flipped());
    EXPECT_EQ(form.FTracers, 2);
    EXPECT_TRUE(form.CirrelFontBold());
    EXPECT_FALSE(form.FFontFlash);
    EXPECT_FALSE(form.FTextA1 || form.FTextA2 || form.FTextA3 || form.FTextA5 || form.FTextA6);
    EXPECT_FALSE(form.FIdle);
    EXPECT_FALSE(form.FFirstUse);
    EXPECT_EQ(form.FGlyphPool, "") << "no character class was read";
  }
}

TEST(RainSetup, FontSettersReachTheBitmapOnceItExists) {
  SaverRig rig;
  rig.form->SetCirrelFontName("Arial");
  rig.form->SetCirrelFontBold(true);
  EXPECT_EQ(rig.form->FGlyphBitmap, nullptr);
  EXPECT_EQ(rig.form->CirrelFontName(), "Arial");
  rig.dir.Write("settings.reg", SettingsText(StoredValues({{"FontName", "\"Arial\""},
                                                           {"FontBold", "dword:0"}})));
  rig.form->FormCreate();
  EXPECT_EQ(rig.form->FGlyphBitmap->Canvas().Font.Name, "Arial");
  EXPECT_FALSE(rig.form->FGlyphBitmap->Canvas().Font.Bold);
  rig.form->SetCirrelFontBold(true);
  EXPECT_TRUE(rig.form->FGlyphBitmap->Canvas().Font.Bold);
}

TEST(RainSetup, BitmapsAreMadeOnceAndKept) {
  SaverRig rig;
  rig.form->FormCreate();
  TBitmap* glyph = rig.form->FGlyphBitmap.get();
  TBitmap* mirror = rig.form->FMirrorBitmap.get();
  rig.form->LoadSettings();
  EXPECT_EQ(rig.form->FGlyphBitmap.get(), glyph);
  EXPECT_EQ(rig.form->FMirrorBitmap.get(), mirror);
}

}  // namespace cirrel::test
