// A compositor that takes the connection and never answers: the saver gives up at its limit with
// one line instead of hanging.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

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

}  // namespace cirrel::test
