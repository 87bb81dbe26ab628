/*
 * Watches the X server's idle counter through the MIT-SCREEN-SAVER extension on a connection of
 * its own and turns it into idle and active news. There is no descriptor to wait on (Fd is -1), so
 * the caller looks again after LookAgainIn; each Read compares the counter with the threshold and
 * with the previous look, tracking whether the idle state was already reported.
 */
#include "platform/x11/x11_idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>

namespace cirrel {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kLongestLook{5000};
constexpr milliseconds kShortestLook{100};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

struct InfoFree {
  void operator()(XScreenSaverInfo* info) const { XFree(info); }
};

class X11IdleSource : public IdleSource {
 public:
  // The look interval is a quarter of the idle time, clamped: 60 s gives 5 s, 1 s gives 250 ms, 0
  // s gives 100 ms.
  X11IdleSource(std::unique_ptr<Display, DisplayCloser> display, milliseconds idle_time)
      : display_(std::move(display)),
        idle_time_(idle_time),
        look_(std::clamp(idle_time / 4, kShortestLook, kLongestLook)),
        info_(XScreenSaverAllocInfo()) {}

  std::string Name() const override { return "the X server's idle time"; }
  int Fd() const override { return -1; }
  std::optional<milliseconds> LookAgainIn() const override { return look_; }

  void Read(std::vector<IdleNews>& news) override {
    // A missing info block or a failed query leaves the state as it was and reports nothing.
    if (!info_ ||
        !XScreenSaverQueryInfo(display_.get(), DefaultRootWindow(display_.get()), info_.get())) {
      return;
    }
    const milliseconds idle{info_->idle};
    // Less idle time than at the last look: there was input in between, however short.
    if (idle_ && (idle < last_ || idle < idle_time_)) {
      idle_ = false;
      news.push_back(IdleNews::kActive);
    }
    // Both news can come in one read: at 60 s, a look at 70 s then one at 65 s reports kActive and
    // then kIdle again.
    if (!idle_ && idle >= idle_time_) {
      idle_ = true;
      news.push_back(IdleNews::kIdle);
    }
    last_ = idle;
  }

 private:
  std::unique_ptr<Display, DisplayCloser> display_;
  milliseconds idle_time_;
  milliseconds look_;
  std::unique_ptr<XScreenSaverInfo, InfoFree> info_;
  milliseconds last_{0};
  bool idle_ = false;
};

}  // namespace

// Gives nullptr when the display cannot be opened or lacks the extension.
std::unique_ptr<IdleSource> ConnectX11Idle(std::chrono::seconds idle_time) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return nullptr;
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) return nullptr;
  return std::make_unique<X11IdleSource>(std::move(display), idle_time);
}

}  // namespace cirrel
