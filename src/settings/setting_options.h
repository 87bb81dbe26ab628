#pragma once

// Command-line options that stand in for stored settings for one run, and the registry view that
// puts them over what is stored.

#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace cirrel {

struct SettingOverride {
  std::string name;  // the stored value's name, "Tracers"
  RegValue value;
};

// One line per option, for --help.
std::string SettingOptionsHelp();

// Takes the setting options out of args and returns them in order. Raises std::invalid_argument
// with a one-line message for a malformed value or a missing one.
std::vector<SettingOverride> TakeSettingOptions(std::vector<std::string>& args);

// The stored settings with the overrides on top. With no overrides it reads exactly what is
// stored. With some, a store whose settings are not in force ("FirstUse" not 0, or no key) reads
// as the first-use settings, so that an option changes only its own setting.
class OverlayRegistry : public RegistryFactory {
 public:
  OverlayRegistry(RegistryFactory& stored, std::vector<SettingOverride> overrides)
      : stored_(&stored), overrides_(std::move(overrides)) {}
  std::unique_ptr<TRegistry> Create() override;

 private:
  RegistryFactory* stored_;
  std::vector<SettingOverride> overrides_;
};

// The saver's first-use settings as they would be stored.
std::vector<SettingOverride> FirstUseValues();

}  // namespace cirrel
