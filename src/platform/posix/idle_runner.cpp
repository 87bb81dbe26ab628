#include "platform/posix/idle_runner.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "platform/posix/signal_pipe.h"
#include "saver/idle_watch.h"

extern char** environ;

namespace cirrel {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The saver the watcher started: a child process, reaped when it ends and ended (SIGTERM, then
// SIGKILL after a grace time) when the watcher ends first.
class SaverChild {
 public:
  SaverChild(SignalPipe& signals, milliseconds grace) : signals_(signals), grace_(grace) {}
  SaverChild(const SaverChild&) = delete;
  SaverChild& operator=(const SaverChild&) = delete;
  ~SaverChild() { End(); }

  bool Start(const std::string& program, const std::vector<std::string>& argv) {
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& word : words)
      pointers.push_back(word.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
      return false;
    }
    pid_ = pid;
    return true;
  }

  bool Running() const { return pid_ > 0; }

  // True when the child has ended since the last look (and is now reaped).
  bool Ended() {
    if (pid_ <= 0) return false;
    const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
    if (done == 0) return false;
    pid_ = -1;
    return true;
  }

  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto limit = Clock::now() + grace_;
    while (!Ended()) {
      const auto left = std::chrono::duration_cast<milliseconds>(limit - Clock::now());
      if (left.count() <= 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
      }
      pollfd fd{signals_.Fd(), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<milliseconds::rep>(left.count(), 100)));
      signals_.TakeAll();
    }
  }

 private:
  SignalPipe& signals_;
  milliseconds grace_;
  pid_t pid_ = -1;
};

class Services : public IdleServices {
 public:
  Services(IdleSource& source, const IdleRunOptions& options, SaverChild& child)
      : source_(source), options_(options), child_(child) {}
  bool Inhibited() override { return source_.Inhibited(); }
  bool SaverRunsElsewhere() override { return options_.saver_runs_elsewhere(); }
  bool StartSaver() override { return child_.Start(options_.program, options_.saver_argv); }

 private:
  IdleSource& source_;
  const IdleRunOptions& options_;
  SaverChild& child_;
};

const char* HoldLine(IdleHold hold) {
  switch (hold) {
    case IdleHold::kInhibited:
      return "idle, but the session is asked not to idle: the saver waits";
    case IdleHold::kOtherSaver:
      return "idle, but a saver runs already: none started";
    case IdleHold::kCannotStart:
      return "idle, but the saver cannot be started";
    case IdleHold::kNone:
      break;
  }
  return "";
}

// The poll() timeout until the earlier of two deadlines; -1 for none.
int TimeoutUntil(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
  std::optional<Clock::time_point> first = a;
  if (b && (!first || *b < *first)) first = b;
  if (!first) return -1;
  const auto left = std::chrono::ceil<milliseconds>(*first - Clock::now()).count();
  return static_cast<int>(std::clamp<milliseconds::rep>(left, 0, 60000));
}

// Whether a deadline has come.
bool Due(std::optional<Clock::time_point> deadline) {
  return deadline && Clock::now() >= *deadline;
}

}  // namespace

int RunIdleWatch(IdleSource& source, const IdleRunOptions& options, std::ostream& err) {
  // A SIGCHLD ignored by whoever started the watcher would leave no saver to wait for.
  std::signal(SIGCHLD, SIG_DFL);
  SignalPipe signals({SIGTERM, SIGINT, SIGCHLD});
  SaverChild child(signals, options.end_grace);
  Services services(source, options, child);
  IdleWatch watch(services);
  std::optional<Clock::time_point> source_due;
  std::optional<Clock::time_point> look_due;
  const auto after = [](std::optional<milliseconds> wait) -> std::optional<Clock::time_point> {
    if (!wait) return std::nullopt;
    return Clock::now() + *wait;
  };
  source_due = after(source.LookAgainIn());
  std::vector<IdleNews> news;
  for (;;) {
    // A source may have taken news in while it was asked something (GNOME's bus reads messages
    // as it waits for an answer): it wants to look again sooner than planned.
    const auto sooner = after(source.LookAgainIn());
    if (sooner && (!source_due || *sooner < *source_due)) source_due = sooner;
    pollfd fds[2] = {{signals.Fd(), POLLIN, 0}, {source.Fd(), POLLIN, 0}};
    const int count = source.Fd() >= 0 ? 2 : 1;
    ::poll(fds, count, TimeoutUntil(source_due, look_due));
    for (const int signal : signals.TakeAll()) {
      if (signal == SIGTERM || signal == SIGINT) return 0;  // the child ends with `child`
    }
    const IdleHold before = watch.Hold();
    const bool was_running = watch.SaverRunning();
    if (child.Ended()) watch.OnSaverEnded();
    if ((count == 2 && fds[1].revents != 0) || Due(source_due)) {
      news.clear();
      try {
        source.Read(news);
      } catch (const std::runtime_error& e) {
        err << "cirrel: " << e.what() << '\n';
        return 1;
      }
      for (const IdleNews n : news)
        watch.OnNews(n);
      source_due = after(source.LookAgainIn());
    }
    if (Due(look_due)) watch.OnLookAgain();
    look_due = watch.HoldingOff()
                   ? (look_due && !Due(look_due) ? look_due : after(options.look_again))
                   : std::nullopt;
    if (watch.SaverRunning() && !was_running) err << "cirrel: idle: the saver starts\n";
    if (watch.Hold() != before && watch.Hold() != IdleHold::kNone) {
      err << "cirrel: " << HoldLine(watch.Hold()) << '\n';
    }
    err.flush();
  }
}

}  // namespace cirrel
