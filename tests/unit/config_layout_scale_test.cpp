// The dialog's layout at other dpis: the rounding both views share, and a layout that holds
// together at every scale.

#include <gtest/gtest.h>

#include <string>

#include "config/layout.h"
#include "config/layout_scale.h"

namespace cirrel::test {
namespace {

constexpr double kScales[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 3.0};

TEST(LayoutScale, RoundsLikeTheSystemWithHalvesAwayFromZero) {
  struct Case {
    int dpi, length, pixels;
  };
  const Case cases[] = {
      {96, 11, 11},    {96, 390, 390}, {120, 2, 3},     {120, 5, 6}, {144, 1, 2}, {144, 11, 17},
      {144, -11, -17}, {168, 3, 5},    {192, 334, 668}, {72, 1, 1},  {72, 2, 2},  {72, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutScale(c.dpi).Px(c.length), c.pixels) << c.length << " at " << c.dpi;
  }
  EXPECT_EQ(LayoutScale(144).Px(RectOfSize(1, 3, 5, 7)), (RectOfSize(2, 5, 8, 11)));
}

TEST(LayoutScale, TakesTheDisplayScaleAsADpi) {
  EXPECT_EQ(LayoutScale::ForScale(1.0).Dpi(), 96);
  EXPECT_EQ(LayoutScale::ForScale(1.25).Dpi(), 120);
  EXPECT_EQ(LayoutScale::ForScale(1.5).Dpi(), 144);
  EXPECT_EQ(LayoutScale::ForScale(2.0).Dpi(), 192);
  EXPECT_EQ(LayoutScale::ForScale(1.3).Dpi(), 125);
  EXPECT_EQ(LayoutScale().Dpi(), 96);
}

TEST(LayoutScale, AtScaleOneEveryControlStandsWhereTheTableSays) {
  const LayoutScale one = LayoutScale::ForScale(1.0);
  for (const ControlLayout& row : ConfigLayout()) {
    EXPECT_EQ(one.Px(FormBounds(row)), FormBounds(row)) << row.name;
  }
}

bool Holds(const Rect& outer, const Rect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

TEST(LayoutScale, AtEveryScaleTheFormAndEachGroupHoldTheirControls) {
  for (const double s : kScales) {
    const LayoutScale scale = LayoutScale::ForScale(s);
    const Rect form =
        RectOfSize(0, 0, scale.Px(kConfigForm.client_width), scale.Px(kConfigForm.client_height));
    for (const ControlLayout& row : ConfigLayout()) {
      const Rect parent = row.parent.empty() ? form : scale.Px(FormBounds(LayoutOf(row.parent)));
      EXPECT_TRUE(Holds(parent, scale.Px(FormBounds(row)))) << row.name << " at " << s;
    }
  }
}

// How far two rectangles overlap across and down; 0 for one of them when they do not.
std::pair<int, int> OverlapSize(const Rect& a, const Rect& b) {
  const int across = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
  const int down = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
  if (across <= 0 || down <= 0) return {0, 0};
  return {across, down};
}

// Controls that overlap by design (a slider's last row and the end labels under it, the custom
// characters' check box and the edit below it) overlap by as much times the scale, give or take
// the pixel that rounding place and size apart may add; no two others come to overlap.
TEST(LayoutScale, AtEveryScaleControlsOverlapOnlyAsTheyDoAt96Dpi) {
  std::vector<const ControlLayout*> controls;
  for (const ControlLayout& row : ConfigLayout()) {
    if (row.kind != ControlKind::kGroupBox && ShownByDesign(row)) controls.push_back(&row);
  }
  for (const double s : kScales) {
    const LayoutScale scale = LayoutScale::ForScale(s);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const auto [across, down] = OverlapSize(FormBounds(*controls[i]), FormBounds(*controls[j]));
        const auto [scaled_across, scaled_down] =
            OverlapSize(scale.Px(FormBounds(*controls[i])), scale.Px(FormBounds(*controls[j])));
        const std::string pair = std::string(controls[i]->name) + " and " +
                                 std::string(controls[j]->name) + " at " + std::to_string(s);
        if (across == 0) {
          EXPECT_EQ(scaled_across, 0) << pair;
        } else {
          EXPECT_LE(scaled_across, scale.Px(across) + 1) << pair;
          EXPECT_LE(scaled_down, scale.Px(down) + 1) << pair;
        }
      }
    }
  }
}

}  // namespace
}  // namespace cirrel::test
