#pragma once

// A compositor that speaks just enough of the wire protocol to be taken for one and then falls
// silent: to each client it lists a compositor, shared memory, the layer shell and one 640 x 480
// output, tells the output's mode to whoever binds it, and answers that client's first `answers`
// round trips (wl_display.sync). After that it reads what the client sends and says nothing.

#include <string>
#include <thread>

#include "platform/posix/unique_fd.h"

namespace cirrel::test {

class FakeCompositor {
 public:
  static constexpr int kOutputWidth = 640, kOutputHeight = 480;

  // Listens on the socket at `path`.
  FakeCompositor(std::string path, int answers);
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;
  // Closes every connection, which ends a client's wait with a broken connection.
  ~FakeCompositor();

  const std::string& Path() const { return path_; }

 private:
  void Serve();

  std::string path_;
  int answers_;
  UniqueFd listener_;
  UniqueFd stop_read_, stop_write_;
  std::thread thread_;
};

}  // namespace cirrel::test
