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
#include <string>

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
      {"", "cirrel-"}};
  for (const auto& [display, name] : names) {
    EXPECT_EQ(InstanceLock::NameForDisplay(display), name) << display;
  }
  EXPECT_EQ(InstanceLock::NameForDisplay("wayland:/run/user/5/wayland-1"),
            "cirrel-wayland-_run_user_5_wayland-1");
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
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((home.Path() + "/private").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("private", link.c_str()), 0);
  const std::string display = "fallback-" + std::to_string(::getpid()) + ":3";
  const std::string socket = "@cirrel-" + display + "-" + std::to_string(::getuid());
  for (const std::string& settings : {open, link, home.Path() + "/missing/cirrel"}) {
    for (const std::string& runtime : {std::string(), open}) {
      ScopedEnv env{{"XDG_RUNTIME_DIR", runtime}, {"CIRREL_CONFIG_DIR", settings}};
      SCOPED_TRACE(settings + " with runtime '" + runtime + "'");
      {
        InstanceLock first = InstanceLock::ForThisUser(display);
        EXPECT_FALSE(first.HeldElsewhere());
        EXPECT_EQ(first.Where(), socket);
        const std::string why = runtime.empty()
                                    ? "XDG_RUNTIME_DIR is not set"
                                    : "XDG_RUNTIME_DIR '" + runtime + "' is not private";
        EXPECT_EQ(first.Note(), "no private folder for the one-copy marker (" + why +
                                    ", nor is the settings folder '" + settings +
                                    "'): it is the socket " + socket);
        EXPECT_TRUE(InstanceLock::ForThisUser(display).HeldElsewhere());
      }
      EXPECT_FALSE(InstanceLock::ForThisUser(display).HeldElsewhere()) << "freed with its holder";
    }
  }
}

// Another user who binds the socket's name first does not stop the saver: the holder's user is
// asked, and the copy runs, saying that it has no marker.
TEST(InstanceLock, AnAbstractMarkerHeldByAnotherUserDoesNotCount) {
  if (::getuid() != 0) GTEST_SKIP() << "binding as another user needs root";
  constexpr uid_t kOther = 65534;
  const std::string display = "squat-" + std::to_string(::getpid()) + ":4";
  const std::string name = InstanceLock::NameForDisplay(display);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(kChildCannotStart);
    // Root's name for the marker, bound as nobody.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string abstract = name + "-0";
    std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0)
      ::_exit(kChildCannotStart);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(kChildCannotStart);
    [[maybe_unused]] const auto got = ::read(done[0], &byte, 1);  // until the test is done
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not bind the name";
  {
    InstanceLock lock = InstanceLock::AcquireAbstract(name);
    EXPECT_FALSE(lock.HeldElsewhere());
    EXPECT_EQ(lock.Where(), "");
    EXPECT_EQ(lock.Note(),
              "the one-copy marker @" + name +
                  "-0 is held by another user (uid 65534): this copy runs without one");
  }
  ::close(done[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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

}  // namespace cirrel::test
