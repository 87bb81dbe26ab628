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

// How many savers the watcher has started, by its own lines.
int Starts(const Process& watcher) {
  const std::string err = watcher.Err();
  int count = 0;
  for (auto at = err.find("the saver starts"); at != std::string::npos;
       at = err.find("the saver starts", at + 1)) {
    ++count;
  }
  return count;
}

class OnIdleSwayTest : public ::testing::Test {
 protected:
  std::unique_ptr<Process> StartWatcher() {
    auto watcher = sway.Start({CirrelPath(), "--on-idle", "1"}, {{"DBUS_SESSION_BUS_ADDRESS", ""}});
    // sway 1.7 speaks KDE's idle protocol; later ones ext-idle-notify-v1.
    const bool watching = WaitUntil(
        [&] { return watcher->Err().find("as the compositor's") != std::string::npos; }, 20s);
    EXPECT_TRUE(watching) << watcher->Err();
    return watcher;
  }

  // Ends the watcher with SIGTERM: exit code 0, and its saver gone from the screen.
  void EndWatcher(Process& watcher) {
    watcher.Signal(SIGTERM);
    EXPECT_EQ(watcher.Wait(20s), 0) << watcher.Err();
    EXPECT_TRUE(
        WaitUntil([&] { return CountNonBlack(sway.Screenshot(kOutput.name)) == 0; }, 20s))
        << "the saver outlived the watcher";
  }

  HeadlessSway sway{{kOutput}};
};

}  // namespace

TEST_F(OnIdleSwayTest, TheCompositorsIdleNewsStartsTheSaverAndAgainAfterAKeyEndsIt) {
  auto watcher = StartWatcher();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(sway.WaitForRain(kOutput.name)) << watcher->Err();
  EXPECT_EQ(Starts(*watcher), 1);
  EXPECT_EQ(sway.Run({"wtype", "-s", "300", "a"}), 0);
  // The key ended it; after another idle second the watcher starts a new one.
  ASSERT_TRUE(WaitUntil([&] { return Starts(*watcher) == 2; }, 30s)) << watcher->Err();
  EXPECT_TRUE(sway.WaitForRain(kOutput.name)) << watcher->Err();
  EndWatcher(*watcher);
}

TEST_F(OnIdleSwayTest, AWindowThatInhibitsIdlingHoldsTheSaverOffUntilItGoes) {
  auto window = sway.Start({"weston-simple-shm"});
  const std::string criteria = "[pid=" + std::to_string(window->Pid()) + "]";
  ASSERT_TRUE(WaitUntil([&] { return sway.Swaymsg({criteria, "inhibit_idle", "open"}).has_value(); },
                        20s))
      << window->Err();
  auto watcher = StartWatcher();
  ASSERT_FALSE(HasFailure());
  // Held off: the compositor tells no idle time while the window asks it not to idle. Nothing
  // shows that nothing came, so the test gives it many idle times' worth.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(Starts(*watcher), 0) << watcher->Err();
  window.reset();
  ASSERT_TRUE(WaitUntil([&] { return Starts(*watcher) == 1; }, 30s)) << watcher->Err();
  EXPECT_TRUE(sway.WaitForRain(kOutput.name)) << watcher->Err();
  EndWatcher(*watcher);
}

}  // namespace cirrel::test
