// The idle watcher's loop in a process of its own: it starts the saver program on the source's
// idle news, reaps it, starts it again after the next idle time, holds off while asked, and ends
// with its saver on SIGTERM.

#include "platform/posix/idle_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/signal_pipe.h"
#include "platform/posix/unique_fd.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

using namespace std::chrono_literals;

// News written into a pipe, one byte each: i idle, a active, h asked not to idle, u no longer,
// x the source is gone.
class PipeSource : public IdleSource {
 public:
  explicit PipeSource(int fd) : fd_(fd) {}
  std::string Name() const override { return "a pipe"; }
  int Fd() const override { return fd_; }
  std::optional<std::chrono::milliseconds> LookAgainIn() const override { return std::nullopt; }
  void Read(std::vector<IdleNews>& news) override {
    char byte = 0;
    if (::read(fd_, &byte, 1) != 1) throw std::runtime_error("the pipe closed");
    if (byte == 'i') news.push_back(IdleNews::kIdle);
    if (byte == 'a') news.push_back(IdleNews::kActive);
    if (byte == 'h') inhibited_ = true;
    if (byte == 'u') inhibited_ = false;
    if (byte == 'x') throw std::runtime_error("the source went away");
  }
  bool Inhibited() override { return inhibited_; }

 private:
  int fd_;
  bool inhibited_ = false;
};

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z') children.push_back(std::stoi(name));
  }
  return children;
}

bool PollFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The watcher in a child process, its saver a long sleep, and the pipe that feeds its news.
class Watcher {
 public:
  Watcher() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
    UniqueFd read_end(fds[0]);
    write_.Reset(fds[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      write_.Reset();
      PipeSource source(read_end.get());
      IdleRunOptions options;
      options.program = "/bin/sleep";
      options.saver_argv = {"sleep", "600"};
      options.look_again = 50ms;
      std::ofstream err(log_.Path() + "/err");
      ::_exit(RunIdleWatch(source, options, err));
    }
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  ~Watcher() {
    if (pid_ > 0 && !code_) {
      ::kill(pid_, SIGKILL);
      for (const pid_t child : ChildrenOf(pid_))
        ::kill(child, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void Tell(const std::string& bytes) {
    ASSERT_EQ(::write(write_.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  std::vector<pid_t> Savers() const { return ChildrenOf(pid_); }
  // Polls until exactly one saver runs and returns it (0 when none came).
  pid_t WaitForSaver() {
    pid_t saver = 0;
    PollFor([&] {
      const auto savers = Savers();
      saver = savers.size() == 1 ? savers[0] : 0;
      return saver != 0;
    });
    return saver;
  }
  std::optional<int> WaitForExit() {
    int status = 0;
    if (!PollFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code_;
  }
  pid_t Pid() const { return pid_; }
  // What it has said so far.
  std::string Said() const { return log_.Exists("err") ? log_.Read("err") : ""; }

 private:
  TempDir log_;
  UniqueFd write_;
  pid_t pid_ = -1;
  std::optional<int> code_;
};

bool Gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

// The watcher learns of the saver's end and of SIGTERM through one pipe: a SIGTERM that comes
// just before a SIGCHLD is not lost behind it.
TEST(SignalPipe, TakeAllKeepsEverySignalThatCameInOrder) {
  SignalPipe pipe({SIGUSR1, SIGUSR2});
  ::raise(SIGUSR1);
  ::raise(SIGUSR2);
  ::raise(SIGUSR1);
  EXPECT_EQ(pipe.TakeAll(), (std::vector<int>{SIGUSR1, SIGUSR2, SIGUSR1}));
  EXPECT_EQ(pipe.Received(), SIGUSR1);
  EXPECT_TRUE(pipe.TakeAll().empty());
  ::raise(SIGUSR2);
  ::raise(SIGUSR1);
  EXPECT_EQ(pipe.Take(), SIGUSR1) << "Take tells the last";
  EXPECT_EQ(pipe.Take(), 0);
}

TEST(IdleRunner, StartsTheSaverOnIdleAgainAfterTheNextIdleTimeAndEndsItOnSigterm) {
  Watcher watcher;
  EXPECT_TRUE(watcher.Savers().empty());
  watcher.Tell("i");
  const pid_t first = watcher.WaitForSaver();
  ASSERT_NE(first, 0) << "no saver after the idle news";
  // The saver ends (as input ends it); the watcher reaps it and waits for the next idle time.
  ::kill(first, SIGTERM);
  ASSERT_TRUE(PollFor([&] { return watcher.Savers().empty(); }));
  watcher.Tell("a");
  watcher.Tell("i");
  const pid_t second = watcher.WaitForSaver();
  ASSERT_NE(second, 0) << "no saver after the second idle time";
  EXPECT_NE(second, first);
  ::kill(watcher.Pid(), SIGTERM);
  EXPECT_EQ(watcher.WaitForExit(), 0);
  EXPECT_TRUE(PollFor([&] { return Gone(second); })) << "the saver outlived the watcher";
}

TEST(IdleRunner, HoldsOffWhileAskedNotToIdleAndStartsWhenTheRequestGoes) {
  Watcher watcher;
  // Asked first, then idle: the watcher says it holds off, and looks again and again (every
  // 50 ms here) without starting one.
  watcher.Tell("hi");
  ASSERT_TRUE(PollFor([&] {
    return watcher.Said().find("the session is asked not to idle") != std::string::npos;
  })) << watcher.Said();
  EXPECT_TRUE(watcher.Savers().empty());
  watcher.Tell("u");
  EXPECT_NE(watcher.WaitForSaver(), 0) << "no saver once the request went";
  ::kill(watcher.Pid(), SIGINT);
  EXPECT_EQ(watcher.WaitForExit(), 0);
}

TEST(IdleRunner, ASourceThatGoesEndsTheWatcherWithExitOne) {
  Watcher watcher;
  watcher.Tell("x");
  EXPECT_EQ(watcher.WaitForExit(), 1);
}

}  // namespace cirrel::test
