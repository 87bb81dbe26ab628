#pragma once

// Command-line options that stand in for stored settings for one run: how an option's text
// becomes a stored value, and the registry and profile views that put them over what is stored.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/stored/profile.h"
#include "platform/stored/registry.h"
#include "settings/rain_settings.h"

namespace cirrel {

struct SettingOverride {
  std::string name;  // the stored value's name, "Tracers"
  RegValue value;
};

// How a setting option's text reads.
enum class SettingForm {
  kNumber,    // a 32-bit whole number, stored as it is (the saver clamps it as a stored value)
  kCellSize,  // a cell edge in pixels from CellSizes, stored as its index
  kText,      // a text, stored as REG_SZ
  kFlag,      // no text: --NAME stores 1, --no-NAME stores 0
  kGlyphSet,  // font, katakana, binary or hex, stored as 0 to 3
  kColour,    // RRGGBB in hexadecimal, stored as the number 0x00RRGGBB
};

// The names of the glyph sets, in the order of their stored numbers.
inline constexpr const char* kGlyphSetNames[] = {"font", "katakana", "binary", "hex"};

// The stored value that the text of `option` stands for. Raises std::invalid_argument with a
// one-line message naming the option when the text is wrong.
RegValue SettingOptionValue(SettingForm form, const std::string& option, const std::string& text);

// Sets the override of `name`, replacing an earlier one.
void PutOverride(std::vector<SettingOverride>& list, const std::string& name,
                 const RegValue& value);

// The stored settings with the overrides on top. With no overrides it reads exactly what is
// stored. With some, a store whose settings are not in force ("FirstUse" not 0, or no key) reads
// as the first-use settings, so that an option changes only its own setting. With ignore_stored,
// the store is never read: the first-use settings with the overrides on top.
class OverlayRegistry : public RegistryFactory {
 public:
  OverlayRegistry(RegistryFactory& stored, std::vector<SettingOverride> overrides,
                  bool ignore_stored = false)
      : stored_(&stored), overrides_(std::move(overrides)), ignore_stored_(ignore_stored) {}
  std::unique_ptr<Registry> Create() override;

 private:
  RegistryFactory* stored_;
  std::vector<SettingOverride> overrides_;
  bool ignore_stored_;
};

// CONTROL.INI with the timer interval of the command line: `interval` stands in for the stored
// Speed; with ignore_stored and no interval, the profile reads as missing (the default interval).
class OverlayProfiles : public ProfileFactory {
 public:
  OverlayProfiles(ProfileFactory& stored, std::optional<std::int32_t> interval, bool ignore_stored)
      : stored_(&stored), interval_(interval), ignore_stored_(ignore_stored) {}
  std::unique_ptr<IniFile> OpenControlIni() override;

 private:
  ProfileFactory* stored_;
  std::optional<std::int32_t> interval_;
  bool ignore_stored_;
};

// The settings as the dialog stores them: "FirstUse" 0 and every value the saver reads, in its
// order. The speed and cell size are stored as the steps that give them (see SpeedForSleepTime
// and CellSizeIndexFor).
std::vector<SettingOverride> StoredRainSettings(const RainSettings& settings);

// The saver's first-use settings as they would be stored.
std::vector<SettingOverride> FirstUseValues();

// The values the saver reads on their own, whether the other settings are in force or not.
std::vector<const char*> IndependentValues();

// Whether the settings of the open key are in force: "FirstUse" reads as 0.
bool SettingsInForce(Registry& registry);

// What the settings stored with the options stood on.
enum class StoredOver {
  kStored,     // the settings in force, every one of them readable
  kCompleted,  // the settings in force, with the ones missing or of another type first-use ones
  kFirstUse,   // no settings in force: the first-use ones
};

// Stores the options over the settings in force, in one pass over the store (read and written
// under one lock): "FirstUse" 0 and every other value the saver reads in turn, so that its
// reading never stops early. A value it could not read, or every value when no settings are in
// force, takes its first-use value. The values read on their own (GlyphSet, RainColour) and any
// other value of the key stay as they are unless an option gives them. Raises RegistryError
// when the settings cannot be stored.
StoredOver StoreSettingOptions(RegistryFactory& registry,
                               const std::vector<SettingOverride>& options);

}  // namespace cirrel
