#include "platform/wayland/wayland_saver.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/memory/memory_canvas.h"
#include "platform/posix/signal_pipe.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_input.h"
#include "platform/wayland/wayland_output_window.h"
#include "saver/monitor_layout.h"
#include "saver/saver_run.h"
#include "saver/saver_window.h"
#include "settings/application_title.h"

namespace cirrel {

namespace {

constexpr int kConfigureRounds = 20;  // round trips to wait for the first configures
// A rain whose last frame the compositor has not asked for in this long is shown nowhere (its
// surface lies under a full-screen window, say): while every rain is, none ticks.
constexpr std::chrono::milliseconds kUnseenAfter{1000};
// The longest wait for the next tick during which the compositor's events wait for it too.
constexpr std::chrono::milliseconds kEventsWaitAtMost{50};

enum class WaylandRole { kSaver, kWallpaper };

// The run's windows on a Wayland compositor: a surface per output, as outputs come and go.
class WaylandSaverDisplay : public SaverDisplay {
 public:
  WaylandSaverDisplay(const SaverRequest& request, MonitorChoice choice)
      : request_(request),
        role_(request.wallpaper ? WaylandRole::kWallpaper : WaylandRole::kSaver),
        choice_(choice) {
    const WaylandGlobals& globals = display_.Globals();
    if (!globals.compositor || !globals.shm) {
      throw WaylandUnavailable("the compositor offers no shared-memory surfaces");
    }
    if (role_ == WaylandRole::kWallpaper && !globals.layer_shell) {
      throw WaylandUnavailable("the compositor offers no layer shell, which --wallpaper needs");
    }
    if (!globals.layer_shell && !globals.wm_base) {
      throw WaylandUnavailable("the compositor offers neither the layer shell nor xdg-shell");
    }
  }

  // The signal that ended the run, or 0.
  int EndedBy() const { return signals_.Received(); }

  void Open(SaverRun& run) override {
    session_.run = &run;
    if (role_ == WaylandRole::kSaver) {
      input_ = std::make_unique<WaylandInput>(
          display_, run,
          [this](wl_surface* surface, int& x, int& y) { return PlaceOf(surface, x, y); });
      session_.input = input_.get();
    }
    display_.on_output_ready = [this](WaylandOutput& output) { AddOutput(output); };
    display_.on_output_removed = [this](WaylandOutput& output) { RemoveOutput(output); };
    for (WaylandOutput* output : display_.Outputs())
      AddOutput(*output);
    // A wallpaper waits for outputs to come; a saver with nothing to cover has nothing to do.
    if (windows_.empty() && role_ == WaylandRole::kSaver) {
      throw WaylandUnavailable("the compositor has no outputs");
    }
    for (int i = 0; i < kConfigureRounds && !AllConfigured(); ++i)
      display_.Roundtrip();
    Reconcile();
  }

  // The surfaces are mapped by their first frame; the layer or full-screen surface gets the
  // keyboard it needs.
  void Show() override {}

  bool Wait(SaverRun& run) override {
    if (!first_pass_) WaitForEvents(run);
    first_pass_ = false;
    display_.DispatchPending();
    Reconcile();
    if (session_.quit) return false;
    if (role_ == WaylandRole::kSaver && windows_.empty()) return false;  // no outputs left
    if (signals_.Take()) {
      run.CloseOrDestroy();
      return false;
    }
    if (Ticking(run) && session_.timer.TakeDue()) run.Tick();
    return !session_.quit;
  }

  void Present() override {
    for (auto& window : windows_)
      window->SendFrame();
  }

 private:
  // Ticks go on while the run allows them and the compositor shows some rain; a rain that nobody
  // sees goes on from where it was with the next frame callback.
  bool Ticking(const SaverRun& run) const {
    if (!run.TicksAllowed()) return false;
    const auto now = std::chrono::steady_clock::now();
    bool unseen = false;
    for (const auto& window : windows_) {
      if (!window->InRun()) continue;
      if (!window->FrameOverdue(now, kUnseenAfter)) return true;
      unseen = true;
    }
    return !unseen;
  }

  bool AllConfigured() const {
    return std::all_of(windows_.begin(), windows_.end(),
                       [](const auto& window) { return window->Configured() || window->Closed(); });
  }

  void AddOutput(WaylandOutput& output) {
    const WaylandSurfaceKind kind =
        role_ == WaylandRole::kWallpaper ? WaylandSurfaceKind::kBackground
        : display_.Globals().layer_shell ? WaylandSurfaceKind::kOverlay
                                         : WaylandSurfaceKind::kFullscreen;
    // With the primary's rain only, the other outputs are black; a span over outputs of their
    // own sizes and scales is not made: each output then has its rain, as with every monitor.
    const int index = next_index_++;
    const bool rain = role_ == WaylandRole::kWallpaper || choice_ != MonitorChoice::kPrimary;
    windows_.push_back(std::make_unique<WaylandOutputWindow>(
        display_, output, kind, kApplicationTitle, memory_, session_, index, rain || index == 0));
  }

  void RemoveOutput(WaylandOutput& output) {
    std::erase_if(windows_, [&](const auto& window) { return &window->Output() == &output; });
  }

  bool PlaceOf(wl_surface* surface, int& x, int& y) const {
    for (const auto& window : windows_) {
      if (window->Surface() == surface) {
        x = window->Output().x;
        y = window->Output().y;
        return true;
      }
    }
    return false;
  }

  // Surfaces the compositor closed, and rains to start at a surface's (new) size.
  void Reconcile() {
    const auto closed = [](const auto& window) { return window->Closed(); };
    if (std::any_of(windows_.begin(), windows_.end(), closed)) {
      // A surface closes when its output goes; the output's removal may follow in the same
      // batch of events, and then only that rain goes.
      display_.Roundtrip();
      for (auto& window : windows_) {
        if (!window->Closed()) continue;
        if (role_ == WaylandRole::kSaver && window->InRun()) {
          session_.run->CloseOrDestroy();
          return;
        }
      }
      std::erase_if(windows_, closed);
    }
    for (auto& window : windows_) {
      if (window->NeedsRain(request_.scale)) window->StartRain(request_.scale);
    }
  }

  void WaitForEvents(SaverRun& run) {
    wl_display* d = display_.get();
    // Events already queued go to the top of the loop first, which acts on what they change.
    if (wl_display_prepare_read(d) != 0) return;
    // A full socket keeps the rest of the requests: the wait then also wakes when it drains.
    const bool unsent = wl_display_flush(d) < 0 && errno == EAGAIN;
    const short display_events = static_cast<short>(POLLIN | (unsent ? POLLOUT : 0));
    const auto wait = Ticking(run) ? session_.timer.TimeUntilDue() : std::nullopt;
    // While the next tick is near, the compositor's events wait for it: the pass that ticks reads
    // them all, so a frame's callback and its buffer's release do not each wake the program, and
    // input ends the saver a tick later at most. (A hang-up or an error still wakes it.)
    const bool events_wait = wait && *wait <= kEventsWaitAtMost && !unsent;
    std::array<pollfd, 2> fds = {pollfd{display_.Fd(), events_wait ? short{0} : display_events, 0},
                                 pollfd{signals_.Fd(), POLLIN, 0}};
    ::poll(fds.data(), fds.size(), wait ? static_cast<int>(wait->count()) : -1);
    if (events_wait && fds[0].revents == 0) {  // what came meanwhile, without waiting
      pollfd look{display_.Fd(), POLLIN, 0};
      ::poll(&look, 1, 0);
      fds[0].revents = look.revents;
    }
    if ((fds[0].revents & ~POLLOUT) != 0) {
      if (wl_display_read_events(d) < 0) display_.CheckConnection();
    } else {
      wl_display_cancel_read(d);
    }
  }

  const SaverRequest& request_;
  WaylandRole role_;
  MonitorChoice choice_;
  WaylandDisplay display_;
  SignalPipe signals_;
  MemoryBackend memory_;
  WaylandSession session_;
  std::unique_ptr<WaylandInput> input_;
  // After the input and the memory they use: each window goes first, leaving the run and the
  // input as it goes.
  std::vector<std::unique_ptr<WaylandOutputWindow>> windows_;
  int next_index_ = 0;
  bool first_pass_ = true;
};

}  // namespace

int RunWaylandSaver(const SaverParts& parts) {
  int ended_by = 0;
  {
    // The run outlives the display: each output's window leaves it as the window goes.
    SaverRun run(parts);
    WaylandSaverDisplay display(parts.request,
                                parts.request.monitors.value_or(ReadMonitorChoice(parts.registry)));
    run.Run(display);
    ended_by = display.EndedBy();
  }
  // Surfaces gone and the connection closed: a run that a signal ended ends by it.
  if (ended_by != 0) EndBySignal(ended_by);
  return 0;
}

}  // namespace cirrel
