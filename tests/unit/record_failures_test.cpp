// `--record` when things go wrong: a full disk, a target that is no regular file, a signal to
// end, and control-panel intervals of any size. Whatever happens, no partial file is left.

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "startup/headless.h"
#include "test_support.h"

namespace cirrel::test {
namespace {

HeadlessOptions Recording(const std::string& path, std::int64_t ticks, int width = 320,
                          int height = 240) {
  HeadlessOptions o;
  o.record_path = path;
  o.ticks = ticks;
  o.width = width;
  o.height = height;
  o.seed = 11;
  return o;
}

struct Outcome {
  int code = -1;
  std::string err;
};

Outcome RunRecording(const HeadlessOptions& o, const std::string& settings_dir) {
  std::ostringstream out, err;
  Outcome result;
  result.code = RunHeadless(o, settings_dir, out, err, false);
  result.err = err.str();
  return result;
}

// A disk that fills: a 64 KiB file system of its own, mounted in a mount namespace of a child
// process so nothing outside the test sees it, far less than the recording needs. Where the
// system allows no mount namespace, the child's file size limit plays the full disk. The report:
// the reason the write is expected to fail with, the exit code, stderr, and what was left.
std::string RecordOnAFullDisk(const std::string& dir) {
  const auto report = RunInChild([&dir] {
    std::string text = "No space left on device\n";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
      const rlimit limit{65536, 65536};
      ::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kChildCannotStart);
      text = "File too large\n";
    }
    TempDir settings;
    const Outcome o = RunRecording(Recording(dir + "/rain.gif", 400, 640, 480), settings.Path());
    text += std::to_string(o.code) + "\n" + o.err;
    for (const auto& name : std::filesystem::directory_iterator(dir)) {
      text += "left: " + name.path().filename().string() + "\n";
    }
    return text;
  });
  return report.value_or("the child could neither mount a small disk nor limit its file size");
}

TEST(RecordFailures, AFullDiskEndsWithOneLineExitOneAndNoFile) {
  TempDir dir;
  const std::string report = RecordOnAFullDisk(dir.Path());
  const std::string reason = report.substr(0, report.find('\n'));
  EXPECT_EQ(report, reason + "\n1\ncirrel: recording to '" + dir.Path() +
                        "/rain.gif' failed: cannot write a GIF frame: " + reason + "\n");
}

// What a path is, for comparing before and after: its type from lstat and, for a link, where
// it leads.
std::string Kind(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "absent";
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISCHR(info.st_mode)) return "char device";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISREG(info.st_mode)) return "file of " + std::to_string(info.st_size) + " bytes";
  return "other";
}

TEST(RecordFailures, ATargetThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string at = dir.Path() + "/";
  ASSERT_EQ(::mkfifo((at + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((at + "folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("fifo", (at + "link-to-fifo").c_str()), 0);
  struct Case {
    std::string name;
    std::string message;
  };
  std::vector<Case> cases = {
      {"fifo", "is a FIFO"},
      {"folder", "is a folder"},
      {"link-to-fifo", "is a FIFO"},
  };
  // The same device node as /dev/full, where the system lets the test make one.
  if (::mknod((at + "full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
    ASSERT_EQ(::symlink((at + "full").c_str(), (at + "link-to-full").c_str()), 0);
    cases.push_back({"full", "is a device"});
    cases.push_back({"link-to-full", "is a device"});
  }
  for (const Case& c : cases) {
    const std::string before = Kind(at + c.name);
    const Outcome o = RunRecording(Recording(at + c.name, 3), dir.Path());
    EXPECT_EQ(o.code, 2) << c.name;
    EXPECT_EQ(o.err, "cirrel: '" + at + c.name + "' " + c.message +
                         ": only a new file or a regular file is written\n");
    EXPECT_EQ(Kind(at + c.name), before) << c.name;
  }
  for (const auto& name : dir.Entries()) {
    EXPECT_EQ(name.find(".part-"), std::string::npos) << name << " left behind";
  }
}

TEST(RecordFailures, ALinkToARegularFileIsFollowedAndStaysALink) {
  TempDir dir;
  dir.Write("old.gif", "not yet a GIF");
  ASSERT_EQ(::symlink("old.gif", (dir.Path() + "/rain.gif").c_str()), 0);
  const Outcome o = RunRecording(Recording(dir.Path() + "/rain.gif", 3), dir.Path());
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Kind(dir.Path() + "/rain.gif"), "link to old.gif");
  EXPECT_EQ(dir.Read("old.gif").substr(0, 6), "GIF89a");
  EXPECT_EQ(dir.Entries().size(), 2u);
}

// In a sticky folder open to everyone (as /tmp), a link is followed only when it is the user's
// own or the folder owner's: another user's link there is refused and left, with its target, as
// it was. Elsewhere anyone's link is followed, as the system itself would.
TEST(RecordFailures, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  constexpr uid_t kOther = 65534;  // nobody
  TempDir victims;
  victims.Write("victim", "keep me");
  const std::string victim = victims.Path() + "/victim";
  struct Case {
    mode_t folder_mode;
    bool others_link;
    bool followed;
  };
  const Case cases[] = {
      {01777, true, false},  // planted by another user in a shared folder
      {01777, false, true},  // the user's own link there
      {0777, true, true},    // not sticky: the system follows it too
      {01755, true, true},   // sticky but closed to others
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), c.folder_mode), 0);
    const std::string link = dir.Path() + "/rain.gif";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    if (c.others_link && ::lchown(link.c_str(), kOther, kOther) != 0) {
      GTEST_SKIP() << "giving a link to another user needs root";
    }
    const Outcome o = RunRecording(Recording(link, 2), dir.Path());
    SCOPED_TRACE(testing::Message() << std::oct << c.folder_mode << " others " << c.others_link);
    EXPECT_EQ(Kind(link), "link to " + victim);
    if (c.followed) {
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(victims.Read("victim").substr(0, 6), "GIF89a");
      victims.Write("victim", "keep me");
    } else {
      EXPECT_EQ(o.code, 2);
      EXPECT_EQ(o.err, "cirrel: '" + link +
                           "' is a link of another user's (uid 65534) in the "
                           "shared folder '" +
                           dir.Path() + "': it is not followed\n");
      EXPECT_EQ(victims.Read("victim"), "keep me");
      EXPECT_EQ(dir.Entries().size(), 1u);
    }
  }
}

// A recording stopped by Ctrl-C or SIGTERM removes its partial file and dies by the signal.
TEST(RecordFailures, ASignalRemovesThePartialFileAndEndsByTheSignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
      const Outcome o = RunRecording(Recording(dir.Path() + "/rain.gif", 1000000), dir.Path());
      ::_exit(o.code == 0 ? 10 : 11);
    }
    const std::string part = "rain.gif.part-" + std::to_string(child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!dir.Exists(part) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(dir.Exists(part)) << "the recording did not start";
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "signal " << signal << ": status " << status;
    EXPECT_TRUE(dir.Entries().empty()) << dir.Entries().front() << " left behind";
  }
}

// The control panel's "Speed" is the timer interval in milliseconds, stored as any 32-bit value;
// the frame delay is that interval in hundredths, within what a GIF frame can hold.
TEST(RecordFailures, AnyControlPanelIntervalGivesADelayInRange) {
  const std::vector<std::pair<std::string, int>> cases = {{"40", 4},
                                                          {"0", 2},
                                                          {"14", 2},
                                                          {"655350", 65535},
                                                          {"2147483643", 65535},
                                                          {"2147483647", 65535},
                                                          {"-1", 65535},
                                                          {"-2147483648", 65535}};
  for (const auto& [speed, delay] : cases) {
    TempDir dir;
    dir.Write("CONTROL.INI", "[Screen Saver.Cirrel]\nSpeed=" + speed + "\n");
    const Outcome o = RunRecording(Recording(dir.Path() + "/rain.gif", 2, 16, 16), dir.Path());
    ASSERT_EQ(o.code, 0) << speed << ": " << o.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName((dir.Path() + "/rain.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, 1, &control);
    EXPECT_EQ(control.DelayTime, delay) << "Speed=" << speed;
    DGifCloseFile(gif, &error);
  }
}

}  // namespace
}  // namespace cirrel::test
