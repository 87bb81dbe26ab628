#pragma once

// The big desktops' compositors for one test each, as their users run them but headless: KWin on
// its virtual backend (the layer shell; keys through its fake-input protocol, pictures through
// its screenshot D-Bus interface) and GNOME Shell on mutter's headless backend (full-screen
// windows; input through mutter's remote-desktop D-Bus interface, pictures through the shell's
// screenshot interface, monitors switched off through mutter's display configuration). Each runs
// as the compositor user of the sway tests, on a private session bus in a private runtime folder.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/colour.h"
#include "platform/posix/unique_fd.h"
#include "test_support.h"
#include "x11_test_support.h"

namespace cirrel::test {

struct DesktopOutput {
  std::string name;  // what the compositor calls it: Virtual-0, Meta-1, ...
  int width = 0, height = 0;
  int x = 0, y = 0;
};

class DesktopSession {
 public:
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;
  virtual ~DesktopSession();

  // The variables a client of this compositor needs (no X display among them).
  std::vector<std::pair<std::string, std::string>> Vars() const;
  // Starts a program as the compositor's user, with Vars() and `extra`.
  std::unique_ptr<Process> Start(
      const std::vector<std::string>& argv,
      const std::vector<std::pair<std::string, std::string>>& extra = {});
  // Runs a program as the compositor's user to its end; its exit code, -1 when it ran too long.
  int Run(const std::vector<std::string>& argv);
  // Starts a program that stays, and waits until it prints `ready` on a line of its own.
  std::unique_ptr<Process> StartReady(const std::vector<std::string>& argv,
                                      const std::string& ready);

  // The output's pixels, row by row; nothing when the compositor gave no picture.
  virtual std::vector<ColourRef> Screenshot(const DesktopOutput& output) = 0;
  // Polls the output until it shows `expected`; the difference of the last look.
  FrameDiff WaitForFrame(const DesktopOutput& output, const std::vector<ColourRef>& expected,
                         std::chrono::milliseconds limit = 60s);
  // Polls until the output shows more than `pixels` non-black pixels.
  bool WaitForRain(const DesktopOutput& output, std::size_t pixels = 1000,
                   std::chrono::milliseconds limit = 30s);

  // The compositor ends, as when the user logs out.
  void Quit();

  const std::vector<DesktopOutput>& Outputs() const { return outputs_; }
  const std::string& Runtime() const { return runtime_.Path(); }
  // A settings folder the saver can read.
  TempDir settings;

 protected:
  DesktopSession(std::vector<DesktopOutput> outputs, std::string socket);
  // Starts the compositor with `argv` on the private bus, with `extra` variables, and waits for
  // its socket and its first picture of every output.
  void Launch(const std::vector<std::string>& argv,
              const std::vector<std::pair<std::string, std::string>>& extra);
  // The helper that speaks to the compositor over the bus, with its arguments.
  std::vector<std::string> Bus(std::vector<std::string> args) const;
  // A fresh file name in the runtime folder.
  std::string Scratch(const std::string& suffix);

  TempDir runtime_;
  std::vector<DesktopOutput> outputs_;
  std::string socket_;
  std::string bus_address_;
  std::unique_ptr<Process> bus_;
  std::unique_ptr<Process> compositor_;

 private:
  int files_ = 0;
};

// KWin 5.27 on its virtual backend: outputs Virtual-0, Virtual-1, ... of one size, side by side.
class KWinSession : public DesktopSession {
 public:
  KWinSession(int width, int height, int outputs);
  ~KWinSession() override;
  std::vector<ColourRef> Screenshot(const DesktopOutput& output) override;
  // A press and a release of the evdev key code, through a fake-input client; false when the
  // compositor did not take them.
  bool Key(int code);
};

// GNOME Shell 43 on mutter's headless backend, with virtual monitors Meta-0, Meta-1, ... of the
// given sizes side by side; its overview, which it opens at start, closed, and the pointer in the
// first monitor's bottom right corner.
class GnomeSession : public DesktopSession {
 public:
  explicit GnomeSession(const std::vector<std::pair<int, int>>& sizes);
  ~GnomeSession() override;
  std::vector<ColourRef> Screenshot(const DesktopOutput& output) override;
  // Input through one remote-desktop session whose devices stay on the seat until the session
  // goes: "keysym 0x61", "move DX DY" (relative, as a mouse moves). False when the compositor
  // did not take it.
  bool Input(const std::string& line);
  // Every monitor but `name` switched off, as when the others are unplugged.
  bool KeepOnly(const std::string& name);
  // A stand-in for the session manager the shell runs under in a login session, which keeps the
  // inhibitors programs ask it for; it goes with the process.
  std::unique_ptr<Process> StartSessionManager();
  // A program that asks that session manager not to idle, until it ends.
  std::unique_ptr<Process> InhibitIdle();

 private:
  std::unique_ptr<Process> system_bus_;
  std::unique_ptr<Process> input_;
  std::string input_fifo_;
  UniqueFd input_fd_;
  int inputs_ = 0;
};

}  // namespace cirrel::test
