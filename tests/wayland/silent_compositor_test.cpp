// A compositor that takes the connection and never answers, and one that stops answering after
// its first answers: the saver gives up at its limit with one line instead of hanging.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

#include "fake_compositor.h"
#include "platform/wayland/wayland_display.h"
#include "test_support.h"

namespace cirrel::test {

TEST(SilentCompositor, TheProbeGivesUpAtItsLimitWithOneLine) {
  TempDir runtime;
  const std::string path = runtime.Path() + "/wayland-silent";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);  // connections wait in the queue, never accepted

  const auto start = std::chrono::steady_clock::now();
  try {
    ProbeWayland(path, std::chrono::milliseconds(300));
    ADD_FAILURE() << "a compositor that never answers was taken for one";
  } catch (const WaylandUnavailable& e) {
    EXPECT_EQ(std::string(e.what()),
              "the Wayland compositor on '" + path + "' did not answer within 300 ms");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ::close(listener);

  // Nobody listening at all is no compositor, not an error.
  EXPECT_FALSE(
      ProbeWayland(runtime.Path() + "/wayland-none", std::chrono::milliseconds(300)).has_value());
}

// Answered once, the connection still waits no longer than its limit for the outputs' properties;
// answered twice, it has its output and gives up on the round trip after that.
TEST(SilentCompositor, ARoundTripAfterTheLastAnswerGivesUpAtTheLimitWithOneLine) {
  using namespace std::chrono_literals;
  constexpr auto kLimit = 300ms;
  for (const int answers : {1, 2}) {
    TempDir runtime;
    std::future<std::string> talk;  // ends once the compositor below is gone, should it hang
    FakeCompositor compositor(runtime.Path() + "/wayland-terse", answers);
    talk = std::async(std::launch::async, [&]() -> std::string {
      try {
        WaylandDisplay display(compositor.Path(), kLimit);
        const auto outputs = display.Outputs();
        if (outputs.size() != 1 || outputs[0]->pixel_width != FakeCompositor::kOutputWidth) {
          return "connected without the output";
        }
        display.Roundtrip();
        return "answered";
      } catch (const WaylandConnectionLost& e) {
        return e.what();
      } catch (const std::exception& e) {
        return std::string("another error: ") + e.what();
      }
    });
    ASSERT_EQ(talk.wait_for(20s), std::future_status::ready) << answers << " answers: hangs";
    EXPECT_EQ(talk.get(),
              "the Wayland compositor on '" + compositor.Path() + "' did not answer within 300 ms")
        << answers << " answers";
  }
}

}  // namespace cirrel::test
