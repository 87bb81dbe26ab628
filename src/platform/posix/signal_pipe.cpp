#include "platform/posix/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace cirrel {

namespace {

// The handler can only reach the pipe through process state: signals know no objects.
volatile sig_atomic_t g_write_fd = -1;

void OnSignal(int) {
  const int saved_errno = errno;
  const char byte = 1;
  if (g_write_fd >= 0) {
    [[maybe_unused]] const auto written = ::write(g_write_fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signals) {
  if (g_write_fd >= 0) throw std::logic_error("only one SignalPipe at a time");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  g_write_fd = write_fd_;
  for (const int signal : signals) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    Saved saved{signal, {}};
    ::sigaction(signal, &action, &saved.action);
    saved_.push_back(saved);
  }
}

SignalPipe::~SignalPipe() {
  for (const Saved& saved : saved_)
    ::sigaction(saved.signal, &saved.action, nullptr);
  g_write_fd = -1;
  ::close(read_fd_);
  ::close(write_fd_);
}

bool SignalPipe::Take() {
  char buffer[64];
  bool any = false;
  while (::read(read_fd_, buffer, sizeof buffer) > 0)
    any = true;
  return any;
}

}  // namespace cirrel
