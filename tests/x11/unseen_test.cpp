// A window nobody can see costs nothing: while the window the rain draws in is unmapped, or its
// host is, or another window covers it whole, the program sends the server no drawing, and after a
// second it stops ticking and waits for events only; once it shows again it goes on from where
// the rain was and shows the memory canvas's frame of every tick made. The server itself counts
// the drawing, with its RECORD extension.

#include <gtest/gtest.h>
// After the test framework, whose names Xlib's macros would take.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "x11_test_support.h"

namespace cirrel::test {

namespace {

// The core drawing requests that the server takes from clients that connect after this starts, in
// the server's order; `Mark` puts a request of the test's own into that order.
class DrawingRequests {
 public:
  explicit DrawingRequests(const std::string& display)
      : control_(XOpenDisplay(display.c_str())), data_(XOpenDisplay(display.c_str())) {
    if (!control_ || !data_) throw std::runtime_error("cannot open " + display);
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control_, &major, &minor)) {
      throw std::runtime_error("the X server has no RECORD extension");
    }
    std::array<XRecordRange*, 2> ranges = {XRecordAllocRange(), XRecordAllocRange()};
    ranges[0]->core_requests = {X_ClearArea, X_PutImage};  // every core drawing request
    ranges[1]->core_requests = {X_NoOperation, X_NoOperation};
    XRecordClientSpec clients = XRecordFutureClients;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, ranges.data(), 2);
    for (XRecordRange* range : ranges)
      XFree(range);
    XSync(control_, False);
    if (!XRecordEnableContextAsync(data_, context_, &DrawingRequests::Intercepted,
                                   reinterpret_cast<XPointer>(this))) {
      throw std::runtime_error("cannot record");
    }
    marker_ = XOpenDisplay(display.c_str());
  }
  DrawingRequests(const DrawingRequests&) = delete;
  DrawingRequests& operator=(const DrawingRequests&) = delete;
  ~DrawingRequests() {
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    XRecordProcessReplies(data_);
    XRecordFreeContext(control_, context_);
    XCloseDisplay(marker_);
    XCloseDisplay(data_);
    XCloseDisplay(control_);
  }

  // From now on, Since counts only the drawing the server takes after this.
  void Mark() {
    marked_ = false;
    XNoOp(marker_);
    XSync(marker_, False);
    EXPECT_TRUE(WaitUntil([&] {
      XRecordProcessReplies(data_);
      return marked_;
    }));
  }
  std::size_t Since() {
    XRecordProcessReplies(data_);
    return since_;
  }
  std::size_t All() {
    XRecordProcessReplies(data_);
    return all_;
  }

 private:
  static void Intercepted(XPointer self, XRecordInterceptData* data) {
    auto& me = *reinterpret_cast<DrawingRequests*>(self);
    if (data->category == XRecordFromClient && data->data_len > 0) {
      if (data->data[0] == X_NoOperation) {
        me.marked_ = true;
        me.since_ = 0;
      } else {
        ++me.all_;
        ++me.since_;
      }
    }
    XRecordFreeData(data);
  }

  Display* control_;
  Display* data_;
  Display* marker_ = nullptr;
  XRecordContext context_ = 0;
  bool marked_ = false;
  std::size_t all_ = 0, since_ = 0;
};

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

class UnseenTest : public ::testing::Test {
 protected:
  Xvfb server;
  XClient client{server.Name()};
  SaverEnv env{server.Name()};
};

// How a case runs the program and hides its window from view.
struct UnseenCase {
  std::string name;
  std::vector<std::string> args;  // before the host's id
  int host_width, host_height;    // the host window the test makes
  bool preview;                   // the rain draws in a child of the host
  std::function<void(XClient&, Window host)> hide;
  std::function<void(XClient&, Window host)> show;
};

}  // namespace

TEST_F(UnseenTest, AnUnmappedOrCoveredWindowGetsNoDrawingAndShowsTheFrameWhenSeenAgain) {
  Window cover = 0;
  const auto make_cover = [&](XClient& c, Window) { cover = c.CreateWindow(700, 520); };
  const auto remove_cover = [&](XClient& c, Window) { c.Destroy(cover); };
  const auto unmap = [](XClient& c, Window host) { c.Unmap(host); };
  const auto map = [](XClient& c, Window host) { c.Map(host); };
  const std::vector<UnseenCase> cases = {
      {"--window-id, the host unmapped", {"--window-id"}, 640, 480, false, unmap, map},
      {"--window-id, the host covered", {"--window-id"}, 640, 480, false, make_cover, remove_cover},
      {"/p, the host unmapped", {"/p"}, 320, 240, true, unmap, map},
      {"/p, the host covered", {"/p"}, 320, 240, true, make_cover, remove_cover},
  };
  for (const UnseenCase& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingRequests drawing(server.Name());
    const Window host = client.CreateWindow(c.host_width, c.host_height);
    // More ticks than a run makes between its first pixels and its pause a second after it is
    // hidden, however slow: the preview ticks every 300 ms, the others every 30 ms.
    const std::int64_t ticks = c.preview ? 40 : 200;
    std::vector<std::string> args = {CirrelPath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(),
                {std::to_string(host), "--seed", "4", "--ticks", std::to_string(ticks)});
    Process saver(args, env.Vars());
    const Window target = c.preview ? client.WaitForSaverWindow(host).value_or(0) : host;
    ASSERT_NE(target, 0u) << saver.Err();
    ASSERT_TRUE(WaitUntil([&] {
      return CountNonBlack(client.Pixels(target, 0, 0, c.host_width, c.host_height)) > 0;
    })) << saver.Err();
    EXPECT_GT(drawing.All(), 0u);

    c.hide(client, host);
    // Once the program has read that, nothing it draws reaches the server.
    ASSERT_TRUE(client.Ping(target, 10s, c.preview ? NoEventMask : StructureNotifyMask));
    drawing.Mark();
    ASSERT_TRUE(WaitUntil([&] { return WaitsForEventsOnly(saver.Pid()); }, 30s))
        << "its ticks did not stop";
    EXPECT_EQ(drawing.Since(), 0u) << "drawing requests while nobody could see it";
    // An event wakes it, and it goes back to waiting with no tick to come.
    ASSERT_TRUE(client.Ping(target, 10s, c.preview ? NoEventMask : StructureNotifyMask));
    EXPECT_TRUE(KeepsHolding(
        [&] { return !WaitsWithTimeLimit(saver.Pid()) && drawing.Since() == 0; }, 1500ms))
        << "it ticked again while nobody could see it";

    c.show(client, host);
    // Its ticks had paused, not run out: they come again.
    EXPECT_TRUE(WaitUntil([&] { return WaitsWithTimeLimit(saver.Pid()); }))
        << "no tick came once it was seen again";
    FrameSpec spec = FullScreenFrame(c.host_width, c.host_height, 4, ticks);
    if (c.preview) {
      spec.mode = RunMode::kPreview;
      spec.screen_width = kScreenWidth;  // the saver's screen; the host's size is the window's
      spec.screen_height = kScreenHeight;
    }
    const auto expected = MemoryFrame(env.settings.Path(), spec);
    const FrameDiff diff =
        WaitForArea(client, target, {0, 0, c.host_width, c.host_height}, expected);
    EXPECT_EQ(diff.differing, 0u) << Describe(diff);
    EXPECT_GT(drawing.Since(), 0u) << "seen again, it was painted";

    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(), 128 + SIGTERM);
    EXPECT_EQ(saver.Err(), "");
    client.Destroy(host);
  }
}

}  // namespace cirrel::test

namespace cirrel::test {

namespace {

class UnseenMonitorsTest : public ::testing::Test {
 protected:
  // The saver's windows, one per monitor, left to right.
  std::vector<Window> SaverWindows() {
    std::vector<Window> found;
    for (const Window w : client.Children(client.Root())) {
      if (client.Viewable(w)) found.push_back(w);
    }
    std::sort(found.begin(), found.end(),
              [&](Window a, Window b) { return client.GeometryOf(a).x < client.GeometryOf(b).x; });
    return found;
  }

  Xvfb server{"2560x720x24"};
  XClient client{server.Name()};
  SaverEnv env{server.Name()};
};

}  // namespace

// The rain stops ticking only once no monitor's window can be seen, and goes on as soon as one can.
TEST_F(UnseenMonitorsTest, TheTicksStopOnlyWhileEveryWindowIsUnseen) {
  ASSERT_TRUE(SplitIntoTwoMonitors(server.Name()));
  Process saver({CirrelPath(), "/s", "--seed", "5", "--ticks", "100000"}, env.Vars());
  std::vector<Window> windows;
  ASSERT_TRUE(WaitUntil([&] { return (windows = SaverWindows()).size() == 2; })) << saver.Err();
  ASSERT_TRUE(WaitUntil([&] {
    return CountNonBlack(client.Pixels(client.Root(), 0, 0, 2560, 720)) > 0;
  })) << saver.Err();

  // The primary's window unmapped: the other monitor's rain is seen and goes on.
  client.Unmap(windows[0]);
  ASSERT_TRUE(client.Ping(windows[1]));
  EXPECT_TRUE(KeepsHolding([&] { return !WaitsForEventsOnly(saver.Pid()); }, 2s))
      << "the ticks stopped while a window was seen";

  client.Unmap(windows[1]);
  EXPECT_TRUE(WaitUntil([&] { return WaitsForEventsOnly(saver.Pid()); }, 30s))
      << "the ticks went on while no window was seen";

  client.Map(windows[1]);
  EXPECT_TRUE(WaitUntil([&] { return WaitsWithTimeLimit(saver.Pid()); }))
      << "no tick came once a window was seen again";

  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(), 128 + SIGTERM);
  EXPECT_EQ(saver.Err(), "");
}

}  // namespace cirrel::test
