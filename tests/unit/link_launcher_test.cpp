// The link label's opener: started without a shell, with the address as its one argument.

#include "platform/posix/link_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "test_support.h"

namespace cirrel::test {
namespace {

// The opener script writes its argument count and then each argument, one per line, to a file
// named args beside itself, so the file shows exactly how many arguments arrived and what each
// held.
TEST(LinkLauncher, PassesTheAddressUntouchedAsOneArgument) {
  TempDir dir;
  const std::string opener = dir.Path() + "/opener";
  dir.Write("opener", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args\"\n");
  ASSERT_EQ(::chmod(opener.c_str(), 0700), 0);

  const std::string trap = dir.Path() + "/pwned";
  // The address mixes a space, query separators, command substitution, backticks and a pipe; had a
  // shell read it, the pwned and pwned2 files would exist.
  const std::string address =
      "https://example.org/a b?x=1&y=$(touch " + trap + ");`touch " + trap + "2`|cat/";
  SpawnLinkLauncher launcher(opener);
  launcher.Open(address);
  int status = 0;
  // waitpid(-1) reaps whichever child ends first, so this expects Open to have started exactly
  // one.
  ASSERT_GT(::waitpid(-1, &status, 0), 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(dir.Read("args"), "1\n" + address + "\n");
  EXPECT_FALSE(dir.Exists("pwned"));
  EXPECT_FALSE(dir.Exists("pwned2"));
}

TEST(LinkLauncher, AMissingOpenerIsIgnored) {
  SpawnLinkLauncher launcher("/nonexistent/cirrel-no-such-opener");
  // Open must not throw when no program exists at the opener's path.
  EXPECT_NO_THROW(launcher.Open("https://example.org/"));
}

}  // namespace
}  // namespace cirrel::test
