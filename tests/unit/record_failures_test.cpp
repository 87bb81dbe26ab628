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

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/text/shown_text.h"
#include "startup/headless.h"
#include "startup/linux_startup.h"
#include "test_support.h"

namespace cirrel::test {
namespace {

LaunchRequest Recording(const std::string& path, std::int64_t ticks, int width = 320,
                        int height = 240) {
  LaunchRequest o;
  o.action = LaunchAction::kRecord;
  o.record_path = path;
  o.ticks = ticks;
  o.size.width = width;
  o.size.height = height;
  o.seed = 11;
  return o;
}

struct Outcome {
  int code = -1;
  std::string err;
};

Outcome RunRecording(const LaunchRequest& o, const std::string& settings_dir) {
  std::ostringstream out, err;
  Outcome result;
  result.code = RunHeadless(InFolder(o, settings_dir), out, err, false);
  result.err = err.str();
  return result;
}

// Polls until the condition holds, for at most 20 seconds; whether it came to hold.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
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

// The same rule holds for a link anywhere on the path: another user's link in a shared folder
// is refused whether it stands for the file or for a folder on the way, and whether the path
// reaches it directly or through links of the user's own; the message names that link.
TEST(RecordFailures, AnotherUsersLinkAnywhereOnThePathIsNotFollowed) {
  constexpr uid_t kOther = 65534;  // nobody
  TempDir victims;
  victims.Write("notes.txt", "keep me");
  TempDir shared;
  ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
  TempDir own;
  const std::string at = shared.Path() + "/";
  ASSERT_EQ(::symlink(victims.Path().c_str(), (at + "out").c_str()), 0);
  ASSERT_EQ(::symlink((victims.Path() + "/notes.txt").c_str(), (at + "notes-link").c_str()), 0);
  ASSERT_EQ(::symlink((at + "out").c_str(), (own.Path() + "/mine").c_str()), 0);
  ASSERT_EQ(::symlink((at + "notes-link").c_str(), (own.Path() + "/mine.gif").c_str()), 0);
  ASSERT_EQ(::mkdir((at + "sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("../out", (at + "sub/back").c_str()), 0);  // the user's own, relative
  for (const char* link : {"out", "notes-link"}) {
    if (::lchown((at + link).c_str(), kOther, kOther) != 0) {
      GTEST_SKIP() << "giving a link to another user needs root";
    }
  }
  struct Case {
    std::string path;     // what is recorded to
    std::string refused;  // the link the message names
  };
  const Case cases[] = {
      {at + "out/notes.txt", at + "out"},
      {own.Path() + "/mine/notes.txt", at + "out"},
      {own.Path() + "/mine.gif", at + "notes-link"},
      {at + "sub/../out/notes.txt", at + "out"},
      {at + "sub/back/notes.txt", at + "out"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunRecording(Recording(c.path, 2), own.Path());
    EXPECT_EQ(o.code, 2) << c.path;
    EXPECT_EQ(o.err, "cirrel: " + ShownPath(c.refused) +
                         " is a link of another user's (uid 65534) in the shared folder " +
                         ShownPath(shared.Path()) + ": it is not followed\n");
    EXPECT_TRUE(victims.Read("notes.txt") == "keep me") << c.path << ": the file was replaced";
    EXPECT_EQ(victims.Entries().size(), 1u) << c.path;
    victims.Write("notes.txt", "keep me");
  }
}

// What the refusal leaves alone: links of the user's own and of a shared folder's owner, in any
// place on the path, relative or absolute, with ".." after a link meaning the folder above where
// the link leads, as the system reads it.
TEST(RecordFailures, TrustedLinksAnywhereOnThePathAreFollowed) {
  TempDir dir;
  const std::string at = dir.Path() + "/";
  ASSERT_EQ(::mkdir((at + "real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((at + "real/sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((at + "shared").c_str(), 01777), 0);
  ASSERT_EQ(::chmod((at + "shared").c_str(), 01777), 0);
  ASSERT_EQ(::symlink("real", (at + "home").c_str()), 0);
  ASSERT_EQ(::symlink((at + "real").c_str(), (at + "absolute").c_str()), 0);
  ASSERT_EQ(::symlink("home", (at + "chain").c_str()), 0);
  ASSERT_EQ(::symlink("real/sub", (at + "deep").c_str()), 0);
  ASSERT_EQ(::symlink("../real", (at + "shared/mine").c_str()), 0);
  ASSERT_EQ(::symlink("../real", (at + "shared/owners").c_str()), 0);
  // A folder's owner may link in it: the shared folder and a link in it are another user's.
  const bool other_owner = ::lchown((at + "shared").c_str(), 65534, 65534) == 0 &&
                           ::lchown((at + "shared/owners").c_str(), 65534, 65534) == 0;
  std::vector<std::string> paths = {
      "home/rain.gif",
      "absolute/rain.gif",
      "chain/rain.gif",
      "deep/../rain.gif",
      "home/sub/../rain.gif",
      "./home//./rain.gif",
      "deep/../../home/rain.gif",
      "shared/mine/rain.gif",
      "shared/owners/rain.gif",
  };
  if (!other_owner) paths.pop_back();
  for (const std::string& path : paths) {
    // Relative to the folder, as a user types it, and in full.
    for (const bool relative : {true, false}) {
      const auto report = RunInChild([&] {
        if (relative && ::chdir(dir.Path().c_str()) != 0) return std::string("no chdir");
        const Outcome o = RunRecording(Recording(relative ? path : at + path, 2), dir.Path());
        return std::to_string(o.code) + " " + o.err;
      });
      ASSERT_TRUE(report.has_value());
      const std::string shown = ShownPath(relative ? path : at + path);
      EXPECT_EQ(*report, "0 cirrel: recorded 2 ticks to " + shown + "\n");
      EXPECT_EQ(dir.Read("real/rain.gif").substr(0, 6), "GIF89a") << shown;
      ASSERT_EQ(::unlink((at + "real/rain.gif").c_str()), 0) << shown;
      EXPECT_EQ(Kind(at + "home"), "link to real");
    }
  }
}

// A started recording that is asked to end by a signal (Ctrl-C, SIGTERM, a closed terminal or
// dropped session, Ctrl-\, a reader gone from a pipe) removes its partial file and dies by the
// signal.
TEST(RecordFailures, ASignalRemovesThePartialFileAndEndsByTheSignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit no_core{0, 0};  // SIGQUIT's default action dumps core
      ::setrlimit(RLIMIT_CORE, &no_core);
      const Outcome o = RunRecording(Recording(dir.Path() + "/rain.gif", 1000000), dir.Path());
      ::_exit(o.code == 0 ? 10 : 11);
    }
    const std::string part = "rain.gif.part-" + std::to_string(child);
    ASSERT_TRUE(WaitFor([&] { return dir.Exists(part); })) << "the recording did not start";
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "signal " << signal << ": status " << status;
    EXPECT_TRUE(dir.Entries().empty()) << dir.Entries().front() << " left behind";
  }
}

// A signal that the recording was started with ignored (nohup's SIGHUP) stays ignored: the
// recording goes on, frame after frame, and still ends by a signal it was not told to ignore.
TEST(RecordFailures, ASignalIgnoredFromTheStartStaysIgnored) {
  TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    const Outcome o = RunRecording(Recording(dir.Path() + "/rain.gif", 1000000), dir.Path());
    ::_exit(o.code == 0 ? 10 : 11);
  }
  const std::string part = dir.Path() + "/rain.gif.part-" + std::to_string(child);
  const auto size = [&part] {
    struct stat info {};
    return ::stat(part.c_str(), &info) == 0 ? info.st_size : off_t{-1};
  };
  ASSERT_TRUE(WaitFor([&] { return size() >= 0; })) << "the recording did not start";
  ::kill(child, SIGHUP);
  // Many frames later, each tick having looked for a signal, it still records.
  const off_t at_signal = size();
  int status = 0;
  EXPECT_TRUE(WaitFor(
      [&] { return size() > at_signal + 65536 || ::waitpid(child, &status, WNOHANG) != 0; }));
  EXPECT_GT(size(), at_signal + 65536) << "status " << status;
  ::kill(child, SIGTERM);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_TRUE(dir.Entries().empty());
}

// A partial file that a killed recording left (its process gone, the user's own, a plain file)
// goes when the next recording to the same file starts, even one that bears the new recording's
// process number; every other file is left as it is.
TEST(RecordFailures, ThePartialFileOfAKilledRecordingGoesWithTheNextRecording) {
  TempDir dir;
  // A recording killed outright, and a process that has ended: their numbers name no process.
  const pid_t killed = ::fork();
  if (killed == 0) {
    RunRecording(Recording(dir.Path() + "/rain.gif", 1000000), dir.Path());
    ::_exit(10);
  }
  const std::string killed_part = "rain.gif.part-" + std::to_string(killed);
  ASSERT_TRUE(WaitFor([&] { return dir.Exists(killed_part); })) << "the recording did not start";
  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string gone = std::to_string(ended);
  const std::string live = std::to_string(::getppid());
  dir.Write("rain.gif.part-" + gone, "left by a crash");
  // Left by a crash of a process whose number this one has now.
  dir.Write("rain.gif.part-" + std::to_string(::getpid()), "left by a crash");
  std::vector<std::string> kept = {
      "rain.gif.part-" + live,        // a recording that still runs
      "rain.gif.part-" + gone + "x",  // not a process number
      "rain.gif.part-0" + gone,      "rain.gif.part--" + gone, "rain.gif.part-",
      "other.gif.part-" + gone,  // another file's
  };
  for (const std::string& name : kept)
    dir.Write(name, "someone else's");
  // Another user's file, and a link, are not the user's own files.
  const std::string others = "rain.gif.part-1" + gone;
  dir.Write(others, "another user's");
  if (::chown((dir.Path() + "/" + others).c_str(), 65534, 65534) == 0) kept.push_back(others);
  const std::string link = "rain.gif.part-2" + gone;
  ASSERT_EQ(::symlink(("other.gif.part-" + gone).c_str(), (dir.Path() + "/" + link).c_str()), 0);
  kept.push_back(link);

  const Outcome o = RunRecording(Recording(dir.Path() + "/rain.gif", 2), dir.Path());
  ASSERT_EQ(o.code, 0) << o.err;
  kept.push_back("rain.gif");
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries, kept);
  EXPECT_EQ(dir.Read("rain.gif.part-" + live), "someone else's");
}

// Running out of memory while a recording opens its file or records is one line and exit 1, as
// everywhere in the program, and leaves no partial file. The memory allowed is what the process
// holds and room for one and a half or two and a half screens: enough for the canvas, and for the
// GIF coder's copy of the last frame in the second case, not for the next screen-sized buffer.
TEST(RecordFailures, RunningOutOfMemoryIsOneLineExitOneAndLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  constexpr int kWidth = 4096, kHeight = 4096;
  constexpr std::size_t kScreen = std::size_t{kWidth} * kHeight;
  for (const std::size_t room : {kScreen + kScreen / 2, 2 * kScreen + kScreen / 2}) {
    TempDir dir;
    const auto report = RunInChild([&] {
      std::ifstream statm("/proc/self/statm");
      std::size_t pages = 0;
      if (!(statm >> pages)) ::_exit(kChildCannotStart);
      const rlim_t held = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      const rlimit limit{held + room, held + room};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kChildCannotStart);
      LinuxEnvironment env;
      env.settings_dir = dir.Path();
      std::ostringstream out, err;
      const int code = StartLinux({"--record", dir.Path() + "/rain.gif", "--ticks", "2", "--size",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight)},
                                  env, LinuxPrograms{}, out, err);
      return std::to_string(code) + " " + err.str();
    });
    ASSERT_TRUE(report.has_value()) << "no address space limit";
    EXPECT_EQ(*report, "1 cirrel: out of memory\n") << room / kScreen << ".5 screens";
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
