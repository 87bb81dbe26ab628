#pragma once

// The saver and the preview on X11, and the saver drawing for an X screen-saver daemon.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/posix/signal_pipe.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"
#include "saver/saver_request.h"
#include "saver/saver_run.h"

namespace cirrel {

// The run's windows on one X display, and the loop that waits for the display, the clock and the
// signals and hands each event to the window it is about: one per monitor (the primary's first) or
// one span for the full-screen saver, else the preview's or the daemon's one window. The
// full-screen saver follows the monitors as they come, go or change; the preview and the daemon's
// window follow the size of the window they fill, each change starting the rain again at the new
// size. A saver window that another program's window covers is raised again, at most every 30 ms
// and for a second at most against foreign windows that keep coming back on top, one or several
// taking turns (a screen locker wins). While the server's power management has the monitors off,
// no tick comes, and the power state is asked once a second until they are on again. Nor does a
// tick come once nobody could see any window of the run's rains for a second (each unmapped, its
// host unmapped, or covered whole): the loop then waits for events and signals only, and the rain
// goes on from where it was as soon as one is seen again (brief covers and the raises against a
// locker keep it ticking). The drawing goes to the server once per pass of the loop.
class X11SaverDisplay : public SaverDisplay {
 public:
  // Whether the monitors are off; by default, what the server's power management says.
  using PowerState = std::function<bool()>;
  // The time by which the loop counts how long nobody could see the rain; by default the steady
  // clock's.
  using UnseenClock = std::function<std::chrono::steady_clock::time_point()>;

  X11SaverDisplay(X11Display& display, const SaverRequest& request, RegistryFactory& registry,
                  PowerState asleep = nullptr, UnseenClock unseen_clock = nullptr);
  X11SaverDisplay(const X11SaverDisplay&) = delete;
  X11SaverDisplay& operator=(const X11SaverDisplay&) = delete;
  ~X11SaverDisplay() override;

  void Open(SaverRun& run) override;
  void Place() override;
  void Show() override;
  bool Wait(SaverRun& run) override;
  void Present() override;

  // The signal that ended the run, or 0.
  int EndedBy() const { return signals_.Received(); }
  // The run's windows, the primary's first.
  std::size_t Windows() const { return hosts_.size(); }
  X11WindowHost& Window(std::size_t i) { return *hosts_.at(i); }

 private:
  X11WindowHost& Primary() { return *hosts_.front(); }
  std::vector<SaverWindowPlan> Plans();
  void Cover(SaverRun& run, const std::vector<SaverWindowPlan>& plans,
             std::vector<std::unique_ptr<X11WindowHost>> kept = {});
  void Replan(SaverRun& run);
  void Restart(SaverRun& run, ScreenSize size);
  // How long the loop may sleep: until the next tick, look at the monitors' power or raise.
  std::optional<std::chrono::milliseconds> SleepFor(bool ticking) const;
  bool MonitorsAsleep();
  // Notes whether anybody may see a window with a rain; true once nobody could for a second.
  bool UnseenLong(const SaverRun& run);
  void Dispatch(void* event, SaverEvents& events);
  void RaiseCovered();
  // The topmost viewable window over `window` that is none of the run's own, or 0.
  XWindowId ForeignCover(XWindowId window);
  // Whether to raise a window of the run that `cover` lies on: false once the fight against the
  // foreign windows that keep coming back on top is lost.
  bool FightOn(XWindowId cover, std::chrono::steady_clock::time_point now);

  X11Display& display_;
  const SaverRequest& request_;
  RegistryFactory& registry_;
  X11HostSetup setup_;
  double scale_;
  PowerState asleep_;
  UnseenClock unseen_clock_;
  SignalPipe signals_;
  std::vector<std::unique_ptr<X11WindowHost>> hosts_;
  std::vector<X11WindowHost*> fresh_;  // made after the start, to show
  std::optional<ScreenSize> preview_size_;
  bool started_ = false;
  int last_index_ = 0;
  bool first_pass_ = true;
  bool monitors_asleep_ = false;
  std::chrono::steady_clock::time_point next_power_check_{};
  std::optional<std::chrono::steady_clock::time_point> unseen_since_;  // no rain seen since
  bool unseen_ = false;  // for a second: the loop waits with no tick to come
  std::chrono::steady_clock::time_point next_raise_{};
  // Raises against foreign windows that keep covering the saver, whichever of them covers it
  // each time (a locker's windows, one per monitor, raise themselves in turn).
  struct Fight {
    std::chrono::steady_clock::time_point start{}, last{};
    std::vector<XWindowId> windows;  // those that covered it during the fight
    bool lost = false;               // given up: they and those that join are left on top
  } fight_;
  std::vector<XWindowId> yielded_to_;  // windows that won: left on top
};

// Opens the display, makes the windows the parts' request asks for and runs the saver in them
// until they close; returns the exit code. Raises when there is no display or no window to draw
// in (X11Unavailable, X11WindowError, with a one-line message).
int RunX11Saver(const SaverParts& parts);

}  // namespace cirrel
