// What an X11 window paints again of what the server lost: the areas reported, carried on by the
// window's own copies that the server handled after each loss, and nothing below them.

#include "platform/x11/lost_areas.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "x11_test_support.h"

namespace cirrel {

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 192;

// One column of 24 pixels scrolled down a cell, as the rain's scroll copies it.
struct Scroll {
  unsigned long serial;
  int column;
};

struct Loss {
  Rect area;
  unsigned long serial;
};

struct Case {
  std::string name;
  std::vector<Scroll> scrolls;
  std::vector<Loss> losses;
  std::optional<Rect> painted;
};

void Apply(LostAreas& lost, const Scroll& scroll) {
  const int x = scroll.column * 24;
  lost.Copied(scroll.serial, Rect{x, 0, x + 24, kHeight - 24}, 0, 24);
}

}  // namespace

TEST(LostAreas, PaintsTheAreasLostAndWhereLaterCopiesCarriedThem) {
  const Case cases[] = {
      {"near the top, nothing scrolled", {}, {{{100, 0, 200, 30}, 5}}, Rect{100, 0, 200, 30}},
      {"near the bottom, nothing scrolled",
       {},
       {{{100, 160, 200, 192}, 5}},
       Rect{100, 160, 200, 192}},
      {"a column under it scrolled after the loss",
       {{6, 1}},
       {{{20, 0, 60, 30}, 5}},
       Rect{20, 0, 60, 54}},
      {"scrolled twice after the loss",
       {{6, 1}, {7, 1}},
       {{{20, 0, 60, 30}, 5}},
       Rect{20, 0, 60, 78}},
      {"scrolled before the loss: the server painted it before it lost it",
       {{4, 1}, {5, 1}},
       {{{20, 0, 60, 30}, 5}},
       Rect{20, 0, 60, 30}},
      {"another column scrolled", {{6, 5}}, {{{20, 0, 60, 30}, 5}}, Rect{20, 0, 60, 30}},
      {"carried past the bottom", {{6, 0}}, {{{0, 150, 30, 192}, 5}}, Rect{0, 150, 30, 192}},
      {"two losses, each carried by what came after it",
       {{6, 1}, {9, 8}},
       {{{20, 0, 40, 10}, 5}, {{192, 0, 216, 20}, 8}},
       Rect{20, 0, 216, 44}},
      {"a loss outside the window", {}, {{{300, 0, 400, 30}, 5}}, std::nullopt},
      {"an empty area", {}, {{{20, 20, 20, 40}, 5}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LostAreas lost;
    for (const Scroll& scroll : c.scrolls)
      Apply(lost, scroll);
    for (const Loss& loss : c.losses)
      lost.Lost(loss.area, loss.serial);
    EXPECT_EQ(lost.Take(kWidth, kHeight), c.painted);
    EXPECT_EQ(lost.Take(kWidth, kHeight), std::nullopt) << "taken once";
  }
}

// The copies kept are few; a loss reported before the oldest of them, or older than the
// server was known to have handled, may have been carried anywhere: the whole window goes.
TEST(LostAreas, ALossOlderThanTheCopiesKeptIsTheWholeWindow) {
  LostAreas lost(2);
  for (const unsigned long serial : {6ul, 7ul, 8ul})
    Apply(lost, Scroll{serial, 1});
  lost.Lost(Rect{20, 0, 60, 30}, 5);  // copy 6 is no longer known
  EXPECT_EQ(lost.Take(kWidth, kHeight), (Rect{0, 0, kWidth, kHeight}));
  lost.Lost(Rect{20, 0, 60, 30}, 6);  // copies 7 and 8 are
  EXPECT_EQ(lost.Take(kWidth, kHeight), (Rect{20, 0, 60, 78}));

  lost.Handled(8);
  Apply(lost, Scroll{9, 1});
  lost.Lost(Rect{100, 0, 120, 10}, 8);
  EXPECT_EQ(lost.Take(kWidth, kHeight), (Rect{100, 0, 120, 10}));
  lost.Lost(Rect{20, 0, 60, 30}, 8);
  EXPECT_EQ(lost.Take(kWidth, kHeight), (Rect{20, 0, 60, 54}));
  lost.Lost(Rect{100, 0, 120, 10}, 7);
  EXPECT_EQ(lost.Take(kWidth, kHeight), (Rect{0, 0, kWidth, kHeight}));
}

}  // namespace cirrel
