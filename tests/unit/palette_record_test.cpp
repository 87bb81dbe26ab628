// The palette record: six colour ramps of 40 entries that overlap by one.

#include <gtest/gtest.h>

#include <tuple>

#include "saver/palette.h"

namespace cirrel::test {

// Six ramps start at entries 0, 39, 78, 117, 156 and 195 and each writes 40 entries, so each
// ramp's first entry overwrites the previous ramp's 40th. The last ramp ends at 234, and entry 235
// stays zero, which makes 236 entries. The red ramp steps by 6: 21 + 38 × 6 = 249 at entry 38.
TEST(Palette, RecordHoldsTheSixRamps) {
  const LOGPALETTE record = BuildSaverPalette();
  EXPECT_EQ(record.palVersion, 0x300);
  EXPECT_EQ(record.palNumEntries, 236);
  const auto rgb = [&](int i) {
    const auto& e = record.palPalEntry[static_cast<std::size_t>(i)];
    return std::make_tuple(int{e.peRed}, int{e.peGreen}, int{e.peBlue}, int{e.peFlags});
  };
  EXPECT_EQ(rgb(0), std::make_tuple(21, 0, 0, 0));
  EXPECT_EQ(rgb(38), std::make_tuple(249, 0, 0, 0));
  EXPECT_EQ(rgb(39), std::make_tuple(0, 21, 0, 0));
  EXPECT_EQ(rgb(77), std::make_tuple(0, 249, 0, 0));
  EXPECT_EQ(rgb(78), std::make_tuple(0, 0, 21, 0));
  EXPECT_EQ(rgb(116), std::make_tuple(0, 0, 249, 0));
  EXPECT_EQ(rgb(117), std::make_tuple(138, 64, 21, 0));
  EXPECT_EQ(rgb(155), std::make_tuple(252, 216, 173, 0));
  EXPECT_EQ(rgb(156), std::make_tuple(99, 21, 99, 0));
  EXPECT_EQ(rgb(194), std::make_tuple(251, 249, 251, 0));
  EXPECT_EQ(rgb(195), std::make_tuple(21, 99, 21, 0));
  EXPECT_EQ(rgb(234), std::make_tuple(255, 255, 255, 0));
  EXPECT_EQ(rgb(235), std::make_tuple(0, 0, 0, 0));
  for (int i = 0; i < 236; ++i) {
    const auto [r, g, b, flags] = rgb(i);
    EXPECT_FALSE((r == 255 && g == 0 && b == 0) || (r == 0 && g == 255 && b == 0) ||
                 (r == 0 && g == 0 && b == 255))
        << "entry " << i << " is a pure primary";
  }
}

TEST(Palette, FillRampWritesFortyEntries) {
  LOGPALETTE record{};
  // A marker just past the ramp shows that FillPaletteRamp writes no 41st entry.
  record.palPalEntry[40].peRed = 7;
  // Ramp from entry 0 with red 10 step 2, green 20 step 1 and blue 30 step 0, so entry 39 must be
  // (88, 59, 30).
  FillPaletteRamp(record, 0, 10, 2, 20, 1, 30, 0);
  EXPECT_EQ(record.palPalEntry[39].peRed, 10 + 39 * 2);
  EXPECT_EQ(record.palPalEntry[39].peGreen, 20 + 39);
  EXPECT_EQ(record.palPalEntry[39].peBlue, 30);
  EXPECT_EQ(record.palPalEntry[40].peRed, 7);
}

}  // namespace cirrel::test
