// cirrel --on-idle on an X display: the X server's idle time starts the saver, a key ends it and
// the next idle time starts it again; no second saver beside one that runs; GNOME's idle monitor
// on a private session bus (a stand-in service) does the same and the session manager's
// inhibition holds it off; SIGTERM ends the watcher and its saver.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <thread>

#include "x11_test_support.h"

namespace cirrel::test {

namespace {

bool Says(const Process& process, const std::string& text, std::chrono::milliseconds limit = 20s) {
  return WaitUntil([&] { return process.Err().find(text) != std::string::npos; }, limit);
}

// The watcher's environment: the test's display, and no session bus unless one is given.
std::vector<std::pair<std::string, std::string>> WatcherVars(const SaverEnv& env,
                                                             const std::string& bus = "") {
  auto vars = env.Vars();
  vars.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus);
  return vars;
}

// Ends the watcher with SIGTERM: exit code 0, and no saver window left behind.
void EndWatcher(Process& watcher, XClient& client) {
  watcher.Signal(SIGTERM);
  EXPECT_EQ(watcher.Wait(20s), 0) << watcher.Err();
  EXPECT_TRUE(WaitUntil([&] { return !client.SaverWindow(client.Root()); }, 20s))
      << "the saver outlived the watcher";
}

// A session bus of its own with the stand-in for GNOME's idle monitor and session manager.
class FakeGnomeSession {
 public:
  FakeGnomeSession() : bus_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}) {
    if (!WaitUntil([&] { return bus_.Out().find('\n') != std::string::npos; }, 20s)) {
      throw std::runtime_error("no session bus: " + bus_.Err());
    }
    address_ = bus_.Out().substr(0, bus_.Out().find('\n'));
    service_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/python3", CIRREL_FAKE_GNOME_SESSION},
        std::vector<std::pair<std::string, std::string>>{{"DBUS_SESSION_BUS_ADDRESS", address_}});
    if (!WaitUntil([&] { return service_->Out().find("ready") != std::string::npos; }, 20s)) {
      throw std::runtime_error("the stand-in service did not start: " + service_->Err());
    }
  }
  const std::string& Address() const { return address_; }
  std::string Said() const { return service_->Out(); }
  // Calls one of the stand-in's controls (SetIdle, SetInhibited) with a boolean.
  void Set(const std::string& method, bool value) {
    Process call({"dbus-send", "--bus=" + address_, "--print-reply",
                  "--dest=org.gnome.Mutter.IdleMonitor", "/org/cirrel/FakeDesktop",
                  "org.cirrel.FakeDesktop." + method, value ? "boolean:true" : "boolean:false"},
                 {});
    ASSERT_EQ(call.Wait(20s), 0) << method << ": " << call.Err();
  }

 private:
  Process bus_;
  std::string address_;
  std::unique_ptr<Process> service_;
};

// A watcher of GNOME's idle monitor, on a private bus with the stand-in, and the display its
// saver draws on.
class OnIdleGnomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Says(watcher, "as GNOME's idle monitor on the session bus tells")) << watcher.Err();
  }

  // A key ends the saver that shows.
  void EndSaverByKey() {
    ASSERT_TRUE(client.WaitForSaverWindow(client.Root(), 30s)) << watcher.Err();
    EXPECT_EQ(RunTool(xvfb.Name(), {"xdotool", "key", "a"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !client.SaverWindow(client.Root()); }, 30s));
  }

  Xvfb xvfb;
  SaverEnv env{xvfb.Name()};
  XClient client{xvfb.Name()};
  FakeGnomeSession gnome;
  Process watcher{{CirrelPath(), "--on-idle", "1"}, WatcherVars(env, gnome.Address())};
};

}  // namespace

TEST(OnIdle, TheXServersIdleTimeStartsTheSaverAndAgainAfterAKeyEndsIt) {
  Xvfb xvfb;
  SaverEnv env(xvfb.Name());
  XClient client(xvfb.Name());
  Process watcher({CirrelPath(), "--on-idle", "1"}, WatcherVars(env));
  ASSERT_TRUE(Says(watcher, "as the X server's idle time tells")) << watcher.Err();
  const auto first = client.WaitForSaverWindow(client.Root(), 30s);
  ASSERT_TRUE(first) << watcher.Err();
  EXPECT_EQ(SaversStarted(watcher), 1);
  EXPECT_EQ(RunTool(xvfb.Name(), {"xdotool", "key", "a"}), 0);
  // The key ended it; after another idle second the watcher starts a new one.
  ASSERT_TRUE(WaitUntil([&] { return SaversStarted(watcher) == 2; }, 30s)) << watcher.Err();
  EXPECT_TRUE(client.WaitForSaverWindow(client.Root(), 30s));
  EndWatcher(watcher, client);
}

TEST(OnIdle, NoSecondSaverStartsBesideOneThatRuns) {
  Xvfb xvfb;
  SaverEnv env(xvfb.Name());
  XClient client(xvfb.Name());
  Process saver({CirrelPath(), "/s"}, env.Vars());
  const auto window = client.WaitForSaverWindow(client.Root(), 30s);
  ASSERT_TRUE(window) << saver.Err();
  Process watcher({CirrelPath(), "--on-idle", "1"}, WatcherVars(env));
  ASSERT_TRUE(Says(watcher, "a saver runs already", 30s)) << watcher.Err();
  EXPECT_EQ(SaversStarted(watcher), 0);
  EXPECT_TRUE(saver.Running());
  // The saver it did not start is not its to end.
  watcher.Signal(SIGTERM);
  EXPECT_EQ(watcher.Wait(20s), 0) << watcher.Err();
  EXPECT_TRUE(saver.Running());
  EXPECT_TRUE(client.SaverWindow(client.Root()));
}

TEST_F(OnIdleGnomeTest, TheIdleMonitorStartsTheSaverAndTheSessionManagerHoldsItOff) {
  EXPECT_NE(gnome.Said().find("AddIdleWatch 1000\n"), std::string::npos) << gnome.Said();
  gnome.Set("SetIdle", true);
  EndSaverByKey();
  // The monitor tells the return, then the next idle time: a new saver.
  gnome.Set("SetIdle", false);
  gnome.Set("SetIdle", true);
  ASSERT_TRUE(WaitUntil([&] { return SaversStarted(watcher) == 2; }, 30s)) << watcher.Err();
  EndSaverByKey();

  // A video asks the session not to idle: the next idle time starts nothing.
  gnome.Set("SetIdle", false);
  gnome.Set("SetInhibited", true);
  gnome.Set("SetIdle", true);
  ASSERT_TRUE(Says(watcher, "the session is asked not to idle")) << watcher.Err();
  EXPECT_EQ(SaversStarted(watcher), 2);
  EXPECT_FALSE(client.SaverWindow(client.Root()));
  // The video ends with nobody back: the watcher's next look starts the saver.
  gnome.Set("SetInhibited", false);
  ASSERT_TRUE(WaitUntil([&] { return SaversStarted(watcher) == 3; }, 30s)) << watcher.Err();
  EXPECT_TRUE(client.WaitForSaverWindow(client.Root(), 30s));
  EndWatcher(watcher, client);
}

// The monitor's news of the user's return can come while the watcher waits for the session
// manager's answer; it counts all the same: once back, the end of the video starts nothing.
TEST_F(OnIdleGnomeTest, AReturnToldWhileTheSessionManagerIsAskedCounts) {
  gnome.Set("SetInhibited", true);
  gnome.Set("SetIdle", true);
  ASSERT_TRUE(Says(watcher, "the session is asked not to idle")) << watcher.Err();
  ASSERT_TRUE(
      WaitUntil([&] { return gnome.Said().find("AddUserActiveWatch") != std::string::npos; }));
  gnome.Set("SetReturnWhenAsked", true);
  const auto asked = [&] {
    const std::string said = gnome.Said();
    return std::count(said.begin(), said.end(), '\n');
  };
  const auto before = asked();
  // The watcher's next look asks, and hears of the return meanwhile.
  ASSERT_TRUE(WaitUntil([&] { return asked() > before; }, 30s)) << gnome.Said();
  gnome.Set("SetInhibited", false);
  // Nothing shows that nothing starts: the test gives it several looks' worth.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(SaversStarted(watcher), 0) << watcher.Err();
  EXPECT_FALSE(client.SaverWindow(client.Root()));
  EndWatcher(watcher, client);
}

}  // namespace cirrel::test
