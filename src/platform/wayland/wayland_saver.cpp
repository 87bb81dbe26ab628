#include "platform/wayland/wayland_saver.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/forms/seed_source.h"
#include "platform/memory/memory_canvas.h"
#include "platform/posix/settings_file.h"
#include "platform/posix/signal_pipe.h"
#include "platform/posix/steady_timer.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_input.h"
#include "platform/wayland/wayland_surface.h"
#include "saver/display_scale.h"
#include "saver/monitor_layout.h"
#include "saver/saver_form.h"
#include "saver/saver_run.h"

namespace cirrel {

namespace {

constexpr int kConfigureRounds = 20;  // round trips to wait for the first configures

enum class WaylandRole { kSaver, kWallpaper };

// What every output's window shares: the one timer, the cursor display count, the end.
struct Session {
  SteadyTimer timer;
  int cursor_count = 0;
  bool quit = false;
  WaylandInput* input = nullptr;
};

// One output's window, as its form sees it: the canvas, the screen (the output's size in pixels).
class OutputHost : public SaverWindowHost {
 public:
  OutputHost(MemoryBackend& backend, Session& session, TScreenSize screen, double scale)
      : backend_(backend), session_(session), screen_(screen), scale_(scale), canvas_(backend) {}

  TCanvas& Canvas() override { return canvas_; }
  DamageCanvas& Surface() { return canvas_; }
  std::unique_ptr<TBitmap> NewBitmap() override { return std::make_unique<MemoryBitmap>(backend_); }
  TScreenSize Screen() const override { return screen_; }
  double Scale() const override { return scale_; }
  void SetBounds(int, int, int width, int height) override { canvas_.SetSize(width, height); }
  int Height() const override { return canvas_.Height(); }
  int ShowCursor(bool show) override {
    session_.cursor_count += show ? 1 : -1;
    if (session_.input) session_.input->SetPointerHidden(session_.cursor_count < 0);
    return session_.cursor_count;
  }
  void SetCapture(bool) override {}  // a layer or full-screen surface gets the input it needs
  void Terminate() override { session_.quit = true; }
  TTimer& Timer() override { return session_.timer; }
  PaletteDevice& Palette() override { return palette_; }

 private:
  MemoryBackend& backend_;
  Session& session_;
  TScreenSize screen_;
  double scale_;
  DamageCanvas canvas_;
  HandlePaletteDevice palette_;
};

std::unique_ptr<SeedSource> SeedsFor(const SaverRequest& request) {
  if (request.seed) return std::make_unique<FixedSeed>(*request.seed);
  return std::make_unique<ClockSeed>();
}

// One output's surface and the window its rain draws in (a black one without a rain).
class OutputRain {
 public:
  OutputRain(std::unique_ptr<WaylandSurface> surface, int index, bool rain)
      : surface_(std::move(surface)), index_(index), rain_(rain) {}

  WaylandSurface& Surface() { return *surface_; }
  OutputHost* Host() { return host_.get(); }
  bool NeedsRain(std::optional<double> scale) const {
    if (!surface_->Configured() || surface_->Closed()) return false;
    return !host_ || host_->Surface().Width() != surface_->PixelWidth() ||
           host_->Surface().Height() != surface_->PixelHeight() || host_->Scale() != ScaleOf(scale);
  }

  // A window at the surface's size in pixels and the output's scale, with a new rain of the run
  // in it; or, for an output without a rain, a black canvas of that size.
  void StartRain(MemoryBackend& backend, Session& session, SaverRun& run,
                 std::optional<double> scale) {
    Forget(run);
    host_ = std::make_unique<OutputHost>(
        backend, session, TScreenSize{surface_->PixelWidth(), surface_->PixelHeight()},
        ScaleOf(scale));
    if (rain_) {
      run.Add(*host_, index_);
    } else {
      host_->SetBounds(0, 0, surface_->PixelWidth(), surface_->PixelHeight());
    }
  }

  // Its rain leaves the run, before the window goes.
  void Forget(SaverRun& run) {
    if (host_ && run.Has(*host_)) run.Remove(*host_);
  }

  // The scale the rain is drawn at: --scale, else the output's (fractional where the compositor
  // gives one), within the scales a display may have.
  double ScaleOf(std::optional<double> scale) const {
    if (scale) return *scale;
    const double output =
        static_cast<double>(surface_->Scale120()) / WaylandSurface::kScaleDenominator;
    return std::clamp(output, kMinScale, kMaxScale);
  }

  void SendFrame() {
    if (!host_) return;
    surface_->AddDamage(host_->Surface().TakeDamage());
    surface_->Present(host_->Surface());
  }

 private:
  std::unique_ptr<WaylandSurface> surface_;
  int index_;
  bool rain_;
  std::unique_ptr<OutputHost> host_;
};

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

  ~WaylandSaverDisplay() override {
    run_ = nullptr;
    session_.input = nullptr;
    rains_.clear();
    input_.reset();
  }

  // The signal that ended the run, or 0.
  int EndedBy() const { return signals_.Received(); }

  void Open(SaverRun& run) override {
    run_ = &run;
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
    if (rains_.empty() && role_ == WaylandRole::kSaver) {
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
    if (role_ == WaylandRole::kSaver && rains_.empty()) return false;  // no outputs left
    if (signals_.Take()) {
      run.CloseOrDestroy();
      return false;
    }
    if (run.TicksAllowed() && session_.timer.TakeDue()) run.Tick();
    return !session_.quit;
  }

  void Present() override {
    for (auto& rain : rains_)
      rain->SendFrame();
  }

 private:
  bool AllConfigured() const {
    return std::all_of(rains_.begin(), rains_.end(), [](const auto& rain) {
      return rain->Surface().Configured() || rain->Surface().Closed();
    });
  }

  void AddOutput(WaylandOutput& output) {
    const WaylandSurfaceKind kind =
        role_ == WaylandRole::kWallpaper ? WaylandSurfaceKind::kBackground
        : display_.Globals().layer_shell ? WaylandSurfaceKind::kOverlay
                                         : WaylandSurfaceKind::kFullscreen;
    auto surface = std::make_unique<WaylandSurface>(display_, output, kind, kApplicationTitle);
    // With the primary's rain only, the other outputs are black; a span over outputs of their
    // own sizes and scales is not made: each output then has its rain, as with every monitor.
    const int index = next_index_++;
    const bool rain = role_ == WaylandRole::kWallpaper || choice_ != MonitorChoice::kPrimary;
    rains_.push_back(std::make_unique<OutputRain>(std::move(surface), index, rain || index == 0));
  }

  void RemoveOutput(WaylandOutput& output) {
    std::erase_if(rains_, [&](const auto& rain) {
      if (&rain->Surface().Output() != &output) return false;
      Forget(*rain);
      return true;
    });
  }

  void Forget(OutputRain& rain) {
    if (run_) rain.Forget(*run_);
    if (input_) input_->Forget(rain.Surface().Surface());
  }

  bool PlaceOf(wl_surface* surface, int& x, int& y) const {
    for (const auto& rain : rains_) {
      if (rain->Surface().Surface() == surface) {
        x = rain->Surface().Output().x;
        y = rain->Surface().Output().y;
        return true;
      }
    }
    return false;
  }

  // Surfaces the compositor closed, and rains to start at a surface's (new) size.
  void Reconcile() {
    const auto closed = [](const auto& rain) { return rain->Surface().Closed(); };
    if (std::any_of(rains_.begin(), rains_.end(), closed)) {
      // A surface closes when its output goes; the output's removal may follow in the same
      // batch of events, and then only that rain goes.
      display_.Roundtrip();
      for (auto& rain : rains_) {
        if (!rain->Surface().Closed()) continue;
        if (role_ == WaylandRole::kSaver && rain->Host() && run_->Has(*rain->Host())) {
          run_->CloseOrDestroy();
          return;
        }
      }
      std::erase_if(rains_, [&](const auto& rain) {
        if (!closed(rain)) return false;
        Forget(*rain);
        return true;
      });
    }
    for (auto& rain : rains_) {
      if (rain->NeedsRain(request_.scale))
        rain->StartRain(memory_, session_, *run_, request_.scale);
    }
  }

  void WaitForEvents(SaverRun& run) {
    wl_display* d = display_.get();
    // Events already queued go to the top of the loop first, which acts on what they change.
    if (wl_display_prepare_read(d) != 0) return;
    // A full socket keeps the rest of the requests: the wait then also wakes when it drains.
    const bool unsent = wl_display_flush(d) < 0 && errno == EAGAIN;
    const short display_events = static_cast<short>(POLLIN | (unsent ? POLLOUT : 0));
    std::array<pollfd, 2> fds = {pollfd{display_.Fd(), display_events, 0},
                                 pollfd{signals_.Fd(), POLLIN, 0}};
    const auto wait = run.TicksAllowed() ? session_.timer.TimeUntilDue() : std::nullopt;
    ::poll(fds.data(), fds.size(), wait ? static_cast<int>(wait->count()) : -1);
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
  Session session_;
  std::unique_ptr<WaylandInput> input_;
  std::vector<std::unique_ptr<OutputRain>> rains_;
  SaverRun* run_ = nullptr;
  int next_index_ = 0;
  bool first_pass_ = true;
};

}  // namespace

int RunWaylandSaver(const SaverRequest& request) {
  int ended_by = 0;
  {
    const auto seeds = SeedsFor(request);
    SettingsFileRegistry stored(request.settings_dir);
    OverlayRegistry registry(stored, request.overrides, request.ignore_stored);
    FileProfiles stored_profiles(request.settings_dir);
    OverlayProfiles profiles(stored_profiles, request.interval, request.ignore_stored);
    WaylandSaverDisplay display(request, request.monitors.value_or(ReadMonitorChoice(registry)));
    SaverRun run(rmSaver, *seeds, registry, profiles, request.ticks);
    run.Run(display);
    ended_by = display.EndedBy();
  }
  // Surfaces gone and the connection closed: a run that a signal ended ends by it.
  if (ended_by != 0) EndBySignal(ended_by);
  return 0;
}

}  // namespace cirrel
