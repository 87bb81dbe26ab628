#include "platform/x11/x11_saver.h"

#include <memory>

#include "platform/posix/settings_file.h"
#include "platform/posix/signal_pipe.h"
#include "platform/seed_source.h"

namespace cirrel {

namespace {

X11HostSetup SetupFor(const SaverLaunch& launch) {
  X11HostSetup setup;
  setup.title = kApplicationTitle;
  if (launch.daemon) {
    setup.kind = X11WindowKind::Daemon;
    setup.foreign = launch.daemon->root ? 0 : launch.daemon->window;
  } else if (launch.mode == rmPreview) {
    setup.kind = X11WindowKind::Preview;
    setup.foreign = launch.preview_parent;
  }
  return setup;
}

std::unique_ptr<SeedSource> SeedsFor(const SaverLaunch& launch) {
  if (launch.seed) return std::make_unique<FixedSeed>(*launch.seed);
  return std::make_unique<ClockSeed>();
}

}  // namespace

int RunX11Saver(const SaverLaunch& launch) {
  int ended_by = 0;
  {
    X11Display display;
    SignalPipe signals;
    X11WindowHost host(display, SetupFor(launch));
    const auto seeds = SeedsFor(launch);
    TRandom random(*seeds);
    SettingsFileRegistry stored(launch.settings_dir);
    OverlayRegistry registry(stored, launch.overrides, launch.ignore_stored);
    FileProfiles stored_profiles(launch.settings_dir);
    OverlayProfiles profiles(stored_profiles, launch.interval, launch.ignore_stored);
    PaletteUnit palette;
    const RunMode mode = launch.daemon ? rmSaver : launch.mode;
    TSaverForm form(mode, SaverServices{host, random, registry, profiles, palette});

    // The host's place, read before the window exists; a host that is gone gives 0 by 0.
    const TScreenSize preview_rect =
        mode == rmPreview ? host.ForeignSize().value_or(TScreenSize{}) : TScreenSize{};
    form.FormCreate();
    if (mode == rmPreview) host.SetBounds(0, 0, preview_rect.Width, preview_rect.Height);
    form.FormShow();
    host.Show();
    form.FormActivate();
    SaverFormEvents events(form);
    host.Run(events, &signals, launch.ticks);
    ended_by = signals.Received();
  }
  // Windows closed and the display let go: a run that a signal ended ends by it, as a daemon
  // expects of the programs it stops.
  if (ended_by != 0) EndBySignal(ended_by);
  return 0;
}

}  // namespace cirrel
