#pragma once

// Turns the signals that ask the program to end (SIGTERM, SIGINT, or those given) into a readable
// pipe, so a message loop that waits with poll() wakes for them and ends in its own time; one
// that is ignored when it starts (nohup's SIGHUP) stays ignored. One per process; the previous
// handlers come back when it goes. Once it has cleaned up, a program that a signal ended ends by
// that signal itself (EndBySignal), so its parent sees it killed by the signal.

#include <csignal>
#include <initializer_list>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace cirrel {

class SignalPipe {
 public:
  explicit SignalPipe(std::initializer_list<int> signals = {SIGTERM, SIGINT});
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe();

  // Readable once one of the signals has come.
  int Fd() const { return read_fd_.get(); }
  // The signal that has come since the last call, or 0; empties the pipe.
  int Take();
  // Every signal that has come since the last call, in order; empties the pipe.
  std::vector<int> TakeAll();
  // The last signal taken, or 0 when none came.
  int Received() const { return received_; }

 private:
  struct Saved {
    int signal;
    struct sigaction action;
  };
  UniqueFd read_fd_;
  UniqueFd write_fd_;
  std::vector<Saved> saved_;
  int received_ = 0;
};

// Ends the process by the signal with its default action (for SIGTERM, SIGINT, SIGHUP, SIGQUIT
// and SIGPIPE: death by the signal). Only for after the clean-up: nothing else runs.
[[noreturn]] void EndBySignal(int signal);

}  // namespace cirrel
