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
