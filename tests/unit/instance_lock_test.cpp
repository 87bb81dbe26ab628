#include "platform/posix/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
  TempDir runtime;
  ScopedEnv env{{"XDG_RUNTIME_DIR", runtime.Path()}, {"DISPLAY", ":7"}};
  InstanceLock first = InstanceLock::ForThisUser();
  EXPECT_EQ(first.Where(), runtime.Path() + "/cirrel-:7.lock");
  EXPECT_TRUE(InstanceLock::ForThisUser().HeldElsewhere());
  ::setenv("DISPLAY", ":8.0", 1);
  EXPECT_FALSE(InstanceLock::ForThisUser().HeldElsewhere()) << "another display, another marker";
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
  ScopedEnv env{
      {"XDG_RUNTIME_DIR", shared.Path()}, {"CIRREL_CONFIG_DIR", settings}, {"DISPLAY", ":5"}};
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
    InstanceLock first = InstanceLock::ForThisUser();
    EXPECT_FALSE(first.HeldElsewhere());
    EXPECT_EQ(first.Where(), settings + "/cirrel-:5.lock");
    EXPECT_TRUE(InstanceLock::ForThisUser().HeldElsewhere()) << "a second copy still finds it";
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the new settings folder is private";
  }
  EXPECT_FALSE(InstanceLock::ForThisUser().HeldElsewhere()) << "released with its holder";
  ::close(socket);
  ::close(planted);
}

}  // namespace cirrel::test
