// The saver window's own logic: cursor count, ending on input, closing.

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace cirrel::test {

// Each tuple holds a starting count, the count HideCursor leaves from that start, and the count
// RestoreCursor leaves from the same start.
class CursorCount : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(CursorCount, HideEndsNegativeRestoreEndsVisible) {
  const auto [start, hidden, restored] = GetParam();
  SaverRig rig;
  rig.host.cursor_count = start;
  rig.form->rules().HideCursor();
  EXPECT_EQ(rig.host.cursor_count, hidden);
  rig.host.cursor_count = start;
  rig.form->rules().RestoreCursor();
  EXPECT_EQ(rig.host.cursor_count, restored);
}

INSTANTIATE_TEST_SUITE_P(Counts, CursorCount,
                         testing::Values(std::make_tuple(0, -1, 1), std::make_tuple(-1, -1, 0),
                                         std::make_tuple(-3, -2, 0), std::make_tuple(2, -1, 3)));

struct MoveCase {
  std::vector<std::pair<int, int>> moves;
  bool ends;
};

class MouseMoves : public testing::TestWithParam<MoveCase> {};

// The first move only records the pointer's place. Each later move is measured from that place and
// ends the saver only when x and y both differ by more than 2.
TEST_P(MouseMoves, EndOnlyPastTwoPixelsOnBothAxes) {
  SaverRig rig;
  rig.Start();
  ASSERT_TRUE(rig.host.captured);
  for (const auto& [x, y] : GetParam().moves)
    rig.form->MouseMove(x, y);
  EXPECT_EQ(rig.host.terminate_requests > 0, GetParam().ends);
  // An ending move also releases the capture, so captured is the opposite of ends.
  EXPECT_EQ(rig.host.captured, !GetParam().ends);
}

// Worked: from (100, 100), (103, 102) moves 3 and 2 and does not end. Creeping through 101 and 102
// ends only at (103, 103), since the reference stays at (100, 100). A first place of (-1, -1) is
// not kept: (50, 50) becomes the reference.
INSTANTIATE_TEST_SUITE_P(
    Paths, MouseMoves,
    testing::Values(MoveCase{{{500, 500}}, false}, MoveCase{{{0, 0}, {900, 700}}, true},
                    MoveCase{{{100, 100}, {110, 100}}, false},
                    MoveCase{{{100, 100}, {100, 110}}, false},
                    MoveCase{{{100, 100}, {103, 103}}, true},
                    MoveCase{{{100, 100}, {97, 97}}, true},
                    MoveCase{{{100, 100}, {103, 102}}, false},
                    MoveCase{{{100, 100}, {101, 101}, {102, 102}, {103, 102}}, false},
                    MoveCase{{{100, 100}, {101, 101}, {102, 102}, {103, 103}}, true},
                    MoveCase{{{-1, -1}, {50, 50}, {52, 52}}, false},
                    MoveCase{{{-1, -1}, {50, 50}, {53, 53}}, true}));

// Where the system puts the pointer (an output went away under it) is where moves count from, and
// it never ends the saver itself; a real move from there still does.
struct PlacedCase {
  std::vector<std::pair<int, int>> before;  // moves before the pointer is placed
  std::pair<int, int> placed;
  std::vector<std::pair<int, int>> after;
  bool ends;
};

class PlacedPointer : public testing::TestWithParam<PlacedCase> {};

TEST_P(PlacedPointer, IsTheNewReferenceNotAMove) {
  const PlacedCase& c = GetParam();
  SaverRig rig;
  rig.Start();
  for (const auto& [x, y] : c.before)
    rig.form->MouseMove(x, y);
  rig.form->MousePlaced(c.placed.first, c.placed.second);
  // Placing may jump far, as from (100, 100) to (900, 700), without requesting termination.
  EXPECT_EQ(rig.host.terminate_requests, 0) << "the placing ended it";
  for (const auto& [x, y] : c.after)
    rig.form->MouseMove(x, y);
  EXPECT_EQ(rig.host.terminate_requests > 0, c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PlacedPointer,
    testing::Values(PlacedCase{{{100, 100}}, {900, 700}, {}, false},
                    PlacedCase{{{100, 100}}, {900, 700}, {{902, 702}, {898, 698}}, false},
                    PlacedCase{{{100, 100}}, {900, 700}, {{901, 701}, {903, 703}}, true},
                    PlacedCase{{{100, 100}}, {900, 700}, {{897, 697}}, true},
                    PlacedCase{{{100, 100}, {102, 102}}, {400, 300}, {{402, 302}}, false},
                    PlacedCase{{}, {50, 50}, {{52, 52}}, false},
                    PlacedCase{{}, {50, 50}, {{53, 53}}, true},
                    PlacedCase{{{100, 100}}, {100, 100}, {{103, 103}}, true}));

TEST(SaverWindow, FirstMoveAfterActivationIsOnlyRecorded) {
  SaverRig rig;
  rig.Start();
  rig.form->MouseMove(10, 10);
  // Activation clears the reference, so the next move, however far, only records (500, 500).
  rig.form->Activate();
  rig.form->MouseMove(500, 500);
  EXPECT_EQ(rig.host.terminate_requests, 0);
  rig.form->MouseMove(502, 502);
  EXPECT_EQ(rig.host.terminate_requests, 0) << "moves count from (500, 500)";
  rig.form->MouseMove(503, 503);
  EXPECT_EQ(rig.host.terminate_requests, 1);
}

TEST(SaverWindow, KeyOrButtonEndsAndShowsTheCursor) {
  // A key press and a button press are each tried on a fresh rig.
  for (const bool key : {true, false}) {
    SaverRig rig;
    rig.Start();
    EXPECT_LT(rig.host.cursor_count, 0);
    key ? rig.form->KeyDown(KeyStroke{}) : rig.form->MouseDown(MouseButton::kPress);
    EXPECT_EQ(rig.host.terminate_requests, 1);
    EXPECT_FALSE(rig.host.captured);
    // Ending gives the cursor back, so its count is no longer negative.
    EXPECT_GE(rig.host.cursor_count, 0);
  }
}

// Which key presses and buttons end the saver: Tab alone is the focus key and the wheel's turns
// are no presses; everything else ends it, Tab with Ctrl or Alt included.
TEST(SaverWindow, TabAloneAndTheWheelAreTheOnlyInputThatDoesNotEnd) {
  struct Case {
    const char* name;
    std::function<void(SaverWindow&)> input;
    bool ends;
  };
  const Case cases[] = {
      {"Tab alone", [](SaverWindow& w) { w.KeyDown({.tab = true}); }, false},
      {"Ctrl+Tab", [](SaverWindow& w) { w.KeyDown({.tab = true, .ctrl = true}); }, true},
      {"Alt+Tab", [](SaverWindow& w) { w.KeyDown({.tab = true, .alt = true}); }, true},
      {"Ctrl+Alt+Tab", [](SaverWindow& w) { w.KeyDown({.tab = true, .ctrl = true, .alt = true}); },
       true},
      {"another key", [](SaverWindow& w) { w.KeyDown({}); }, true},
      {"another key with Ctrl", [](SaverWindow& w) { w.KeyDown({.ctrl = true}); }, true},
      {"Alt alone", [](SaverWindow& w) { w.KeyDown({.alt = true}); }, true},
      {"the wheel", [](SaverWindow& w) { w.MouseDown(MouseButton::kWheel); }, false},
      {"a button", [](SaverWindow& w) { w.MouseDown(MouseButton::kPress); }, true},
  };
  for (const Case& c : cases) {
    SaverRig rig;
    rig.Start();
    c.input(*rig.form);
    EXPECT_EQ(rig.host.terminate_requests > 0, c.ends) << c.name;
    EXPECT_EQ(rig.host.captured, !c.ends) << c.name;
    // An ending input also restores the cursor, so the count reaches 0 or more only for inputs
    // that end.
    EXPECT_EQ(rig.host.cursor_count >= 0, c.ends) << c.name;
  }
}

TEST(SaverWindow, CreateSizesToTheScreenAndHidesTheCursor) {
  SaverRig rig(640, 480);
  // Create alone sizes the surface to the rig's screen and hides the cursor, taking the count from
  // 0 to -1.
  rig.form->Create();
  EXPECT_EQ(rig.host.Surface().Width(), 640);
  EXPECT_EQ(rig.host.Height(), 480);
  EXPECT_EQ(rig.host.cursor_count, -1);
  rig.form->Show();
  // Show and Activate hide the cursor again; from -1, Hide leaves the count unchanged, as the
  // CursorCount cases show.
  rig.form->Activate();
  EXPECT_EQ(rig.host.cursor_count, -1) << "hiding again from -1 stays at -1";
}

TEST(SaverWindow, PreviewActivationLeavesTheCursorCount) {
  SaverRig rig(640, 480, RunMode::kPreview);
  rig.form->Create();
  const int after_create = rig.host.cursor_count;
  // In preview, Create still hides the cursor. The count is reset to 0 so that any change Activate
  // made would show.
  rig.host.cursor_count = 0;
  rig.form->Activate();
  EXPECT_EQ(rig.host.cursor_count, 0);
  EXPECT_EQ(after_create, -1);
}

}  // namespace cirrel::test
