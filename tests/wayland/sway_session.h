#pragma once

// A headless sway for one test: its own runtime folder, outputs of the test's sizes, a pointer
// device on its seat, and the tools that look at it and drive it (grim, wtype, swaymsg). sway
// refuses to run as root, so when the tests run as root the compositor, the tools and the saver
// all run as the user nobody. A sway nested in another has outputs that can be taken away.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/colour.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace cirrel::test {

struct SwayOutput {
  std::string name;  // HEADLESS-1, HEADLESS-2, ...; nested: WL-1, WL-2, ...
  int width = 0, height = 0;
  int x = 0, y = 0;
};

// A binary PPM (P6, 8 bits a channel) as colours, row by row; nothing when it is not one.
std::vector<ColourRef> ReadPpm(const std::string& path);

// A program run as the compositor's user, with its environment.
std::vector<std::string> AsCompositorUser(std::vector<std::string> argv);

class HeadlessSway {
 public:
  // A compositor of its own; `beside` shares another's runtime folder, as two sessions of one user
  // do.
  explicit HeadlessSway(std::vector<SwayOutput> outputs, const HeadlessSway* beside = nullptr);
  // A sway whose outputs are windows of `outer` (in its runtime folder), each at its own size, so
  // that closing an output's window takes the output away as unplugging a monitor does. The
  // outer's pointer rests away from those windows.
  struct Nested {
    HeadlessSway& outer;
  };
  HeadlessSway(std::vector<SwayOutput> outputs, Nested nested);
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;
  ~HeadlessSway();

  // The variables a client of this compositor needs (no X display among them).
  std::vector<std::pair<std::string, std::string>> Vars() const;
  // Starts a program as the compositor's user, with Vars() and `extra`.
  std::unique_ptr<Process> Start(
      const std::vector<std::string>& argv,
      const std::vector<std::pair<std::string, std::string>>& extra = {});
  // Runs a tool to its end; its exit code.
  int Run(const std::vector<std::string>& argv);
  // swaymsg with the arguments; its output, or nothing when it failed.
  std::optional<std::string> Swaymsg(const std::vector<std::string>& args);
  // A nested sway's output goes: the outer compositor closes its window. False when the outer
  // had no such window to close.
  bool Unplug(const std::string& output);

  // The output's pixels, row by row, as grim captures them (with the pointer when asked).
  std::vector<ColourRef> Screenshot(const std::string& output, bool with_pointer = false);
  // Polls the output until it shows `expected`; the difference of the last look.
  FrameDiff WaitForFrame(const std::string& output, const std::vector<ColourRef>& expected,
                         int width, std::chrono::milliseconds limit = 30s);
  // Polls until the output shows more than `pixels` non-black pixels.
  bool WaitForRain(const std::string& output, std::size_t pixels = 1000,
                   std::chrono::milliseconds limit = 20s);

  const std::string& Runtime() const { return runtime_->Path(); }
  // A settings folder the saver can read.
  TempDir settings;

 private:
  // Starts sway with the outputs, on the backend the variables choose.
  void Launch(const std::vector<SwayOutput>& outputs,
              const std::vector<std::pair<std::string, std::string>>& backend);

  std::shared_ptr<TempDir> runtime_;
  HeadlessSway* outer_ = nullptr;
  std::string socket_;
  std::string ipc_;
  std::unique_ptr<Process> sway_;
  std::unique_ptr<Process> pointer_;
  int shots_ = 0;
};

}  // namespace cirrel::test
