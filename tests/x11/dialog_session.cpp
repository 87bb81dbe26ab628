/*
 * Starts helper processes with posix_spawnp, each getting the parent's environment merged with
 * extra NAME=value entries. Child owns one process and stops it with SIGTERM when destroyed,
 * unless Wait has already collected it. Output runs a program to its end and returns its stdout.
 * VirtualDisplay starts Xvfb and reads back through a pipe the display number Xvfb chose.
 * RequestClose and Screenshot then work on that display, one over Xlib and one through
 * ImageMagick.
 */
#include "dialog_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace cirrel::x11test {

namespace {

// An extra entry replaces any inherited entry of the same name. For example, inherited DISPLAY=:0
// with extra DISPLAY=:5 leaves only DISPLAY=:5, appended after the kept entries.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : extra)
      replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers aim into the strings' own buffers, so the strings must outlive the result
// unchanged. The trailing null ends the list as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// argv is taken by value so that Pointers can hand out writable char*. env and both pointer
// vectors stay alive through the posix_spawnp call.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env,
            posix_spawn_file_actions_t* actions) {
  std::vector<std::string> env = Environment(extra_env);
  auto args = Pointers(argv);
  auto envp = Pointers(env);
  pid_t pid = -1;
  const int error =
      ::posix_spawnp(&pid, argv[0].c_str(), actions, nullptr, args.data(), envp.data());
  // posix_spawnp returns the error number instead of setting errno.
  if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // A process ended by SIGTERM (15) yields 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  WaitFor(pid);
}

// Reads everything from the descriptor until its writers are gone.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Starts the program with its stdout on a pipe; returns the pid and the pipe's reading end.
pid_t SpawnWithStdout(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int& read_end) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child. Only the dup2'd copy on stdout survives
  // there, so the child never holds the read end.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  try {
    pid = Spawn(argv, env, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's write end is already closed, so reading this end sees end of file once the
  // child's stdout closes.
  read_end = fds[0];
  return pid;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& stderr_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  try {
    pid_ = Spawn(argv, env, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // pid_ is -1 after Wait, so a collected process is not signalled again.
  if (pid_ > 0) Stop(pid_);
}

int Child::Wait() {
  const int code = WaitFor(pid_);
  pid_ = -1;
  return code;
}

std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int read_end = -1;
  const pid_t pid = SpawnWithStdout(argv, env, read_end);
  // The pipe is drained before waiting, so a child that fills the pipe does not block while the
  // parent waits for it.
  const std::string text = ReadAll(read_end);
  ::close(read_end);
  if (const int code = WaitFor(pid); code != 0) {
    throw std::runtime_error(argv[0] + " failed with " + std::to_string(code));
  }
  return text;
}

VirtualDisplay::VirtualDisplay() {
  // Xvfb picks a free display itself and writes its number on the descriptor -displayfd names.
  // -noreset keeps it serving between clients: a reset after the last one leaves would refuse the
  // connection that comes next.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end becomes descriptor 3 in Xvfb; the close-on-exec read end never reaches it.
  constexpr int kChildFd = 3;
  posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
  const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(kChildFd), "-screen", "0", screen, "-nolisten",
                "tcp", "-noreset"},
               {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string number;
  char c = 0;
  // Reading stops at the newline after the number, or when the pipe closes.
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  ::close(fds[0]);
  // Nothing read means Xvfb closed the descriptor or exited before naming a display.
  if (number.empty()) {
    Stop(pid_);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  Stop(pid_);
}

void RequestClose(const VirtualDisplay& display, const std::string& window_id) {
  const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.Name().c_str()),
                                                      XCloseDisplay);
  if (!x) throw std::runtime_error("cannot open " + display.Name());
  XEvent event{};
  event.xclient.type = ClientMessage;
  // window_id is a decimal window id as text; stoul throws on anything else.
  event.xclient.window = std::stoul(window_id);
  event.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
  // Format 32 makes data.l carry the atom and the timestamp as longs.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x.get(), event.xclient.window, False, NoEventMask, &event);
  XFlush(x.get());
}

Screenshot::Screenshot(const VirtualDisplay& display, const std::string& png_path) {
  Output({"import", "-display", display.Name(), "-window", "root", png_path});
  const std::string raw = Output({"convert", png_path, "-depth", "8", "rgb:-"});
  // 24-bit RGB at 1024 x 768 is 2359296 bytes; any other size fails the capture.
  if (raw.size() !=
      static_cast<std::size_t>(VirtualDisplay::kWidth * VirtualDisplay::kHeight * 3)) {
    throw std::runtime_error("unexpected screenshot size");
  }
  rgb_.assign(raw.begin(), raw.end());
}

Rgb Screenshot::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= VirtualDisplay::kWidth || y >= VirtualDisplay::kHeight) {
    throw std::out_of_range("pixel outside the screen");
  }
  // Pixels are stored row-major at three bytes each, so (2, 1) starts at (1 * 1024 + 2) * 3 =
  // 3078.
  const std::size_t at = (static_cast<std::size_t>(y) * VirtualDisplay::kWidth + x) * 3;
  return Rgb{rgb_[at], rgb_[at + 1], rgb_[at + 2]};
}

}  // namespace cirrel::x11test
