#include "platform/x11/x11_saver.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/display_scale.h"
#include "platform/posix/signal_pipe.h"
#include "platform/x11/x11_window.h"
#include "saver/monitor_layout.h"
#include "saver/saver_run.h"
#include "settings/application_title.h"

namespace cirrel {

namespace {

X11HostSetup SetupFor(const SaverRequest& launch) {
  X11HostSetup setup;
  setup.title = kApplicationTitle;
  if (launch.daemon) {
    setup.kind = X11WindowKind::kDaemon;
    setup.foreign = launch.daemon->root ? 0 : launch.daemon->window;
  } else if (launch.mode == RunMode::kPreview) {
    setup.kind = X11WindowKind::kPreview;
    setup.foreign = launch.preview_parent;
  }
  return setup;
}

// The full-screen saver's windows: one per monitor, the primary's first, or one span.
std::vector<SaverWindowPlan> SaverWindows(X11Display& display, MonitorChoice choice, double scale) {
  std::vector<MonitorInfo> monitors;
  for (MonitorInfo m : QueryMonitors(display)) {
    m.scale = scale;
    monitors.push_back(m);
  }
  auto plans = PlanSaverWindows(monitors, choice);
  if (plans.empty()) {  // no monitor known: the whole screen
    Display* d = display.get();
    plans.push_back(SaverWindowPlan{
        Rect{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))}, scale});
  }
  return plans;
}

// A covered saver window is raised at most this often...
constexpr std::chrono::milliseconds kRaiseEvery{30};
// ... and raises against foreign windows that cover it again within this time are one fight,
// whichever window covers it each time...
constexpr std::chrono::milliseconds kFightGap{250};
// ... which the saver gives up after this long, leaving those windows (a locker's) on top.
constexpr std::chrono::milliseconds kFightLimit{1000};
// How often the power state of the monitors is asked.
constexpr std::chrono::milliseconds kPowerCheckEvery{1000};
// Once no window of the run could be seen for this long, the rain waits until one can.
constexpr std::chrono::milliseconds kUnseenPause{1000};

Rect RectOf(const X11WindowInfo& window) {
  return Rect{window.x, window.y, window.x + window.width, window.y + window.height};
}

bool Contains(const std::vector<XWindowId>& windows, XWindowId window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// "window 0x2a00001 keeps", or "windows 0x2a00001, 0x2c00001 keep".
std::string DescribeWindows(const std::vector<XWindowId>& windows) {
  std::ostringstream text;
  text << (windows.size() == 1 ? "window " : "windows ") << std::hex;
  for (std::size_t i = 0; i < windows.size(); ++i)
    text << (i > 0 ? ", 0x" : "0x") << windows[i];
  text << (windows.size() == 1 ? " keeps" : " keep");
  return text.str();
}

bool SameArea(const X11WindowHost& host, const SaverWindowPlan& plan) {
  return host.Area().area == plan.area;
}

// The window an event is about, or 0 (raw input).
XWindowId WindowOf(const XEvent& event) {
  switch (event.type) {
    case GenericEvent:
      return 0;
    case GraphicsExpose:
      return event.xgraphicsexpose.drawable;
    case NoExpose:
      return event.xnoexpose.drawable;
    default:
      return event.xany.window;
  }
}

}  // namespace

X11SaverDisplay::X11SaverDisplay(X11Display& display, const SaverRequest& request,
                                 RegistryFactory& registry, PowerState asleep,
                                 UnseenClock unseen_clock)
    : display_(display),
      request_(request),
      registry_(registry),
      setup_(SetupFor(request)),
      scale_(DisplayScale(display.get(), request.scale)),
      asleep_(asleep ? std::move(asleep) : [&display] { return display.MonitorsAsleep(); }),
      unseen_clock_(unseen_clock ? std::move(unseen_clock)
                                 : [] { return std::chrono::steady_clock::now(); }) {}

X11SaverDisplay::~X11SaverDisplay() = default;

void X11SaverDisplay::Open(SaverRun& run) {
  if (setup_.kind == X11WindowKind::kSaver) {
    Cover(run, Plans());
  } else {
    hosts_.push_back(std::make_unique<X11WindowHost>(display_, setup_, X11SaverPlace{{}, scale_}));
    run.Add(*hosts_.back(), 0);
  }
  // The host's place, read before the window exists; a host that is gone gives 0 by 0.
  if (setup_.kind == X11WindowKind::kPreview) {
    preview_size_ = Primary().ForeignSize().value_or(ScreenSize{});
  }
}

void X11SaverDisplay::Place() {
  if (preview_size_) Primary().SetBounds(0, 0, preview_size_->Width, preview_size_->Height);
}

void X11SaverDisplay::Show() {
  for (std::size_t i = hosts_.size(); i-- > 0;)  // the primary last: it takes the focus
    hosts_[i]->Show();
}

bool X11SaverDisplay::Wait(SaverRun& run) {
  Display* d = display_.get();
  const bool ticking = run.TicksAllowed() && !MonitorsAsleep();
  XFlush(d);
  // The first pass looks at the connection and the pipe without waiting.
  bool x_readable = true, stop_readable = true;
  if (!first_pass_) {
    std::array<pollfd, 2> fds = {pollfd{display_.Fd(), POLLIN, 0},
                                 pollfd{signals_.Fd(), POLLIN, 0}};
    // Events Xlib has already read (while flushing, say) would not wake the poll.
    const auto sleep = XEventsQueued(d, QueuedAlready) > 0
                           ? std::optional<std::chrono::milliseconds>(0)
                           : SleepFor(run.TicksAllowed() && !unseen_);
    ::poll(fds.data(), fds.size(), sleep ? static_cast<int>(sleep->count()) : -1);
    x_readable = fds[0].revents != 0;
    stop_readable = fds[1].revents != 0;
  }
  first_pass_ = false;
  const int mode = x_readable ? QueuedAfterReading : QueuedAlready;
  while (!Primary().Terminated() && XEventsQueued(d, mode) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    Dispatch(&event, run);
  }
  for (const auto& host : hosts_)
    host->RepaintExposed();
  if (!Primary().Terminated()) Primary().CheckErrors(run);
  if (!Primary().Terminated() && stop_readable && signals_.Take()) run.CloseOrDestroy();
  if (Primary().Terminated()) return false;
  unseen_ = UnseenLong(run);
  if (ticking && !unseen_ && Primary().Clock().TakeDue()) run.Tick();
  RaiseCovered();
  if (Primary().Terminated()) return false;
  if (const auto size = Primary().TakeResize()) Restart(run, *size);
  if (Primary().TakeScreenChange()) Replan(run);
  return true;
}

void X11SaverDisplay::Present() {
  for (const auto& host : hosts_)
    host->SendDrawing();
  XFlush(display_.get());
}

std::optional<std::chrono::milliseconds> X11SaverDisplay::SleepFor(bool ticks_allowed) const {
  const auto now = std::chrono::steady_clock::now();
  const auto until = [&](std::chrono::steady_clock::time_point then) {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(then - now),
                    std::chrono::milliseconds(0));
  };
  std::optional<std::chrono::milliseconds> sleep;
  if (ticks_allowed) {
    // With the monitors off, until the next look at them; a timer of 0 never ticks.
    sleep = !hosts_.front()->Clock().Running() ? std::nullopt
            : monitors_asleep_                 ? std::optional(until(next_power_check_))
                                               : hosts_.front()->Clock().TimeUntilDue();
  }
  // Wake for the next raise; a window that was left on top does not keep the loop awake.
  const bool covered =
      std::any_of(hosts_.begin(), hosts_.end(), [](const auto& host) { return host->Covered(); });
  if (covered && (!sleep || until(next_raise_) < *sleep)) sleep = until(next_raise_);
  return sleep;
}

bool X11SaverDisplay::MonitorsAsleep() {
  const auto now = std::chrono::steady_clock::now();
  if (now >= next_power_check_) {
    monitors_asleep_ = asleep_();
    next_power_check_ = now + kPowerCheckEvery;
  }
  return monitors_asleep_;
}

bool X11SaverDisplay::UnseenLong(const SaverRun& run) {
  const auto now = unseen_clock_();
  const bool seen = std::any_of(hosts_.begin(), hosts_.end(),
                                [&](const auto& host) { return run.Has(*host) && host->Seen(); });
  if (seen) {
    unseen_since_.reset();
  } else if (!unseen_since_) {
    unseen_since_ = now;
  }
  return unseen_since_ && now - *unseen_since_ >= kUnseenPause;
}

void X11SaverDisplay::Dispatch(void* raw, SaverEvents& events) {
  const XWindowId window = WindowOf(*static_cast<XEvent*>(raw));
  const auto owner = std::find_if(hosts_.begin(), hosts_.end(),
                                  [window](const auto& host) { return host->Owns(window); });
  // What is about no window of the run (raw input, the monitors) goes to the first window.
  (owner != hosts_.end() ? **owner : Primary()).Handle(raw, events);
}

void X11SaverDisplay::RaiseCovered() {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_raise_) return;
  bool any = false;
  for (const auto& host : hosts_) {
    if (!host->TakeCovered()) continue;
    any = true;
    const XWindowId cover = ForeignCover(host->Window());
    if (cover == 0 || Contains(yielded_to_, cover)) continue;
    if (FightOn(cover, now)) XRaiseWindow(display_.get(), host->Window());
  }
  if (any) next_raise_ = now + kRaiseEvery;
}

XWindowId X11SaverDisplay::ForeignCover(XWindowId window) {
  Display* d = display_.get();
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, display_.Root(), &root, &parent, &children, &count)) return 0;
  const std::unique_ptr<::Window, int (*)(void*)> held(children, XFree);
  const auto is_own = [&](::Window w) {
    return std::any_of(hosts_.begin(), hosts_.end(),
                       [&](const auto& host) { return host->Window() == w; });
  };
  const auto ours = display_.QueryWindow(window);
  if (!ours) return 0;
  for (unsigned i = count; i-- > 0;) {
    if (children[i] == window) break;  // below it nothing covers it
    if (is_own(children[i])) continue;
    const auto other = display_.QueryWindow(children[i]);
    if (other && other->viewable && Overlap(RectOf(*ours), RectOf(*other))) return children[i];
  }
  return 0;
}

bool X11SaverDisplay::FightOn(XWindowId cover, std::chrono::steady_clock::time_point now) {
  if (now - fight_.last > kFightGap) fight_ = Fight{now, now, {}, false};
  fight_.last = now;
  if (!Contains(fight_.windows, cover)) fight_.windows.push_back(cover);
  if (fight_.lost) {  // one more of the windows that won, say a locker's on another monitor
    yielded_to_.push_back(cover);
    return false;
  }
  if (now - fight_.start < kFightLimit) return true;
  fight_.lost = true;
  yielded_to_.insert(yielded_to_.end(), fight_.windows.begin(), fight_.windows.end());
  std::cerr << "cirrel: " << DescribeWindows(fight_.windows) << " covering the saver; "
            << (fight_.windows.size() == 1 ? "it is" : "they are") << " left on top\n";
  return false;
}

std::vector<SaverWindowPlan> X11SaverDisplay::Plans() {
  return SaverWindows(display_, request_.monitors.value_or(ReadMonitorChoice(registry_)), scale_);
}

// Makes the windows of the plans that no window covers yet, keeping the windows in `kept` (by
// plan), in the plans' order.
void X11SaverDisplay::Cover(SaverRun& run, const std::vector<SaverWindowPlan>& plans,
                            std::vector<std::unique_ptr<X11WindowHost>> kept) {
  kept.resize(plans.size());
  hosts_.clear();
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (kept[i]) {
      hosts_.push_back(std::move(kept[i]));
      continue;
    }
    const MonitorInfo area{plans[i].area, plans[i].scale, i == 0};
    hosts_.push_back(
        std::make_unique<X11WindowHost>(display_, setup_, X11SaverPlace{area, scale_, i > 0}));
    if (plans[i].rain) {
      // A rain added while the run goes on takes an index no rain of the run had.
      const int index = started_ && i > 0 ? ++last_index_ : plans[i].index;
      last_index_ = std::max(last_index_, index);
      run.Add(*hosts_.back(), index);
    } else {
      hosts_.back()->ShowCursor(false);  // a black window: the pointer is hidden over it too
    }
    if (started_) fresh_.push_back(hosts_.back().get());
  }
  started_ = true;
}

// The monitors changed: windows whose monitor is as it was keep their rain; the others go, and
// new monitors get windows. When the primary's monitor changed, every window starts again.
void X11SaverDisplay::Replan(SaverRun& run) {
  const auto plans = Plans();
  std::vector<std::unique_ptr<X11WindowHost>> kept(plans.size());
  const bool same_primary = SameArea(*hosts_.front(), plans.front());
  std::size_t kept_count = 0;
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    X11WindowHost& host = *hosts_[i];
    const bool rain = run.Has(host);
    const auto plan = std::find_if(plans.begin(), plans.end(), [&](const SaverWindowPlan& p) {
      return SameArea(host, p) && p.rain == rain;
    });
    const auto at = static_cast<std::size_t>(plan - plans.begin());
    if (same_primary && plan != plans.end() && !kept[at] && (at == 0) == (i == 0)) {
      kept[at] = std::move(hosts_[i]);
      ++kept_count;
    } else if (rain) {
      run.Remove(host);
    }
  }
  if (kept_count == plans.size() && kept_count == hosts_.size()) {
    hosts_ = std::move(kept);  // nothing changed
    return;
  }
  Cover(run, plans, std::move(kept));
  for (std::size_t i = fresh_.size(); i-- > 0;)  // the primary last, when it is new
    fresh_[i]->Show();
  fresh_.clear();
}

// The window the rain fills took a new size: its rain starts again at that size.
void X11SaverDisplay::Restart(SaverRun& run, ScreenSize size) {
  X11WindowHost& host = Primary();
  run.Remove(host);
  host.Follow(size);
  if (preview_size_) preview_size_ = size;
  run.Add(host, 0);
  Place();
}

int RunX11Saver(const SaverParts& parts) {
  int ended_by = 0;
  {
    X11Display display;
    X11SaverDisplay windows(display, parts.request, parts.registry);
    SaverRun run(parts);
    run.Run(windows);
    ended_by = windows.EndedBy();
  }
  // Windows closed and the display let go: a run that a signal ended ends by it, as a daemon
  // expects of the programs it stops.
  if (ended_by != 0) EndBySignal(ended_by);
  return 0;
}

}  // namespace cirrel
