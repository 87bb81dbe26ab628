#include "platform/posix/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace cirrel::test {

namespace {

// A marker name no other test or copy uses.
std::string UniqueName(const std::string& what) {
  return "cirrel-test-" + what + "-" + std::to_string(::getpid());
}

// Sets environment variables for the life of the object and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Runs the function in a child process that a marker which makes it wait for good cannot hang:
// the child ends by SIGALRM after half a minute, and the report says so.
std::string RunBounded(const std::function<std::string()>& run) {
  const auto report = RunInChild([&run] {
    ::alarm(30);
    return run();
  });
  return report.value_or("the child could not start");
}

// A local socket file at `path`, as a compositor makes one, for as long as the object lives.
class SocketFile {
 public:
  explicit SocketFile(const std::string& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot bind " + path);
    }
  }

 private:
  UniqueFd fd_;
};

}  // namespace

TEST(InstanceLock, ASecondHolderFindsTheFirstUntilItIsGone) {
  TempDir runtime;  // made 0700 by mkdtemp
  const std::string name = UniqueName("file");
  {
    InstanceLock first = InstanceLock::Acquire(runtime.Path(), name);
    EXPECT_FALSE(first.HeldElsewhere());
    EXPECT_EQ(first.Where(), runtime.Path() + "/" + name + ".lock");
    InstanceLock second = InstanceLock::Acquire(runtime.Path(), name);
    EXPECT_TRUE(second.HeldElsewhere());
    InstanceLock moved = std::move(first);
    EXPECT_TRUE(InstanceLock::Acquire(runtime.Path(), name).HeldElsewhere());
  }
  EXPECT_FALSE(InstanceLock::Acquire(runtime.Path(), name).HeldElsewhere());
}

TEST(InstanceLock, OneMarkerPerDisplay) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {":0", "cirrel-:0"},
      {":0.1", "cirrel-:0"},
      {"unix:0.0", "cirrel-:0"},
      {":1", "cirrel-:1"},
      {"host:10.0", "cirrel-host:10"},
      {"/tmp/launch/org.x:0", "cirrel-_tmp_launch_org.x:0"},
      {":05", "cirrel-:5"},
      {":000.1", "cirrel-:0"},
      {"unix/:5", "cirrel-:5"},
      {"unix/unix:05.0", "cirrel-:5"},
      {"host:010.0", "cirrel-host:10"},
      {"tcp/host:5", "cirrel-tcp_host:5"},
      {":x1", "cirrel-:x1"},
      {"", "cirrel-"}};
  for (const auto& [display, name] : names) {
    EXPECT_EQ(InstanceLock::NameForDisplay(display), name) << display;
  }
  // A compositor's socket that is not there is named by its path, tidied.
  for (const char* path : {"/run/user/5/wayland-1", "/run/user/5//wayland-1",
                           "/run/user/5/./wayland-1", "//run/user/5/wayland-1/"}) {
    EXPECT_EQ(InstanceLock::NameForDisplay(std::string("wayland:") + path),
              "cirrel-wayland-_run_user_5_wayland-1")
        << path;
  }
  TempDir runtime;
  ScopedEnv env{{"XDG_RUNTIME_DIR", runtime.Path()}};
  InstanceLock first = InstanceLock::ForThisUser(":7");
  EXPECT_EQ(first.Where(), runtime.Path() + "/cirrel-:7.lock");
  EXPECT_EQ(first.Note(), "");
  EXPECT_TRUE(InstanceLock::ForThisUser(":7").HeldElsewhere());
  EXPECT_FALSE(InstanceLock::ForThisUser(":8.0").HeldElsewhere())
      << "another display, another marker";
  // Two compositors in one runtime folder: a saver on each.
  const std::string wayland = "wayland:" + runtime.Path() + "/wayland-";
  InstanceLock on_first = InstanceLock::ForThisUser(wayland + "1");
  EXPECT_FALSE(on_first.HeldElsewhere());
  EXPECT_FALSE(InstanceLock::ForThisUser(wayland + "2").HeldElsewhere());
  EXPECT_TRUE(InstanceLock::ForThisUser(wayland + "1").HeldElsewhere());
}

// Without a private runtime folder and with a settings folder that is open to others, a link, or
// has no parent, the marker is an abstract socket; the user is told once, and a second copy still
// finds the first.
TEST(InstanceLock, WithoutAPrivateFolderAnAbstractSocketStandsInAndSaysSo) {
  TempDir home;
  const std::string open = home.Path() + "/open";
  const std::string link = home.Path() + "/link";
  const std::string session = home.Path() + "/no-session";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((home.Path() + "/private").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("private", link.c_str()), 0);
  const std::string display = "fallback-" + std::to_string(::getpid()) + ":3";
  const std::string socket = "@cirrel-" + display + "-" + std::to_string(::getuid());
  for (const std::string& settings : {open, link, home.Path() + "/missing/cirrel"}) {
    // The runtime folder from the environment, or the session's where it is unset.
    for (const auto& [runtime, from_environment] : {std::pair{open, true}, {session, false}}) {
      const MarkerFolders folders{runtime, from_environment, settings};
      SCOPED_TRACE(settings + " with runtime '" + runtime + "'");
      {
        InstanceLock first = InstanceLock::ForThisUser(display, folders);
        EXPECT_FALSE(first.HeldElsewhere());
        EXPECT_EQ(first.Where(), socket);
        const std::string why =
            from_environment ? "XDG_RUNTIME_DIR '" + runtime + "' is not private"
                             : "XDG_RUNTIME_DIR is not set and '" + runtime + "' is not private";
        EXPECT_EQ(first.Note(), "no private folder for the one-copy marker (" + why +
                                    ", nor is the settings folder '" + settings +
                                    "'): it is the socket " + socket);
        EXPECT_TRUE(InstanceLock::ForThisUser(display, folders).HeldElsewhere());
      }
      EXPECT_FALSE(InstanceLock::ForThisUser(display, folders).HeldElsewhere())
          << "freed with its holder";
    }
  }
}

// The holder of an abstract marker answers every copy that asks: the queue of connections never
// fills, so twenty second copies in a row each learn at once that it runs.
TEST(InstanceLock, AnAbstractMarkerAnswersEveryCopyThatAsks) {
  const std::string name = UniqueName("answers");
  const InstanceLock first = InstanceLock::AcquireAbstract(name);
  ASSERT_EQ(first.Where(), "@" + name + "-" + std::to_string(::getuid()));
  const std::string report = RunBounded([&name] {
    for (int copy = 0; copy < 20; ++copy) {
      const InstanceLock second = InstanceLock::AcquireAbstract(name);
      if (!second.HeldElsewhere() || !second.Note().empty()) {
        return "copy " + std::to_string(copy) + " did not find the first: " + second.Note();
      }
    }
    return std::string();
  });
  EXPECT_EQ(report, "");
}

// Another user who binds the socket's name first does not stop the saver: the holder's user is
// asked, and the copy runs, saying that it has no marker. A holder that never answers, its queue
// full, keeps the copy no more than about a second.
TEST(InstanceLock, AnAbstractMarkerHeldByAnotherUserDoesNotCount) {
  if (::getuid() != 0) GTEST_SKIP() << "binding as another user needs root";
  struct Case {
    bool fill_queue;
    std::string why;
  };
  const std::vector<Case> cases = {{false, "is held by another user (uid 65534)"},
                                   {true, "is taken and its holder does not answer"}};
  for (const Case& c : cases) {
    const std::string display = "squat-" + std::to_string(::getpid()) + ":4";
    const std::string name = InstanceLock::NameForDisplay(display);
    const OtherUsersSocket squatter(name + "-0", c.fill_queue);  // root's name, bound by nobody
    ASSERT_TRUE(squatter.Ready()) << "the other user could not bind the name";
    const std::string report = RunBounded([&name] {
      const InstanceLock lock = InstanceLock::AcquireAbstract(name);
      return std::string(lock.HeldElsewhere() ? "held elsewhere " : "") + "'" + lock.Where() +
             "' " + lock.Note();
    });
    EXPECT_EQ(report,
              "'' the one-copy marker @" + name + "-0 " + c.why + ": this copy runs without one");
  }
}

// A folder that other users may write in holds no marker: another user could make the lock file
// first and hold it. No marker at all is taken then, rather than one another user can take.
TEST(InstanceLock, AFolderOpenToOthersHoldsNoMarker) {
  const std::string name = UniqueName("shared");
  for (const mode_t mode : {0777, 01777, 0720, 0702}) {
    TempDir shared;
    ASSERT_EQ(::chmod(shared.Path().c_str(), mode), 0);
    // What another user would plant: the lock file, held.
    const int planted =
        ::open((shared.Path() + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(planted, 0);
    ASSERT_EQ(::flock(planted, LOCK_EX), 0);
    const InstanceLock lock = InstanceLock::Acquire(shared.Path(), name);
    EXPECT_FALSE(lock.HeldElsewhere()) << std::oct << mode;
    EXPECT_EQ(lock.Where(), "") << std::oct << mode;
    ::close(planted);
  }
  for (const std::string& folder : {std::string(), std::string("relative")}) {
    EXPECT_FALSE(InstanceLock::Acquire(folder, name).HeldElsewhere()) << folder;
  }
}

// Another user's planted markers do not stop the saver: neither a held lock file in a shared
// runtime folder nor the abstract socket an older marker used. The marker goes to the settings
// folder, which a new folder makes private.
TEST(InstanceLock, MarkersPlantedByAnotherUserDoNotStopIt) {
  TempDir shared, home;
  ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
  const std::string settings = home.Path() + "/cirrel";
  ScopedEnv env{{"XDG_RUNTIME_DIR", shared.Path()}, {"CIRREL_CONFIG_DIR", settings}};
  GiveToUnprivileged(shared.Path());
  const int planted = ::open((shared.Path() + "/cirrel-:5.lock").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(planted, 0);
  ASSERT_EQ(::flock(planted, LOCK_EX), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string abstract = "cirrel-" + std::to_string(::getuid());
  std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size())),
            0);
  {
    InstanceLock first = InstanceLock::ForThisUser(":5");
    EXPECT_FALSE(first.HeldElsewhere());
    EXPECT_EQ(first.Where(), settings + "/cirrel-:5.lock");
    EXPECT_TRUE(InstanceLock::ForThisUser(":5").HeldElsewhere()) << "a second copy still finds it";
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the new settings folder is private";
  }
  EXPECT_FALSE(InstanceLock::ForThisUser(":5").HeldElsewhere()) << "released with its holder";
  ::close(socket);
  ::close(planted);
}

// A copy started without XDG_RUNTIME_DIR looks where a login session puts it, /run/user/UID, and
// finds there the marker of a copy started with it.
TEST(InstanceLock, WithoutXdgRuntimeDirTheSessionsRuntimeFolderServes) {
  TempDir settings;
  const auto report = RunWithSessionRuntime([&settings] {
    const std::string runtime = "/run/user/" + std::to_string(::getuid());
    ScopedEnv env{{"XDG_RUNTIME_DIR", runtime}, {"CIRREL_CONFIG_DIR", settings.Path()}};
    const InstanceLock first = InstanceLock::ForThisUser(":6");
    if (first.Where() != runtime + "/cirrel-:6.lock") return "the first took " + first.Where();
    ::unsetenv("XDG_RUNTIME_DIR");
    const InstanceLock second = InstanceLock::ForThisUser(":6");
    if (!second.HeldElsewhere()) return "without XDG_RUNTIME_DIR it took " + second.Where();
    return std::string();
  });
  if (!report) GTEST_SKIP() << "no mount namespace of its own for /run/user";
  EXPECT_EQ(*report, "");
}

// However a display is spelled, a second copy finds the first; another display is another
// marker. A compositor's socket is known by the file itself, whatever path leads to it.
TEST(InstanceLock, EverySpellingOfADisplayFindsTheSameMarker) {
  TempDir runtime, sockets;
  const std::string dir = sockets.Path();
  const SocketFile wayland(dir + "/wayland-7"), other_wayland(dir + "/wayland-8");
  ASSERT_EQ(::symlink(dir.c_str(), (runtime.Path() + "/sockets").c_str()), 0);
  const MarkerFolders folders{runtime.Path(), true, runtime.Path()};
  struct Case {
    std::string first;
    std::vector<std::string> same;
    std::vector<std::string> others;
  };
  const std::vector<Case> cases = {
      {":5",
       {":05", ":5.0", ":005.1", "unix:5", "unix:05", "unix/:5", "unix/unix:5.2"},
       {":6", ":50", "host:5", "tcp/localhost:5"}},
      {"wayland:" + dir + "/wayland-7",
       {"wayland:" + dir + "//wayland-7", "wayland:" + dir + "/./wayland-7",
        "wayland:" + dir + "/../" + std::filesystem::path(dir).filename().string() + "/wayland-7",
        "wayland:" + runtime.Path() + "/sockets/wayland-7"},
       {"wayland:" + dir + "/wayland-8", "wayland:" + dir + "/wayland-9"}},
  };
  for (const Case& c : cases) {
    const InstanceLock first = InstanceLock::ForThisUser(c.first, folders);
    ASSERT_FALSE(first.HeldElsewhere()) << c.first;
    for (const std::string& display : c.same) {
      EXPECT_TRUE(InstanceLock::ForThisUser(display, folders).HeldElsewhere())
          << display << " beside " << c.first;
    }
    for (const std::string& display : c.others) {
      EXPECT_FALSE(InstanceLock::ForThisUser(display, folders).HeldElsewhere())
          << display << " beside " << c.first;
    }
  }
}

}  // namespace cirrel::test
