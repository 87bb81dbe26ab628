#pragma once

// One saver window: its rain and its window rules, with the services they reach the platform
// through. It draws only through the canvas of its host.

#include <cstdint>

#include "platform/stored/profile.h"
#include "platform/stored/registry.h"
#include "platform/window.h"
#include "saver/palette.h"
#include "saver/rain.h"
#include "saver/random.h"
#include "saver/run_mode.h"
#include "saver/window_rules.h"

namespace cirrel {

// What the saver window needs besides its window.
struct SaverServices {
  SaverWindowHost& host;
  RandomGenerator& random;
  RegistryFactory& registry;
  ProfileFactory& profiles;
  PaletteSession& palette;
};

class SaverWindow {
 public:
  SaverWindow(RunMode mode, SaverServices services);
  SaverWindow(const SaverWindow&) = delete;
  SaverWindow& operator=(const SaverWindow&) = delete;

  // The window's life as a run drives it: sized to the screen with the rain loaded from the
  // stored settings and the pointer hidden; the saver palette and the profile's timer speed;
  // the focus.
  void Create();
  void Show();
  void Activate() { rules_.Activate(); }

  // The clock's tick, and the window's input (see WindowRules).
  void Tick() { rain_.Tick(); }
  void KeyDown(KeyStroke key) { rules_.KeyDown(key); }
  void MouseDown(MouseButton button) { rules_.MouseDown(button); }
  void MouseMove(std::int32_t x, std::int32_t y) { rules_.MouseMove(x, y); }
  void MousePlaced(std::int32_t x, std::int32_t y) { rules_.MousePlaced(x, y); }
  void CloseOrDestroy() { rules_.CloseOrDestroy(); }
  void Close() { rules_.Close(); }

  cirrel::Rain& rain() { return rain_; }
  const cirrel::Rain& rain() const { return rain_; }
  WindowRules& rules() { return rules_; }

 private:
  SaverServices services_;
  cirrel::Rain rain_;
  WindowRules rules_;
};

}  // namespace cirrel
