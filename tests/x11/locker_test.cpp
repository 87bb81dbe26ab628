// The program as the saver module of a screen locker that runs one saver per monitor, each in a
// window the locker names in XSCREENSAVER_WINDOW (xsecurelock): the rain fills each window at the
// monitor's size, and the savers end when the locker does.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "x11_test_support.h"

namespace cirrel::test {

namespace {

// A process of the program on the display, and the window the locker gave it.
struct SaverProcess {
  pid_t pid = 0;
  Window window = 0;
};

// The NUL-separated entries of a /proc file.
std::vector<std::string> ProcEntries(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> entries;
  std::istringstream parts(text);
  for (std::string entry; std::getline(parts, entry, '\0');)
    entries.push_back(entry);
  return entries;
}

// The program's processes that draw on `display`, with the window each was given.
std::vector<SaverProcess> SaversOn(const std::string& display) {
  std::vector<SaverProcess> found;
  const auto program = std::filesystem::canonical(CirrelPath());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (error || exe != program) continue;
    SaverProcess saver{static_cast<pid_t>(std::stol(entry.path().filename().string())), 0};
    bool ours = false;
    for (const std::string& variable : ProcEntries(entry.path() / "environ")) {
      if (variable == "DISPLAY=" + display) ours = true;
      if (variable.rfind("XSCREENSAVER_WINDOW=", 0) == 0) {
        saver.window = std::stoul(variable.substr(20), nullptr, 0);
      }
    }
    if (ours && saver.window != 0) found.push_back(saver);
  }
  return found;
}

bool Alive(pid_t pid) {
  return std::filesystem::exists("/proc/" + std::to_string(pid));
}

}  // namespace

TEST(LockerTest, XsecurelockRunsItOnEveryMonitorAtItsSizeAndEndsIt) {
  Xvfb server("2560x720x24");
  XClient client(server.Name());
  SaverEnv env(server.Name());
  ASSERT_TRUE(SplitIntoTwoMonitors(server.Name()));
  // The locker runs its saver module with no arguments of ours: a fixed seed, for the frames.
  TempDir module;
  module.Write("saver", "#!/bin/sh\nexec '" + CirrelPath() + "' --seed 5 --ticks 30 \"$@\"\n");
  ASSERT_EQ(::chmod((module.Path() + "/saver").c_str(), 0755), 0);
  auto vars = env.Vars();
  vars.emplace_back("XSECURELOCK_SAVER", module.Path() + "/saver");
  Process locker({"xsecurelock"}, vars);

  std::vector<SaverProcess> savers;
  ASSERT_TRUE(WaitUntil([&] {
    savers = SaversOn(server.Name());
    return savers.size() == 2;
  })) << savers.size()
      << " savers; the locker says: " << locker.Err();
  const auto expected = MemoryFrame(env.settings.Path(), FullScreenFrame(1280, 720, 5, 30));
  for (const SaverProcess& saver : savers) {
    EXPECT_EQ(client.GeometryOf(saver.window).width, 1280);
    EXPECT_EQ(client.GeometryOf(saver.window).height, 720);
    const FrameDiff diff = WaitForArea(client, saver.window, {0, 0, 1280, 720}, expected);
    EXPECT_EQ(diff.differing, 0u) << "window " << saver.window << ": " << Describe(diff);
  }

  locker.Signal(SIGTERM);
  EXPECT_TRUE(locker.Wait().has_value());
  for (const SaverProcess& saver : savers)
    EXPECT_TRUE(WaitUntil([&] { return !Alive(saver.pid); })) << "saver " << saver.pid;
}

}  // namespace cirrel::test
