#pragma once

// The resident idle watcher's loop: waits for the idle source's news, for the saver it started to
// end and for SIGTERM or SIGINT, and starts the saver (this same program, with its own argument
// list, without a shell) when the watcher's rule says so.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/idle_source.h"

namespace cirrel {

struct IdleRunOptions {
  std::string program = "/proc/self/exe";  // what runs as the saver
  std::vector<std::string> saver_argv;     // its argument list, its name first
  // Whether a saver already runs on the display (the running-copy marker is held).
  std::function<bool()> saver_runs_elsewhere = [] { return false; };
  // While it holds off during an idle time, how often it looks again.
  std::chrono::milliseconds look_again{5000};
  // How long a saver has to end after SIGTERM before SIGKILL ends it.
  std::chrono::milliseconds end_grace{5000};
};

// Runs until SIGTERM or SIGINT, which end a saver it started first (exit code 0), or until the
// source fails (exit code 1, with one line on `err`). Each start, and each reason to hold off, is
// one line on `err`.
int RunIdleWatch(IdleSource& source, const IdleRunOptions& options, std::ostream& err);

}  // namespace cirrel
