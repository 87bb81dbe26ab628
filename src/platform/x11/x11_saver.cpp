#include "platform/x11/x11_saver.h"

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "platform/forms/seed_source.h"
#include "platform/posix/settings_file.h"
#include "platform/posix/signal_pipe.h"
#include "saver/display_scale.h"
#include "saver/monitor_layout.h"
#include "saver/saver_group.h"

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

// Every event of the run reaches the primary's rain: it holds the keyboard and the pointer, and
// when it closes, the others follow. The one timer ticks every rain.
class GroupEvents : public X11WindowEvents {
 public:
  explicit GroupEvents(SaverGroup& group) : group_(group) {}
  void Tick() override { group_.Tick(); }
  void KeyDown() override { group_.Primary().FormKeyDown(); }
  void MouseDown() override { group_.Primary().FormMouseDown(); }
  void MouseMove(int x, int y) override { group_.Primary().FormMouseMove(x, y); }
  void CloseOrDestroy() override { group_.Primary().WndProcCloseOrDestroy(); }

 private:
  SaverGroup& group_;
};

}  // namespace

int RunX11Saver(const SaverRequest& launch) {
  int ended_by = 0;
  {
    X11Display display;
    SignalPipe signals;
    const auto seeds = SeedsFor(launch);
    SettingsFileRegistry stored(launch.settings_dir);
    OverlayRegistry registry(stored, launch.overrides, launch.ignore_stored);
    FileProfiles stored_profiles(launch.settings_dir);
    OverlayProfiles profiles(stored_profiles, launch.interval, launch.ignore_stored);
    const RunMode mode = launch.daemon ? rmSaver : launch.mode;
    const double scale = ScaleFor(launch, display);
    const X11HostSetup setup = SetupFor(launch);

    // The preview and the daemon's window are one window; the full-screen saver covers monitors.
    std::vector<SaverWindowPlan> plans = {SaverWindowPlan{{}, scale}};
    if (setup.kind == X11WindowKind::kSaver) {
      plans = SaverWindows(display, launch.monitors.value_or(ReadMonitorChoice(registry)), scale);
    }
    std::vector<std::unique_ptr<X11WindowHost>> hosts;
    SaverGroup group(mode, *seeds, registry, profiles);
    for (std::size_t i = 0; i < plans.size(); ++i) {
      X11SaverPlace place{std::nullopt, plans[i].scale, i > 0};
      if (setup.kind == X11WindowKind::kSaver) {
        const TRect& a = plans[i].area;
        place.area = MonitorArea{a.Left, a.Top, a.Right - a.Left, a.Bottom - a.Top, i == 0};
      }
      hosts.push_back(std::make_unique<X11WindowHost>(display, setup, place));
      if (plans[i].rain) {
        group.Add(*hosts.back(), plans[i].index);
      } else {
        hosts.back()->ShowCursor(false);  // a black window: the pointer is hidden over it too
      }
    }
    X11WindowHost& primary = *hosts.front();

    // The host's place, read before the window exists; a host that is gone gives 0 by 0.
    const TScreenSize preview_rect =
        mode == rmPreview ? primary.ForeignSize().value_or(TScreenSize{}) : TScreenSize{};
    for (std::size_t i = 0; i < group.Size(); ++i)
      group.At(i).FormCreate();
    if (mode == rmPreview) primary.SetBounds(0, 0, preview_rect.Width, preview_rect.Height);
    for (std::size_t i = 0; i < group.Size(); ++i)
      group.At(i).FormShow();
    // The primary last: it takes the keyboard when shown.
    for (std::size_t i = hosts.size(); i-- > 0;)
      hosts[i]->Show();
    for (std::size_t i = 0; i < group.Size(); ++i)
      group.At(i).FormActivate();
    GroupEvents events(group);
    std::vector<X11WindowHost*> companions;
    for (std::size_t i = 1; i < hosts.size(); ++i)
      companions.push_back(hosts[i].get());
    primary.Run(events, &signals, launch.ticks, companions);
    group.CloseOthers();
    ended_by = signals.Received();
  }
  // Windows closed and the display let go: a run that a signal ended ends by it, as a daemon
  // expects of the programs it stops.
  if (ended_by != 0) EndBySignal(ended_by);
  return 0;
}

}  // namespace cirrel
