// cirrel --on-idle on a headless sway: the compositor's idle notification starts the saver, a key
// ends it and the next idle time starts it again; a window that inhibits idling holds it off
// until it goes; SIGTERM ends the watcher and its saver.

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "sway_session.h"

namespace cirrel::test {

namespace {

const SwayOutput kOutput{"HEADLESS-1", 480, 360, 0, 0};

class OnIdleSwayTest : public ::testing::Test {
 protected:
  // The output as the compositor shows it with no saver: its empty workspace's colour.
  void SetUp() override {
    background_ = sway.Screenshot(kOutput.name);
    ASSERT_EQ(background_.size(), static_cast<std::size_t>(kOutput.width * kOutput.height));
  }

  std::unique_ptr<Process> StartWatcher() {
    auto watcher = sway.Start({CirrelPath(), "--on-idle", "1"}, {{"DBUS_SESSION_BUS_ADDRESS", ""}});
    // sway 1.7 speaks KDE's idle protocol; later ones ext-idle-notify-v1.
    const bool watching = WaitUntil(
        [&] { return watcher->Err().find("as the compositor's") != std::string::npos; }, 20s);
    EXPECT_TRUE(watching) << watcher->Err();
    return watcher;
  }

  // Polls until the saver's surface covers the whole output: not one pixel of the workspace's
  // colour left where it showed.
  bool WaitForSaver() {
    return WaitUntil(
        [&] {
          const auto shot = sway.Screenshot(kOutput.name);
          if (shot.size() != background_.size()) return false;
          for (std::size_t i = 0; i < shot.size(); ++i) {
            if (background_[i] != 0 && shot[i] == background_[i]) return false;
          }
          return true;
        },
        30s);
  }

  // Ends the watcher with SIGTERM: exit code 0, and its saver gone from the output.
  void EndWatcher(Process& watcher) {
    watcher.Signal(SIGTERM);
    EXPECT_EQ(watcher.Wait(20s), 0) << watcher.Err();
    const FrameDiff left = sway.WaitForFrame(kOutput.name, background_, kOutput.width);
    EXPECT_EQ(left.differing, 0u) << "the saver outlived the watcher: " << Describe(left);
  }

  HeadlessSway sway{{kOutput}};
  std::vector<ColourRef> background_;
};

}  // namespace

TEST_F(OnIdleSwayTest, TheCompositorsIdleNewsStartsTheSaverAndAgainAfterAKeyEndsIt) {
  auto watcher = StartWatcher();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(WaitForSaver()) << watcher->Err();
  EXPECT_EQ(SaversStarted(*watcher), 1);
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "a"}), 0);
  // The key ended it (the watcher runs one saver at a time); after another idle second the
  // watcher starts a new one.
  ASSERT_TRUE(WaitUntil([&] { return SaversStarted(*watcher) == 2; }, 30s)) << watcher->Err();
  EXPECT_TRUE(WaitForSaver()) << watcher->Err();
  EndWatcher(*watcher);
}

TEST_F(OnIdleSwayTest, AWindowThatInhibitsIdlingHoldsTheSaverOffUntilItGoes) {
  auto window = sway.Start({"weston-flower"});
  const std::string criteria = "[pid=" + std::to_string(window->Pid()) + "]";
  ASSERT_TRUE(WaitUntil(
      [&] {
        return sway.Swaymsg({criteria, "inhibit_idle", "open"}).has_value();
      },
      20s))
      << window->Err();
  auto watcher = StartWatcher();
  ASSERT_FALSE(HasFailure());
  // Held off: the compositor tells no idle time while the window asks it not to idle. Nothing
  // shows that nothing came, so the test gives it several idle times' worth.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(SaversStarted(*watcher), 0) << watcher->Err();
  window.reset();
  ASSERT_TRUE(WaitUntil([&] { return SaversStarted(*watcher) == 1; }, 30s)) << watcher->Err();
  EXPECT_TRUE(WaitForSaver()) << watcher->Err();
  EndWatcher(*watcher);
}

}  // namespace cirrel::test
