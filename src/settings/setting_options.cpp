/*
 * Turns a setting option's text into the stored value of its form, and lays such values over the
 * stored settings in two ways. SettingOptionValue checks and converts the text, and PutOverride
 * keeps one entry per name. StoreSettingOptions writes the options into the store, on top of the
 * settings in force or the first-use ones. OverlayRegistry instead builds a read-only in-memory
 * store for one run from the same layering, served through ListStore, and OverlayProfiles does the
 * same for the timer interval in CONTROL.INI. SettingsInForce and FirstUseValues are the shared
 * test and the shared base list of both paths.
 */
#include "settings/setting_options.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>

#include "platform/text/shown_text.h"
#include "platform/text/str_to_int.h"
#include "platform/text/windows_1252.h"
#include "settings/application_title.h"
#include "settings/schema.h"

namespace cirrel {

namespace {

// The text must convert, and it must not be empty or start with a space, so " 7" is refused
// whatever the conversion gives.
std::int32_t Number(const std::string& option, const std::string& text) {
  const auto value = TryStrToInt(text);
  if (!value || text.empty() || text.front() == ' ') {
    throw std::invalid_argument(option + " takes a whole number, not " + ShownValue(text));
  }
  return *value;
}

// Returns the position of the pixel size in CellSizes, not the pixels. A number that is not in the
// list is refused, and the message spells the list out.
std::int32_t CellSizeIndex(const std::string& option, const std::string& text) {
  const std::int32_t pixels = Number(option, text);
  const auto found = std::find(CellSizes.begin(), CellSizes.end(), pixels);
  if (found == CellSizes.end()) {
    throw std::invalid_argument(option + " takes 8, 12, 16, 24, 36, 48, 72 or 90, not " +
                                ShownValue(text));
  }
  return static_cast<std::int32_t>(found - CellSizes.begin());
}

// The stored number is the name's index in kGlyphSetNames, so "binary" gives 2. Matching is exact,
// so "Hex" is refused.
std::int32_t GlyphSetNumber(const std::string& option, const std::string& text) {
  for (std::size_t i = 0; i < std::size(kGlyphSetNames); ++i) {
    if (text == kGlyphSetNames[i]) return static_cast<std::int32_t>(i);
  }
  throw std::invalid_argument(option + " takes font, katakana, binary or hex, not " +
                              ShownValue(text));
}

// Exactly six hexadecimal digits, in either case, are accepted. The result fits in 24 bits, so the
// cast cannot overflow: "00FF00" gives 0x00FF00, which is 65280.
std::int32_t ColourNumber(const std::string& option, const std::string& text) {
  const bool hex = text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
                     return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                   });
  if (!hex) {
    throw std::invalid_argument(option + " takes a colour as six hexadecimal digits RRGGBB, not " +
                                ShownValue(text));
  }
  return static_cast<std::int32_t>(std::stoul(text, nullptr, 16));
}

// A registry store that answers from a list of values and opens any key.
class ListStore : public RegistryStore {
 public:
  explicit ListStore(std::vector<SettingOverride> values) : values_(std::move(values)) {}
  bool Open(const std::string&, bool) override { return true; }
  // Answers from the first entry of that name. PutOverride keeps one entry per name, so no later
  // duplicate is hidden behind it.
  std::optional<RegValue> Query(const std::string& name) override {
    for (const auto& item : values_) {
      if (item.name == name) return item.value;
    }
    return std::nullopt;
  }
  // Every write through this store fails, so it only ever serves reads.
  bool Set(const std::string&, const RegValue&) override { return false; }
  void Close() override {}

 private:
  std::vector<SettingOverride> values_;
};

}  // namespace

// The numeric forms all become DWORDs. Only kText falls out of the switch to the text path below.
RegValue SettingOptionValue(SettingForm form, const std::string& option, const std::string& text) {
  switch (form) {
    case SettingForm::kNumber:
      return DwordValue(Number(option, text));
    case SettingForm::kCellSize:
      return DwordValue(CellSizeIndex(option, text));
    case SettingForm::kFlag:
      // Any text other than "0" turns the flag on. ReadArguments passes "1" for --NAME and "0" for
      // --no-NAME.
      return DwordValue(text == "0" ? 0 : 1);
    case SettingForm::kGlyphSet:
      return DwordValue(GlyphSetNumber(option, text));
    case SettingForm::kColour:
      return DwordValue(ColourNumber(option, text));
    case SettingForm::kText:
      break;
  }
  // A REG_SZ text ends at its first zero byte, so text that holds one could not be stored as
  // given.
  if (text.find('\0') != std::string::npos) {
    throw std::invalid_argument(option + " text holds a zero byte");
  }
  // A terminal gives UTF-8; stored text is Windows-1252.
  return StringValue(Windows1252FromUtf8(text));
}

// Replaces the first entry with that name in place, keeping its position; a new name goes at the
// end. So "--tracers 1" followed by "--tracers 3" leaves a single entry, holding 3.
void PutOverride(std::vector<SettingOverride>& list, const std::string& name,
                 const RegValue& value) {
  for (auto& item : list) {
    if (item.name == name) {
      item.value = value;
      return;
    }
  }
  list.push_back(SettingOverride{name, value});
}

// FirstUse goes first with 0, which marks the rest as in force. The speed and the cell size are
// turned from the sleep time and the pixel size into the steps they are stored as.
std::vector<SettingOverride> StoredRainSettings(const RainSettings& s) {
  const auto d = [](std::int32_t v) { return DwordValue(v); };
  const auto flag = [](bool v) { return DwordValue(v ? 1 : 0); };
  return {{value::FirstUse, d(0)},
          {value::Speed, d(SpeedForSleepTime(s.sleep_time_ms))},
          {value::Tracers, d(s.tracers)},
          {value::Erasers, d(s.erasers)},
          {value::Density, d(s.density)},
          {value::Scrolling, d(s.scrolling)},
          {value::Shocks, d(s.shocks)},
          {value::CustomSubtle, d(s.custom_subtle)},
          {value::CustomOften, d(s.custom_often)},
          {value::CellSize, d(CellSizeIndexFor(s.cell_size))},
          {value::CustomText, StringValue(s.custom_text)},
          {value::FontName, StringValue(s.font_name)},
          {value::FontBold, flag(s.font_bold)},
          {value::FontMirror, flag(s.mirrored)},
          {value::FontFlash, flag(s.font_flash)},
          {value::TextA1, flag(s.classes[0])},
          {value::TextA2, flag(s.classes[1])},
          {value::TextA3, flag(s.classes[2])},
          {value::TextA4, flag(s.classes[3])},
          {value::TextA5, flag(s.classes[4])},
          {value::TextA6, flag(s.classes[5])},
          {value::TextA7, flag(s.classes[6])},
          {value::Idle, flag(s.idle)}};
}

// Includes FirstUse 0, so storing this list puts the first-use settings in force.
std::vector<SettingOverride> FirstUseValues() {
  return StoredRainSettings(FirstUseRainSettings());
}

std::vector<const char*> IndependentValues() {
  return {value::GlyphSet, value::RainColour};
}

// The settings are in force only when FirstUse reads as false. Any RegistryError while reading it
// counts as not in force.
bool SettingsInForce(Registry& registry) {
  try {
    return !registry.ReadBool(value::FirstUse);
  } catch (const RegistryError&) {
    return false;
  }
}

namespace {

// The stored value as the saver reads it, or nothing when the reading would stop at it (or, for
// a text, finds none).
std::optional<RegValue> ReadableValue(Registry& registry, const SettingOverride& first_use) {
  // A DWORD entry is read as an integer whatever is stored. A text entry first needs a raw value
  // to exist, so a missing text counts as unreadable. A RegistryError also gives nothing, so the
  // caller falls back to the first-use value.
  try {
    if (first_use.value.type != RegType::kString)
      return DwordValue(registry.ReadInteger(first_use.name));
    if (!registry.RawValue(first_use.name)) return std::nullopt;
    return StringValue(registry.ReadString(first_use.name));
  } catch (const RegistryError&) {
    return std::nullopt;
  }
}

}  // namespace

StoredOver StoreSettingOptions(RegistryFactory& factory,
                               const std::vector<SettingOverride>& options) {
  const auto registry = factory.Create();
  // BeginUpdate and EndUpdate bracket both the reads and the writes, so the values read are the
  // ones the writes land on.
  registry->BeginUpdate();
  if (!registry->OpenKey(kSettingsKey, true)) registry->CannotOpen(kSettingsKey);
  std::vector<SettingOverride> values = FirstUseValues();
  // Starts as kFirstUse and becomes kStored when settings are in force. It drops to kCompleted as
  // soon as any one value cannot be read and keeps its first-use value.
  StoredOver over = StoredOver::kFirstUse;
  if (SettingsInForce(*registry)) {
    over = StoredOver::kStored;
    for (auto& item : values) {
      if (const auto stored = ReadableValue(*registry, item)) {
        item.value = *stored;
      } else {
        over = StoredOver::kCompleted;
      }
    }
  }
  // Options land last. Each one replaces its name in the list, or is appended when the list lacks
  // that name, such as GlyphSet or RainColour.
  for (const auto& option : options)
    PutOverride(values, option.name, option.value);
  // Every listed value is rewritten, even one that was read back unchanged, so all of them end up
  // present with the type of their list entry.
  for (const auto& item : values)
    registry->WriteValue(item.name, item.value);
  registry->EndUpdate();
  return over;
}

std::unique_ptr<Registry> OverlayRegistry::Create() {
  // With nothing to lay over and the store to be read, the stored registry is used directly.
  if (overrides_.empty() && !ignore_stored_) return stored_->Create();
  // Take what is stored, as raw values, when it is in force.
  std::vector<SettingOverride> values = FirstUseValues();
  if (!ignore_stored_) {
    auto stored = stored_->Create();
    // The first-use values are replaced only when the key opens and its settings are in force. A
    // name the store lacks is then left out of the list, not given its first-use value.
    if (stored->OpenKey(kSettingsKey, false) && SettingsInForce(*stored)) {
      values.clear();
      for (const auto& item : FirstUseValues()) {
        if (auto raw = stored->RawValue(item.name)) values.push_back({item.name, *raw});
      }
    }
    // GlyphSet and RainColour are copied whenever they are present, in force or not, because they
    // are read on their own.
    for (const char* name : IndependentValues()) {
      if (auto raw = stored->RawValue(name)) values.push_back({name, *raw});
    }
  }
  for (const auto& item : overrides_)
    PutOverride(values, item.name, item.value);
  // The result reads only from the built list; the stored registry opened above is not kept.
  auto registry = std::make_unique<Registry>(std::make_unique<ListStore>(std::move(values)));
  return registry;
}

std::unique_ptr<IniFile> OverlayProfiles::OpenControlIni() {
  // A command-line interval becomes a one-section INI text, under the application title, that
  // holds only Speed. The stored file is not consulted at all.
  if (interval_) {
    return std::make_unique<IniText>("[" + std::string(kApplicationTitle) +
                                     "]\nSpeed=" + std::to_string(*interval_) + "\n");
  }
  // With the store ignored and no interval there is no profile, which reads as missing.
  if (ignore_stored_) return nullptr;
  return stored_->OpenControlIni();
}

}  // namespace cirrel
