/*
 * One handler serves every given signal: it writes the signal's number as a byte to a nonblocking
 * pipe. It finds the write end in a process-wide variable, which the constructor sets and the
 * destructor clears, and the destructor also restores the saved handlers. A poll loop watches Fd
 * and drains the bytes with TakeAll.
 */
#include "platform/posix/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace cirrel {

namespace {

// The handler can only reach the pipe through process state: signals know no objects.
volatile sig_atomic_t g_write_fd = -1;

void OnSignal(int signal) {
  // errno is saved and restored so the handler's write cannot change it under the interrupted
  // code.
  const int saved_errno = errno;
  const char byte = static_cast<char>(signal);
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
  read_fd_.Reset(fds[0]);
  write_fd_.Reset(fds[1]);
  g_write_fd = fds[1];
  for (const int signal : signals) {
    Saved saved{signal, {}};
    // A signal the program was started with ignored (nohup's SIGHUP) stays ignored.
    if (::sigaction(signal, nullptr, &saved.action) != 0 || saved.action.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes most system calls the signal interrupts instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
    saved_.push_back(saved);
  }
}

SignalPipe::~SignalPipe() {
  for (const Saved& saved : saved_)
    ::sigaction(saved.signal, &saved.action, nullptr);
  g_write_fd = -1;
}

int SignalPipe::Take() {
  const std::vector<int> taken = TakeAll();
  return taken.empty() ? 0 : taken.back();
}

std::vector<int> SignalPipe::TakeAll() {
  char buffer[64];
  std::vector<int> taken;
  ssize_t n = 0;
  // The read end is nonblocking, so the loop ends once the pipe is empty rather than waiting.
  while ((n = ::read(read_fd_.get(), buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i)
      taken.push_back(static_cast<unsigned char>(buffer[i]));
  }
  if (!taken.empty()) received_ = taken.back();
  return taken;
}

void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default action is not to end the process
}

}  // namespace cirrel
