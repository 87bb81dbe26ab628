#include "settings/setting_options.h"

#include <algorithm>
#include <stdexcept>

#include "platform/str_to_int.h"
#include "platform/windows_1252.h"
#include "settings/schema.h"

namespace cirrel {

namespace {

enum class Kind { kNumber, kCellSize, kText, kFlag };

struct OptionSpec {
  const char* option;  // without the leading dashes
  const char* value;   // the stored value it stands for
  Kind kind;
  const char* help;
};

constexpr OptionSpec kOptions[] = {
    {"speed", value::Speed, Kind::kNumber, "animation step for the flash clock, 0 slow to 3 fastest"},
    {"tracers", value::Tracers, Kind::kNumber, "how often tracers start, 0 to 5"},
    {"erasers", value::Erasers, Kind::kNumber, "how often erasers start, 0 to 5"},
    {"density", value::Density, Kind::kNumber, "how full scrolled columns get, 0 to 9"},
    {"scrolling", value::Scrolling, Kind::kNumber, "how many columns scroll, 0 to 9"},
    {"shocks", value::Shocks, Kind::kNumber, "how often shock rings burst, 0 to 9"},
    {"custom-subtle", value::CustomSubtle, Kind::kNumber,
     "how strongly the custom text shows, 0 subtle to 9 obvious"},
    {"custom-often", value::CustomOften, Kind::kNumber,
     "how often the custom text is in force, 0 never to 9 always"},
    {"cell-size", value::CellSize, Kind::kCellSize, "cell edge in pixels: 8 12 16 24 36 48 72 90"},
    {"custom-text", value::CustomText, Kind::kText, "the custom characters"},
    {"font", value::FontName, Kind::kText, "the glyph font's family name"},
    {"bold", value::FontBold, Kind::kFlag, "bold glyphs"},
    {"mirror", value::FontMirror, Kind::kFlag, "glyphs mirrored left to right"},
    {"flash", value::FontFlash, Kind::kFlag, "flashing tracers (kept, no effect on the rain)"},
    {"digits", value::TextA1, Kind::kFlag, "allow 0-9"},
    {"capitals", value::TextA2, Kind::kFlag, "allow A-Z"},
    {"small-letters", value::TextA3, Kind::kFlag, "allow a-z"},
    {"control-codes", value::TextA4, Kind::kFlag, "allow the codes 1 to 31"},
    {"symbols", value::TextA5, Kind::kFlag, "allow the codes 33 to 95"},
    {"high-codes", value::TextA6, Kind::kFlag, "allow the codes 128 to 255"},
    {"custom", value::TextA7, Kind::kFlag, "mix in the custom characters"},
    {"idle", value::Idle, Kind::kFlag, "idle-time flag (kept, no effect on the rain)"},
};

std::int32_t Number(const std::string& option, const std::string& text) {
  const auto value = TryStrToInt(text);
  if (!value || text.empty() || text.front() == ' ') {
    throw std::invalid_argument("--" + option + " takes a whole number, not '" + text + "'");
  }
  return *value;
}

std::int32_t CellSizeIndex(const std::string& text) {
  const std::int32_t pixels = Number("cell-size", text);
  const auto found = std::find(CellSizes.begin(), CellSizes.end(), pixels);
  if (found == CellSizes.end()) {
    throw std::invalid_argument("--cell-size takes 8, 12, 16, 24, 36, 48, 72 or 90, not '" + text +
                                "'");
  }
  return static_cast<std::int32_t>(found - CellSizes.begin());
}

void Put(std::vector<SettingOverride>& list, const std::string& name, const RegValue& value) {
  for (auto& item : list) {
    if (item.name == name) {
      item.value = value;
      return;
    }
  }
  list.push_back(SettingOverride{name, value});
}

// A registry store that answers from a list of values and opens any key.
class ListStore : public RegistryStore {
 public:
  explicit ListStore(std::vector<SettingOverride> values) : values_(std::move(values)) {}
  bool Open(const std::string&, bool) override { return true; }
  std::optional<RegValue> Query(const std::string& name) override {
    for (const auto& item : values_) {
      if (item.name == name) return item.value;
    }
    return std::nullopt;
  }
  bool Set(const std::string&, const RegValue&) override { return false; }
  void Close() override {}

 private:
  std::vector<SettingOverride> values_;
};

}  // namespace

std::string SettingOptionsHelp() {
  std::string text;
  for (const auto& spec : kOptions) {
    std::string left = std::string("  --") + spec.option;
    if (spec.kind == Kind::kFlag) {
      left += ", --no-" + std::string(spec.option);
    } else {
      left += spec.kind == Kind::kText ? " TEXT" : " N";
    }
    left.resize(std::max<std::size_t>(left.size() + 2, 34), ' ');
    text += left + spec.help + "\n";
  }
  return text;
}

std::vector<SettingOverride> TakeSettingOptions(std::vector<std::string>& args) {
  std::vector<SettingOverride> overrides;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const OptionSpec* matched = nullptr;
    bool negated = false;
    for (const auto& spec : kOptions) {
      if (arg == std::string("--") + spec.option) matched = &spec;
      if (spec.kind == Kind::kFlag && arg == std::string("--no-") + spec.option) {
        matched = &spec;
        negated = true;
      }
    }
    if (!matched) {
      rest.push_back(arg);
      continue;
    }
    if (matched->kind == Kind::kFlag) {
      Put(overrides, matched->value, DwordValue(negated ? 0 : 1));
      continue;
    }
    if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
    const std::string& text = args[++i];
    switch (matched->kind) {
      case Kind::kNumber:
        Put(overrides, matched->value, DwordValue(Number(matched->option, text)));
        break;
      case Kind::kCellSize:
        Put(overrides, matched->value, DwordValue(CellSizeIndex(text)));
        break;
      default:
        if (text.find('\0') != std::string::npos) throw std::invalid_argument(arg + " text holds a zero byte");
        // A terminal gives UTF-8; stored text is Windows-1252.
        Put(overrides, matched->value, StringValue(Windows1252FromUtf8(text)));
        break;
    }
  }
  args = std::move(rest);
  return overrides;
}

std::vector<SettingOverride> FirstUseValues() {
  const auto d = [](std::int32_t v) { return DwordValue(v); };
  return {{value::FirstUse, d(0)},      {value::Speed, d(1)},        {value::Tracers, d(4)},
          {value::Erasers, d(3)},       {value::Density, d(7)},      {value::Scrolling, d(5)},
          {value::Shocks, d(0)},        {value::CustomSubtle, d(9)}, {value::CustomOften, d(3)},
          {value::CellSize, d(3)},      {value::CustomText, StringValue(kDefaultCustomText)},
          {value::FontName, StringValue(kDefaultFontName)},
          {value::FontBold, d(1)},      {value::FontMirror, d(1)},   {value::FontFlash, d(1)},
          {value::TextA1, d(1)},        {value::TextA2, d(1)},       {value::TextA3, d(1)},
          {value::TextA4, d(0)},        {value::TextA5, d(1)},       {value::TextA6, d(1)},
          {value::TextA7, d(0)},        {value::Idle, d(1)}};
}

std::unique_ptr<TRegistry> OverlayRegistry::Create() {
  if (overrides_.empty()) return stored_->Create();
  // Take what is stored, as raw values, when it is in force.
  std::vector<SettingOverride> values;
  {
    auto stored = stored_->Create();
    bool in_force = false;
    if (stored->OpenKey(kSettingsKey, false)) {
      try {
        in_force = !stored->ReadBool(value::FirstUse);
      } catch (const ERegistryException&) {
      }
    }
    if (in_force) {
      for (const auto& item : FirstUseValues()) {
        if (auto raw = stored->RawValue(item.name)) values.push_back({item.name, *raw});
      }
    } else {
      values = FirstUseValues();
    }
  }
  for (const auto& item : overrides_) Put(values, item.name, item.value);
  auto registry = std::make_unique<TRegistry>(std::make_unique<ListStore>(std::move(values)));
  return registry;
}

}  // namespace cirrel
