// The display scale: cells grow with it, the rain stays the one of the unscaled screen, and at
// scale 1 nothing changes.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <tuple>

#include "platform/display_scale.h"
#include "saver/grid_dump.h"
#include "startup/headless.h"
#include "startup/option_values.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

// Runs the headless grid dump for 70 ticks with seed 13 on the given screen size and scale, with
// settings read from settings_dir. A nonzero exit fails the test and prints the error text, and
// the dump text is returned for comparison.
std::string Dump(int width, int height, double scale, const std::string& settings_dir) {
  LaunchRequest o;
  o.action = LaunchAction::kDumpGrid;
  o.size.width = width;
  o.size.height = height;
  o.scale = scale;
  o.ticks = 70;
  o.seed = 13;
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(InFolder(o, settings_dir), out, err, false), 0) << err.str();
  return out.str();
}

// The colours in a cell of the rig's rain, as a set of the rain's five.
std::set<ColourRef> CellColours(const SaverRig& rig, int col, int row) {
  std::set<ColourRef> colours;
  // A cell is an s by s square of pixels, so cell (col, row) covers x from col*s to col*s+s-1;
  // with s 48, col 2 covers x 96 to 143.
  const int s = rig.form->rain().CellSize();
  for (int y = row * s; y < row * s + s; ++y) {
    for (int x = col * s; x < col * s + s; ++x)
      colours.insert(rig.Colour(x, y));
  }
  return colours;
}

// Starts the rig's saver and ticks it.
void StartAndTick(SaverRig& rig, int ticks) {
  rig.Start();
  for (int t = 0; t < ticks; ++t)
    rig.form->Tick();
}

}  // namespace

TEST(DisplayScale, CellEdgesGrowWithTheScaleRounded) {
  // Each case is edge, scale and expected edge: 24 at 1.25 gives 30, 5 at 1.5 (7.5) gives 8, and 5
  // at 0.25 (1.25) gives 1.
  const std::vector<std::tuple<int, double, int>> cases = {
      {24, 1.0, 24}, {24, 1.25, 30}, {24, 1.5, 36},  {24, 2.0, 48}, {8, 1.25, 10},
      {5, 1.25, 6},  {5, 1.5, 8},    {90, 2.0, 180}, {8, 0.25, 2},  {5, 0.25, 1}};
  for (const auto& [edge, scale, expected] : cases) {
    EXPECT_EQ(ScaledCellEdge(edge, scale), expected) << edge << " at " << scale;
  }
  EXPECT_DOUBLE_EQ(ScaleForDpi(144), 1.5);
  EXPECT_DOUBLE_EQ(ScaleForDpi(96), 1.0);
  EXPECT_DOUBLE_EQ(ScaleForDpi(0), 1.0);
  EXPECT_DOUBLE_EQ(ScaleForDpi(9600), kMaxScale);
}

TEST(DisplayScale, AScaledScreenHasTheRainOfTheUnscaledOneItStandsFor) {
  for (const char* cell_size : {"dword:00000000", "dword:00000003", "dword:00000006"}) {
    TempDir dir;
    dir.Write("settings.reg",
              SettingsText(StoredValues({{"CellSize", cell_size}, {"Shocks", "dword:00000009"}})));
    // Each scaled size divided by its scale is 960 by 540, so its dump must equal this one. A 1920
    // by 1080 dump at scale 1 is a larger screen and must differ.
    const std::string unscaled = Dump(960, 540, 1.0, dir.Path());
    EXPECT_EQ(Dump(1920, 1080, 2.0, dir.Path()), unscaled) << cell_size;
    EXPECT_EQ(Dump(1200, 675, 1.25, dir.Path()), unscaled) << cell_size;
    EXPECT_EQ(Dump(1440, 810, 1.5, dir.Path()), unscaled) << cell_size;
    EXPECT_NE(Dump(1920, 1080, 1.0, dir.Path()), unscaled) << "the scale is not ignored";
  }
}

TEST(DisplayScale, TheScaledFrameIsTheSameRainWithEveryCellDrawnBigger) {
  SaverRig small(960, 540, RunMode::kSaver, 13, 1.0);
  SaverRig big(1920, 1080, RunMode::kSaver, 13, 2.0);
  StartAndTick(small, 60);
  StartAndTick(big, 60);
  ASSERT_EQ(big.form->rain().CellSize(), 48);
  EXPECT_EQ(big.form->rain().FontSize(), 47);
  EXPECT_EQ(big.host.Surface().Width(), 1920);
  int lit = 0;
  // The bound (row+1)*24 <= 540 keeps only whole rows of the small frame, rows 0 to 21. lit counts
  // cells holding more than one colour, so the check covers drawn cells and not only blank ones.
  for (int row = 0; row <= small.form->rain().State().row_max && (row + 1) * 24 <= 540; ++row) {
    for (int col = 0; col <= small.form->rain().State().col_max; ++col) {
      const auto colours = CellColours(small, col, row);
      ASSERT_EQ(CellColours(big, col, row), colours) << col << ',' << row;
      lit += colours.size() > 1;
    }
  }
  EXPECT_GT(lit, 50);
}

TEST(DisplayScale, ThePreviewsFiveAndTheGridOfThirtyThreeByTwentyFiveScaleToo) {
  SaverRig preview(1024, 768, RunMode::kPreview, 13, 2.0);
  StartAndTick(preview, 0);
  // At scale 2 the preview's cell is 10 and its grid is 33 by 25, with col_max 32 and row_max 24.
  EXPECT_EQ(preview.form->rain().CellSize(), 10);
  EXPECT_EQ(preview.form->rain().FontSize(), 9);
  EXPECT_EQ(preview.form->rain().State().col_max, 32);
  EXPECT_EQ(preview.form->rain().State().row_max, 24);
}

TEST(DisplayScale, ScaleOptionTakesADecimalFromAHalfToEight) {
  EXPECT_DOUBLE_EQ(ParseScaleOption("1"), 1.0);
  EXPECT_DOUBLE_EQ(ParseScaleOption("1.25"), 1.25);
  EXPECT_DOUBLE_EQ(ParseScaleOption("0.5"), kMinScale);
  EXPECT_DOUBLE_EQ(ParseScaleOption("8"), kMaxScale);
  // Each of these must throw: empty text, values below 0.5 or above 8, a comma decimal, trailing
  // text, a word, and non-finite words.
  for (const char* bad : {"", "0", "0.25", "8.5", "-1", "1,5", "1.5x", "two", "nan", "inf"}) {
    EXPECT_THROW(ParseScaleOption(bad), std::invalid_argument) << bad;
  }
}

}  // namespace cirrel::test
