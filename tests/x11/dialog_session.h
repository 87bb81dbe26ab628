#pragma once

// What the dialog's X11 tests need around the program: a private Xvfb, child processes and
// screenshots read back as pixels.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cirrel::x11test {

// A started program; ended (SIGTERM) and collected when the object goes, if it still runs.
class Child {
 public:
  // argv[0] is looked up on PATH; env entries ("NAME=value") are added to the environment;
  // with a stderr path, what the program writes on stderr goes to that file.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
        const std::string& stderr_path = {});
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  // Waits for the program to end: its exit code, or 128 + the signal that ended it.
  int Wait();

 private:
  pid_t pid_ = -1;
};

// Runs a program to its end and returns what it wrote on stdout; throws when it fails.
std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Xvfb on a display number nobody uses, 1024 x 768 x 24.
class VirtualDisplay {
 public:
  VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();
  const std::string& Name() const { return name_; }  // ":N"
  std::string Env() const { return "DISPLAY=" + name_; }

  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Sends the window what a window manager sends when its close box is clicked.
void RequestClose(const VirtualDisplay& display, const std::string& window_id);

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  int Luminance() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

// The whole screen, taken with ImageMagick's `import` and kept as a PNG.
class Screenshot {
 public:
  Screenshot(const VirtualDisplay& display, const std::string& png_path);
  Rgb At(int x, int y) const;
  bool operator==(const Screenshot& other) const { return rgb_ == other.rgb_; }

 private:
  std::vector<std::uint8_t> rgb_;
};

}  // namespace cirrel::x11test
