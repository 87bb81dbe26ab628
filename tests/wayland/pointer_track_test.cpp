// The pointer over the saver's surfaces: which of its positions are the user's moves and which are
// where the compositor put it. No compositor needed: the surfaces are only names here.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/wayland/wayland_input.h"
#include "saver/saver_events.h"

namespace cirrel::test {

namespace {

// What reached the run, one entry per position: "move x,y" or "placed x,y".
class SeenEvents : public SaverEvents {
 public:
  void Tick() override {}
  void KeyDown(KeyStroke) override {}
  void MouseDown(MouseButton) override {}
  void MouseMove(int x, int y) override { Note("move", x, y); }
  void MousePlaced(int x, int y) override { Note("placed", x, y); }
  void Activate() override {}
  void CloseOrDestroy() override {}

  std::vector<std::string> seen;

 private:
  void Note(const char* what, int x, int y) {
    seen.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

// Two outputs side by side, 640 and 320 pixels wide, each with a surface of the saver's; the
// second can go as its output does.
struct TwoOutputs {
  std::array<char, 2> names{};
  wl_surface* first = reinterpret_cast<wl_surface*>(&names[0]);
  wl_surface* second = reinterpret_cast<wl_surface*>(&names[1]);
  bool second_there = true;
  SeenEvents events;
  PointerTrack track{events, [this](wl_surface* surface, int& x, int& y) {
                       x = 0;
                       y = 0;
                       if (surface == second && second_there) x = 640;
                       return surface == first || (surface == second && second_there);
                     }};
};

}  // namespace

TEST(PointerTrack, MotionIsTheUsersAndTheFirstEntryIsWhereThePointerWas) {
  TwoOutputs outputs;
  outputs.track.Enter(outputs.first, 300.5, 200.25);
  outputs.track.Motion(301.0, 199.75);
  outputs.track.Motion(-0.5, 479.0);  // surface coordinates round down
  EXPECT_EQ(outputs.events.seen,
            (std::vector<std::string>{"placed 300,200", "move 301,199", "move -1,479"}));
}

TEST(PointerTrack, AMoveAcrossOutputsIsTheUsersMove) {
  TwoOutputs outputs;
  outputs.track.Enter(outputs.first, 300, 200);
  outputs.track.Motion(639, 200);
  outputs.track.Leave(outputs.first);
  outputs.track.Enter(outputs.second, 2, 203);
  outputs.track.Motion(5, 206);
  outputs.track.Leave(outputs.second);
  outputs.track.Enter(outputs.first, 630, 100);
  EXPECT_EQ(outputs.events.seen,
            (std::vector<std::string>{"placed 300,200", "move 639,200", "move 642,203",
                                      "move 645,206", "move 630,100"}));
}

// The output under the pointer goes (a monitor unplugged) and the compositor puts the pointer on
// one that remains: whatever order the compositor tells it in, the entry is no move.
TEST(PointerTrack, AnEntryAfterTheSurfaceUnderThePointerWentIsWhereTheCompositorPutIt) {
  struct Case {
    std::string name;
    void (*gone)(TwoOutputs&);
  };
  const Case cases[] = {
      {"the surface forgotten, then the entry without a leave",
       [](TwoOutputs& o) {
         o.second_there = false;
         o.track.Forget(o.second);
       }},
      {"a leave, then the surface forgotten",
       [](TwoOutputs& o) {
         o.track.Leave(o.second);
         o.second_there = false;
         o.track.Forget(o.second);
       }},
      {"the surface forgotten, then a leave naming it no more",
       [](TwoOutputs& o) {
         o.second_there = false;
         o.track.Forget(o.second);
         o.track.Leave(nullptr);
       }},
      {"a leave from a surface whose output has gone, not yet forgotten",
       [](TwoOutputs& o) {
         o.second_there = false;
         o.track.Leave(o.second);
       }},
  };
  for (const Case& c : cases) {
    TwoOutputs outputs;
    outputs.track.Enter(outputs.first, 300, 200);
    outputs.track.Motion(639, 200);
    outputs.track.Leave(outputs.first);
    outputs.track.Enter(outputs.second, 100, 100);
    outputs.events.seen.clear();
    c.gone(outputs);
    outputs.track.Motion(1, 1);  // over nothing of the saver's: not seen
    outputs.track.Enter(outputs.first, 320, 240);
    outputs.track.Motion(323, 243);
    EXPECT_EQ(outputs.events.seen, (std::vector<std::string>{"placed 320,240", "move 323,243"}))
        << c.name;
  }
}

TEST(PointerTrack, AnEntryAfterThePointerWasTakenFromTheSeatIsWhereTheCompositorPutIt) {
  TwoOutputs outputs;
  outputs.track.Enter(outputs.first, 10, 10);
  outputs.track.Leave(outputs.first);
  outputs.track.Reset();
  outputs.track.Enter(outputs.first, 500, 400);
  EXPECT_EQ(outputs.events.seen, (std::vector<std::string>{"placed 10,10", "placed 500,400"}));
}

}  // namespace cirrel::test
