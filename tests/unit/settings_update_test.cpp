// The dialog's OK as one pass over settings.reg: one replacement of the file under one lock held
// throughout, so two OKs at once leave one dialog's whole set, and a writer stopped while it holds
// the lock makes the next OK fail after the time limit instead of hanging.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "config_rig.h"
#include "settings/schema.h"

namespace cirrel::test {
namespace {

// Counts, from when it is made, the files that appear in a folder under a name, by creation or by
// a rename onto it.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
      throw std::runtime_error("inotify failed");
    }
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() { ::close(fd_); }

  // Renames onto `name`, and files created whose name starts with `prefix`.
  std::pair<int, int> Count(const std::string& name, const std::string& prefix) {
    int renames = 0, creations = 0;
    alignas(inotify_event) char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        const std::string file = event->len ? event->name : "";
        if ((event->mask & IN_MOVED_TO) && file == name) ++renames;
        if ((event->mask & IN_CREATE) && file.rfind(prefix, 0) == 0) ++creations;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return {renames, creations};
  }

 private:
  int fd_;
};

// A dialog in a child process that sets its sliders to `level` and presses OK when the parent
// says go; its exit code is 0 when the OK raised nothing.
pid_t OkInChild(const std::string& dir, int level, int go) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  SettingsFileRegistry registry(dir);
  DialogRig rig(&registry);
  rig.Open();
  for (Slider* slider :
       {&rig.form.tracers_slider, &rig.form.erasers_slider, &rig.form.density_slider,
        &rig.form.scrolling_slider, &rig.form.shocks_slider, &rig.form.subtle_slider,
        &rig.form.often_slider, &rig.form.size_slider}) {
    slider->SetPosition(level);
  }
  rig.form.custom_text.SetText("dialog " + std::to_string(level));
  rig.form.bold_box.SetChecked(level % 2 == 1);
  char byte = 0;
  if (::read(go, &byte, 1) != 1) ::_exit(3);
  try {
    rig.form.StoreAndClose();
  } catch (const std::exception&) {
    ::_exit(1);
  }
  ::_exit(0);
}

// The settings as one dialog with sliders at `level` stores them.
std::string WholeSet(int level) {
  const std::string v = Dword(level);
  return WrittenFile(StoredValues({{"Speed", Dword(2)},
                                   {"Tracers", v},
                                   {"Erasers", v},
                                   {"Density", v},
                                   {"Scrolling", v},
                                   {"Shocks", v},
                                   {"CustomSubtle", v},
                                   {"CustomOften", v},
                                   {"CellSize", v},
                                   {"CustomText", "\"dialog " + std::to_string(level) + "\""},
                                   {"FontName", "\"Tahoma\""},
                                   {"FontBold", Dword(level % 2)},
                                   {"FontMirror", Dword(0)}}));
}

TEST(SettingsUpdate, OneOkIsOneReplacementOfTheFile) {
  DialogRig rig;
  rig.Store(StoredValues({{"Tracers", Dword(1)}}));
  rig.Open();
  FolderWatch watch(rig.dir.Path());
  rig.form.tracers_slider.SetPosition(5);
  rig.form.StoreAndClose();
  const auto [renames, temp_files] = watch.Count("settings.reg", "settings.reg.tmp-");
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(temp_files, 1);
  EXPECT_EQ(rig.File(),
            WrittenFile(StoredValues({{"Tracers", Dword(5)}, {"FontName", "\"courier new\""}})));
}

TEST(SettingsUpdate, TwoOksAtOnceLeaveOneDialogsWholeSet) {
  for (int trial = 0; trial < 12; ++trial) {
    TempDir dir;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t a = OkInChild(dir.Path(), 1, go[0]);
    const pid_t b = OkInChild(dir.Path(), 2, go[0]);
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "ab", 2), 2);
    ::close(go[1]);
    for (const pid_t child : {a, b}) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial;
    }
    const std::string stored = dir.Read("settings.reg");
    EXPECT_TRUE(stored == WholeSet(1) || stored == WholeSet(2))
        << "trial " << trial << ": a mix of both dialogs:\n"
        << stored;
  }
}

TEST(SettingsUpdate, AWriterStoppedHoldingTheLockMakesTheNextOkFailAfterTheLimit) {
  TempDir dir;
  dir.Write("settings.reg", SettingsText(StoredValues({})));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    SettingsFileRegistry registry(dir.Path());
    const auto reg = registry.Create();
    reg->BeginUpdate();
    if (::write(ready[1], "x", 1) != 1) ::_exit(3);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);

  SettingsFileRegistry registry(dir.Path(), std::chrono::milliseconds(300));
  DialogRig rig(&registry);
  rig.Open();
  rig.form.tracers_slider.SetPosition(0);
  std::string message;
  try {
    rig.form.StoreAndClose();
  } catch (const RegistryError& e) {
    message = e.FullMessage();
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_NE(message.find(dir.Path() + "/settings.reg: another writer has held its lock"),
            std::string::npos)
      << "the OK said: '" << message << "'";
  EXPECT_EQ(rig.closer.closes, 1);
  EXPECT_EQ(dir.Read("settings.reg"), SettingsText(StoredValues({}))) << "nothing was written";
}

// When the one replacement fails, none of the pass's values is stored: the error names the first
// of them and says why, and the file stays as it was.
TEST(SettingsUpdate, AReplacementThatFailsNamesTheFirstValueAndTheReason) {
  TempDir dir;
  const std::string stored = SettingsText(StoredValues({}));
  dir.Write("settings.reg", stored);
  dir.Write(".settings.reg.lock", "");
  GiveToUnprivileged(dir.Path());
  ::chmod(dir.Path().c_str(), 0500);  // the lock can be taken, no new file made
  const auto report = RunUnprivileged([&]() -> std::string {
    SettingsFileRegistry registry(dir.Path());
    DialogRig rig(&registry);
    rig.Open();
    rig.form.tracers_slider.SetPosition(0);
    try {
      rig.form.StoreAndClose();
    } catch (const RegistryError& e) {
      const std::string expected = "Failed to set data for 'FirstUse': cannot write " + dir.Path() +
                                   "/settings.reg: Permission denied";
      return e.FullMessage() == expected ? "" : "OK said: " + e.FullMessage();
    }
    return "nothing was reported";
  });
  ::chmod(dir.Path().c_str(), 0700);
  if (!report) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(*report, "");
  EXPECT_EQ(dir.Read("settings.reg"), stored);
}

}  // namespace
}  // namespace cirrel::test
