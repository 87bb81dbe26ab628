#include "platform/x11/x11_saver.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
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
  } else if (launch.mode == rmPreview) {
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
        TRect{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))}, scale});
  }
  return plans;
}

// The run's windows on one X display: one per monitor (the primary's first) or one span for the
// full-screen saver, else the preview's or the daemon's one window. The full-screen saver follows
// the monitors as they come, go or change; the preview and the daemon's window follow the size of
// the window they fill, each change starting the rain again at the new size.
class X11SaverDisplay : public SaverDisplay {
 public:
  X11SaverDisplay(X11Display& display, const SaverRequest& request, RegistryFactory& registry)
      : display_(display),
        request_(request),
        registry_(registry),
        setup_(SetupFor(request)),
        scale_(DisplayScale(display.get(), request.scale)) {}

  void Open(SaverRun& run) override {
    if (setup_.kind == X11WindowKind::kSaver) {
      Cover(run, Plans());
    } else {
      hosts_.push_back(
          std::make_unique<X11WindowHost>(display_, setup_, X11SaverPlace{{}, scale_}));
      run.Add(*hosts_.back(), 0);
    }
    // The host's place, read before the window exists; a host that is gone gives 0 by 0.
    if (setup_.kind == X11WindowKind::kPreview) {
      preview_size_ = Primary().ForeignSize().value_or(TScreenSize{});
    }
  }

  void Place() override {
    if (preview_size_) Primary().SetBounds(0, 0, preview_size_->Width, preview_size_->Height);
  }

  void Show() override {
    for (std::size_t i = hosts_.size(); i-- > 0;)  // the primary last: it takes the focus
      hosts_[i]->Show();
  }

  bool Wait(SaverRun& run) override {
    if (!Primary().Pass(run, &signals_, run.TicksAllowed(), companions_)) return false;
    if (const auto size = Primary().TakeResize()) Restart(run, *size);
    if (Primary().TakeScreenChange()) Replan(run);
    return true;
  }

  void Present() override {
    for (const auto& host : hosts_)
      host->SendDrawing();
    XFlush(display_.get());
  }

  int EndedBy() const { return signals_.Received(); }

 private:
  X11WindowHost& Primary() { return *hosts_.front(); }

  std::vector<SaverWindowPlan> Plans() {
    return SaverWindows(display_, request_.monitors.value_or(ReadMonitorChoice(registry_)), scale_);
  }

  // Makes the windows of the plans that no window covers yet, keeping the windows in `kept` (by
  // plan), in the plans' order.
  void Cover(SaverRun& run, const std::vector<SaverWindowPlan>& plans,
             std::vector<std::unique_ptr<X11WindowHost>> kept = {}) {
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
    companions_.clear();
    for (std::size_t i = 1; i < hosts_.size(); ++i)
      companions_.push_back(hosts_[i].get());
    started_ = true;
  }

  // The monitors changed: windows whose monitor is as it was keep their rain; the others go, and
  // new monitors get windows. When the primary's monitor changed, every window starts again.
  void Replan(SaverRun& run) {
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

  static bool SameArea(const X11WindowHost& host, const SaverWindowPlan& plan) {
    return host.Area().area == plan.area;
  }

  // The window the rain fills took a new size: its rain starts again at that size.
  void Restart(SaverRun& run, TScreenSize size) {
    X11WindowHost& host = Primary();
    run.Remove(host);
    host.Follow(size);
    if (preview_size_) preview_size_ = size;
    run.Add(host, 0);
    Place();
  }

  X11Display& display_;
  const SaverRequest& request_;
  RegistryFactory& registry_;
  X11HostSetup setup_;
  double scale_;
  SignalPipe signals_;
  std::vector<std::unique_ptr<X11WindowHost>> hosts_;
  std::vector<X11WindowHost*> companions_;
  std::vector<X11WindowHost*> fresh_;  // made after the start, to show
  std::optional<TScreenSize> preview_size_;
  bool started_ = false;
  int last_index_ = 0;
};

}  // namespace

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
