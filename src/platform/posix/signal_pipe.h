#pragma once

// Turns the signals that ask the program to end (SIGTERM, SIGINT) into a readable pipe, so a
// message loop that waits with poll() wakes for them and ends in its own time. One per process;
// the previous handlers come back when it goes.

#include <csignal>
#include <initializer_list>
#include <vector>

namespace cirrel {

class SignalPipe {
 public:
  explicit SignalPipe(std::initializer_list<int> signals = {SIGTERM, SIGINT});
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe();

  // Readable once one of the signals has come.
  int Fd() const { return read_fd_; }
  // True when a signal has come since the last call; empties the pipe.
  bool Take();

 private:
  struct Saved {
    int signal;
    struct sigaction action;
  };
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::vector<Saved> saved_;
};

}  // namespace cirrel
