#include "platform/posix/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace cirrel::test {

namespace {

// A marker name no other test or copy uses.
std::string UniqueName(const std::string& what) {
  return "cirrel-test-" + what + "-" + std::to_string(::getpid());
}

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

TEST(InstanceLock, WithoutAPrivateRuntimeFolderItIsAnAbstractSocket) {
  TempDir shared;
  ASSERT_EQ(::chmod(shared.Path().c_str(), 0777), 0);
  const std::string name = UniqueName("socket");
  const std::string socket = "@" + name + "-" + std::to_string(::getuid());
  for (const std::string& folder :
       {std::string(), shared.Path(), std::string("relative"), shared.Path() + "/missing"}) {
    InstanceLock first = InstanceLock::Acquire(folder, name);
    EXPECT_FALSE(first.HeldElsewhere()) << folder;
    EXPECT_EQ(first.Where(), socket) << folder;
    EXPECT_TRUE(InstanceLock::Acquire(folder, name).HeldElsewhere()) << folder;
  }
  EXPECT_FALSE(shared.Exists(name + ".lock"));
}

}  // namespace cirrel::test

namespace cirrel::test {

// With no private runtime folder, the marker is a lock file in the settings folder, which a new
// folder makes private: no other user can take the name first.
TEST(InstanceLock, WithoutARuntimeFolderTheSettingsFolderHoldsIt) {
  TempDir home;
  const std::string settings = home.Path() + "/cirrel";
  const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime_value = saved_runtime ? saved_runtime : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("CIRREL_CONFIG_DIR", settings.c_str(), 1);
  {
    InstanceLock first = InstanceLock::ForThisUser();
    EXPECT_FALSE(first.HeldElsewhere());
    EXPECT_EQ(first.Where(), settings + "/cirrel.lock");
    EXPECT_TRUE(InstanceLock::ForThisUser().HeldElsewhere());
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the new settings folder is private";
  }
  EXPECT_FALSE(InstanceLock::ForThisUser().HeldElsewhere()) << "released with its holder";
  ::unsetenv("CIRREL_CONFIG_DIR");
  if (saved_runtime) ::setenv("XDG_RUNTIME_DIR", runtime_value.c_str(), 1);
}

}  // namespace cirrel::test
