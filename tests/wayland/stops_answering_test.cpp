// The program on a compositor that answers its first round trips and then goes silent: the saver
// and the wallpaper each end at the round trip's limit with one line and exit code 1, whether the
// silence begins with the outputs' properties or with the surfaces' first configure.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_compositor.h"
#include "x11_test_support.h"

namespace cirrel::test {

TEST(StopsAnswering, TheSaverAndTheWallpaperEndWithOneLineAtTheLimit) {
  struct Case {
    int answers;  // on each connection; the program's check of the shells has one of its own
    std::string mode;
  };
  const std::vector<Case> cases = {{1, "/s"}, {1, "--wallpaper"}, {2, "/s"}, {2, "--wallpaper"}};
  TempDir runtime, settings;
  // All at once, each with a compositor of its own (a saver's running-copy marker names it).
  std::vector<std::unique_ptr<FakeCompositor>> compositors;
  std::vector<std::unique_ptr<Process>> programs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string socket = "wayland-terse-" + std::to_string(i);
    compositors.push_back(
        std::make_unique<FakeCompositor>(runtime.Path() + "/" + socket, cases[i].answers));
    programs.push_back(std::make_unique<Process>(
        std::vector<std::string>{CirrelPath(), cases[i].mode},
        std::vector<std::pair<std::string, std::string>>{{"WAYLAND_DISPLAY", socket},
                                                         {"XDG_RUNTIME_DIR", runtime.Path()},
                                                         {"HOME", runtime.Path()},
                                                         {"DISPLAY", ""},
                                                         {"CIRREL_CONFIG_DIR", settings.Path()}}));
  }
  // The limit is 10 s; the rest is slack for a loaded machine. They all wait at once.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string what = cases[i].mode + " after " + std::to_string(cases[i].answers);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    EXPECT_EQ(programs[i]->Wait(std::max(left, 1000ms)), 1) << what << ": " << programs[i]->Err();
    EXPECT_EQ(programs[i]->Err(), "cirrel: the Wayland compositor on 'wayland-terse-" +
                                      std::to_string(i) + "' did not answer within 10 s\n")
        << what;
  }
}

}  // namespace cirrel::test
