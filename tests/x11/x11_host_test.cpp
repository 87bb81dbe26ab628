// The X11 saver window's own services: the screen it covers and the pointer it hides.

#include <gtest/gtest.h>

#include "window_events.h"
#include "platform/posix/settings_file.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_window.h"
#include "saver/saver_window.h"
#include "x11_test_support.h"

namespace cirrel::test {

TEST(PrimaryArea, IsThePrimaryMonitorElseTheWholeScreen) {
  const MonitorInfo left{TRect{0, 0, 1280, 1024}, 1.0, false};
  const MonitorInfo right{TRect{1280, 0, 3200, 1080}, 1.0, true};
  const MonitorInfo empty{TRect{0, 0, 0, 0}, 1.0, true};
  const MonitorInfo whole{TRect{0, 0, 3200, 1080}, 1.0, false};
  EXPECT_EQ(PrimaryArea({left, right}, 3200, 1080), right);
  EXPECT_EQ(PrimaryArea({right, left}, 3200, 1080), right);
  EXPECT_EQ(PrimaryArea({left}, 3200, 1080), whole);
  EXPECT_EQ(PrimaryArea({}, 3200, 1080), whole);
  EXPECT_EQ(PrimaryArea({empty, left}, 3200, 1080), whole);
}

class X11HostTest : public ::testing::Test {
 protected:
  Xvfb server;
  XClient client{server.Name()};
  X11Display display{server.Name()};
};

TEST_F(X11HostTest, TheSaverCoversTheScreenAndHidesThePointerWhileTheCountIsNegative) {
  X11WindowHost host(display, X11HostSetup{X11WindowKind::kSaver, 0, "test"});
  EXPECT_EQ(host.Screen().Width, 1024);
  EXPECT_EQ(host.Screen().Height, 768);
  host.SetBounds(0, 0, 1024, 768);
  host.Canvas();
  host.Show();
  XWarpPointer(client.get(), None, client.Root(), 0, 0, 0, 0, 500, 400);
  XSync(client.get(), False);
  EXPECT_EQ(client.GeometryOf(host.Window()), (Geometry{0, 0, 1024, 768}));
  EXPECT_TRUE(client.OverrideRedirect(host.Window()));

  const std::vector<std::pair<bool, int>> steps = {{false, -1}, {false, -2}, {true, -1}, {true, 0},
                                                   {true, 1},   {false, 0},  {false, -1}};
  for (const auto& [show, count] : steps) {
    EXPECT_EQ(host.ShowCursor(show), count);
    XSync(display.get(), False);
    EXPECT_EQ(client.PointerInvisible(), count < 0) << "count " << count;
  }
  host.SetCapture(true);  // the grab keeps the pointer hidden
  XSync(display.get(), False);
  EXPECT_TRUE(client.PointerInvisible());
  host.ShowCursor(true);
  XSync(display.get(), False);
  EXPECT_FALSE(client.PointerInvisible());
}

TEST_F(X11HostTest, APreviewLeavesThePointerToItsHost) {
  const Window parent = client.CreateWindow(300, 200);
  X11WindowHost host(display, X11HostSetup{X11WindowKind::kPreview, parent, "test"});
  host.Canvas();
  host.SetBounds(0, 0, 300, 200);
  host.Show();
  XWarpPointer(client.get(), None, client.Root(), 0, 0, 0, 0, 100, 100);
  EXPECT_EQ(host.ShowCursor(false), -1);
  host.SetCapture(true);
  XSync(display.get(), False);
  EXPECT_FALSE(client.PointerInvisible());
  EXPECT_EQ(client.GeometryOf(host.Window()), (Geometry{0, 0, 300, 200}));
}

TEST_F(X11HostTest, AForeignWindowThatDoesNotExistCannotBeDrawnOn) {
  const Window gone = client.CreateWindow(10, 10);
  client.Destroy(gone);
  for (const X11WindowKind kind : {X11WindowKind::kPreview, X11WindowKind::kDaemon}) {
    X11WindowHost host(display, X11HostSetup{kind, gone, "test"});
    EXPECT_THROW(host.Canvas(), X11WindowError);
    EXPECT_THROW(host.Canvas(), X11WindowError);  // every drawing fails again
  }
}

}  // namespace cirrel::test

namespace cirrel::test {

TEST_F(X11HostTest, ACloseRequestEndsTheLoopAndAnotherCloseDeletesNothingMore) {
  TempDir settings;
  settings.Write("CONTROL.INI", "[Screen Saver.Cirrel]\r\nSpeed=0\r\n");
  X11WindowHost host(display, X11HostSetup{X11WindowKind::kSaver, 0, "test"});
  FixedSeed seeds(1);
  TRandom random(seeds);
  SettingsFileRegistry registry(settings.Path());
  FileProfiles profiles(settings.Path());
  PaletteUnit palette;
  SaverWindow form(rmSaver, SaverServices{host, random, registry, profiles, palette});
  form.Create();
  form.Show();
  host.Show();
  form.Activate();
  EXPECT_EQ(host.CursorCount(), -1);
  EXPECT_EQ(host.Timer().Interval(), 0u);

  client.AskToClose(host.Window());
  WindowEvents events(form);
  host.Run(events, nullptr, std::nullopt);  // returns once the form has closed
  EXPECT_EQ(host.TicksRun(), 0);
  EXPECT_EQ(host.CursorCount(), 0);
  EXPECT_EQ(host.PaletteState().created, 1);
  EXPECT_EQ(host.PaletteState().deleted, 1);

  form.CloseOrDestroy();  // the window's destruction closes it once more
  EXPECT_EQ(host.CursorCount(), 1);
  EXPECT_EQ(host.PaletteState().deleted, 1);
  EXPECT_EQ(host.PaletteState().selected, 1u);  // the display's own palette is back
}

}  // namespace cirrel::test
