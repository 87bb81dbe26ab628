#include "platform/x11/x11_saver.h"

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "platform/forms/seed_source.h"
#include "platform/posix/settings_file.h"
#include "platform/posix/signal_pipe.h"
#include "saver/display_scale.h"
#include "saver/monitor_layout.h"
#include "platform/x11/x11_window.h"
#include "saver/saver_run.h"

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

std::unique_ptr<SeedSource> SeedsFor(const SaverRequest& launch) {
  if (launch.seed) return std::make_unique<FixedSeed>(*launch.seed);
  return std::make_unique<ClockSeed>();
}

// The display's scale: --scale, else Xft.dpi / 96, else 1. One X screen has one dpi.
double ScaleFor(const SaverRequest& launch, const X11Display& display) {
  if (launch.scale) return *launch.scale;
  const auto dpi = display.ResourceDpi();
  return dpi ? ScaleForDpi(*dpi) : 1.0;
}

// The full-screen saver's windows: one per monitor, the primary's first, or one span.
std::vector<SaverWindowPlan> SaverWindows(X11Display& display, MonitorChoice choice, double scale) {
  std::vector<MonitorInfo> monitors;
  for (const MonitorArea& m : QueryMonitors(display)) {
    monitors.push_back(
        MonitorInfo{TRect{m.x, m.y, m.x + m.width, m.y + m.height}, scale, m.primary});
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
// full-screen saver, else the preview's or the daemon's one window.
class X11SaverDisplay : public SaverDisplay {
 public:
  X11SaverDisplay(X11Display& display, const SaverRequest& request, RegistryFactory& registry)
      : display_(display), request_(request), registry_(registry) {}

  void Open(SaverRun& run) override {
    const double scale = ScaleFor(request_, display_);
    const X11HostSetup setup = SetupFor(request_);
    std::vector<SaverWindowPlan> plans = {SaverWindowPlan{{}, scale}};
    if (setup.kind == X11WindowKind::kSaver) {
      plans =
          SaverWindows(display_, request_.monitors.value_or(ReadMonitorChoice(registry_)), scale);
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
      X11SaverPlace place{std::nullopt, plans[i].scale, i > 0};
      if (setup.kind == X11WindowKind::kSaver) {
        const TRect& a = plans[i].area;
        place.area = MonitorArea{a.Left, a.Top, a.Right - a.Left, a.Bottom - a.Top, i == 0};
      }
      hosts_.push_back(std::make_unique<X11WindowHost>(display_, setup, place));
      if (plans[i].rain) {
        run.Add(*hosts_.back(), plans[i].index);
      } else {
        hosts_.back()->ShowCursor(false);  // a black window: the pointer is hidden over it too
      }
    }
    for (std::size_t i = 1; i < hosts_.size(); ++i)
      companions_.push_back(hosts_[i].get());
    // The host's place, read before the window exists; a host that is gone gives 0 by 0.
    if (request_.mode == rmPreview && !request_.daemon) {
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
    return Primary().Pass(run, &signals_, run.TicksAllowed(), companions_);
  }

  void Present() override {
    for (const auto& host : hosts_)
      host->SendDrawing();
    XFlush(display_.get());
  }

  int EndedBy() const { return signals_.Received(); }

 private:
  X11WindowHost& Primary() { return *hosts_.front(); }

  X11Display& display_;
  const SaverRequest& request_;
  RegistryFactory& registry_;
  SignalPipe signals_;
  std::vector<std::unique_ptr<X11WindowHost>> hosts_;
  std::vector<X11WindowHost*> companions_;
  std::optional<TScreenSize> preview_size_;
};

}  // namespace

int RunX11Saver(const SaverRequest& request) {
  int ended_by = 0;
  {
    X11Display display;
    const auto seeds = SeedsFor(request);
    SettingsFileRegistry stored(request.settings_dir);
    OverlayRegistry registry(stored, request.overrides, request.ignore_stored);
    FileProfiles stored_profiles(request.settings_dir);
    OverlayProfiles profiles(stored_profiles, request.interval, request.ignore_stored);
    X11SaverDisplay windows(display, request, registry);
    SaverRun run(request.daemon ? rmSaver : request.mode, *seeds, registry, profiles,
                 request.ticks);
    run.Run(windows);
    ended_by = windows.EndedBy();
  }
  // Windows closed and the display let go: a run that a signal ended ends by it, as a daemon
  // expects of the programs it stops.
  if (ended_by != 0) EndBySignal(ended_by);
  return 0;
}

}  // namespace cirrel
