#pragma once

// The run of the saver, written once for every platform and every mode (full screen, preview, a
// daemon's window, the wallpaper, and the recorder, whose wait ticks and whose present appends a
// frame). It owns the windows' rains (one per window, added and removed as outputs come and go),
// applies the input rule once (every input goes to the primary's rain, whose end ends them all),
// honours the tick limit, and ends by input, by the window's loss or by a signal. A backend
// supplies the windows, their canvases, the events and the clock through SaverDisplay, with the
// same verbs on X11, Wayland and Win32; it decides nothing about the rain.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/seed_source.h"
#include "platform/window.h"
#include "saver/saver_events.h"
#include "saver/saver_group.h"
#include "saver/saver_request.h"
#include "saver/saver_window.h"

namespace cirrel {

class SaverRun;

// A backend's side of the run.
class SaverDisplay {
 public:
  virtual ~SaverDisplay() = default;
  // Makes the windows the run starts with and hands each to SaverRun::Add.
  virtual void Open(SaverRun& run) = 0;
  // After the rains were created: a window that takes its size from elsewhere (a preview from
  // its host) gets it now.
  virtual void Place() {}
  // Maps the windows; the one that takes the keyboard last.
  virtual void Show() = 0;
  // Waits for what comes next and hands it to the run: input, the clock's tick (only while
  // SaverRun::TicksAllowed), windows that come (Add) or go (Remove), the window's loss, a signal.
  // False once the run has ended: a rain closed the run, or no window is left.
  virtual bool Wait(SaverRun& run) = 0;
  // Sends what the windows' canvases hold to the display.
  virtual void Present() = 0;
};

// What a run is made of. Start-up puts it together once for every display (the request, the
// seed source, the stored settings with the command line's options over them, CONTROL.INI with
// the interval over it); it outlives the run.
struct SaverParts {
  const SaverRequest& request;
  SeedSource& seeds;
  RegistryFactory& registry;
  ProfileFactory& profiles;
};

class SaverRun : public SaverEvents {
 public:
  // `tick_limit`: no rain ticks after that many ticks since it started (the windows stay until
  // they end as usual).
  SaverRun(RunMode mode, SeedSource& seeds, RegistryFactory& registry, ProfileFactory& profiles,
           std::optional<std::int64_t> tick_limit = std::nullopt);
  // The run the parts ask for: its rains' mode (RainMode) and the request's tick limit.
  explicit SaverRun(const SaverParts& parts);
  SaverRun(const SaverRun&) = delete;
  SaverRun& operator=(const SaverRun&) = delete;

  // A window of the run with a rain drawn at its own size and scale: index 0 is the primary's,
  // which uses the program's generator as a one-window run does; the others mix their index into
  // the seed. A window added once the run has started starts its rain at once.
  SaverWindow& Add(SaverWindowHost& host, int index);
  // The window has gone (its output was taken away); its rain goes with it.
  void Remove(SaverWindowHost& host);
  bool Has(const SaverWindowHost& host) const;

  // Creates, places, shows and activates the rains, then hands the run to the display until it
  // ends; then closes the other rains.
  void Run(SaverDisplay& display);
  // Creates, places, shows and activates the rains as Run does, and leaves the ticks to the
  // caller (the benchmarks, which time them).
  void Start(SaverDisplay& display);

  bool TicksAllowed() const { return group_.Ticking(tick_limit_); }
  // A display that knows the limit only once the rains are shown (the recorder's default, ten
  // seconds at the timer's interval) sets it before the first tick.
  void LimitTicks(std::optional<std::int64_t> tick_limit) { tick_limit_ = tick_limit; }
  std::size_t Size() const { return group_.Size(); }
  SaverWindow& At(std::size_t i) { return group_.At(i); }

  void Tick() override;
  void KeyDown(KeyStroke key) override;
  void MouseDown(MouseButton button) override;
  void MouseMove(int x, int y) override;
  void MousePlaced(int x, int y) override;
  void Activate() override;
  void CloseOrDestroy() override;

 private:
  void StartRain(SaverWindow& form);

  SaverGroup group_;
  std::optional<std::int64_t> tick_limit_;
  bool started_ = false;
};

}  // namespace cirrel
