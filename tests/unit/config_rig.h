#pragma once

// A configuration dialog over a throwaway settings folder, with a launcher and a closer that
// only record what they were asked to do.

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_form.h"
#include "test_support.h"

namespace cirrel::test {

class RecordingLauncher : public LinkLauncher {
 public:
  void Open(const std::string& address) override { opened.push_back(address); }
  std::vector<std::string> opened;
};

class CountingCloser : public DialogCloser {
 public:
  void Close() override { ++closes; }
  int closes = 0;
};

// The installed fonts the dialog is shown, unsorted and in mixed case.
inline const std::vector<std::string> kInstalledFonts = {
    "Tahoma", "Liberation Mono", "courier new", "DejaVu Sans", "Arial", "Courier New"};

struct DialogRig {
  explicit DialogRig(RegistryFactory* registry_override = nullptr)
      : form({registry_override ? *registry_override : registry, launcher, closer}) {}

  void Store(const std::vector<std::string>& lines) const {
    dir.Write("settings.reg", SettingsText(lines));
  }
  void Open(const std::vector<std::string>& fonts = kInstalledFonts) { form.Load(fonts); }
  std::string File() const { return dir.Read("settings.reg"); }

  TempDir dir;
  SettingsFileRegistry registry{dir.Path()};
  RecordingLauncher launcher;
  CountingCloser closer;
  SettingsDialog form;
};

// settings.reg as the settings file writes it, holding these lines in this order.
inline std::string WrittenFile(const std::vector<std::string>& lines) {
  return SettingsText(lines) + "\r\n";
}

// The nine slider positions in the order the dialog reads and writes them: speed, tracers,
// erasers, density, scrolling, shocks, subtle, often, size.
std::vector<std::int32_t> SliderPositions(SettingsDialog& form);

// The eleven check boxes as '0' and '1' in the order the dialog reads and writes them: bold,
// mirror, flash, 0-9, A-Z, a-z, #01-1F, #21-5F, #80-FF, custom, idle.
std::string CheckStates(SettingsDialog& form);

// The enabled state of the seven custom-character controls as '0' and '1'.
std::string CustomEnabled(SettingsDialog& form);

}  // namespace cirrel::test
