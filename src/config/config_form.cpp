#include "config/config_form.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "config/project_page.h"
#include "settings/schema.h"

namespace cirrel {

namespace {

// A stored integer and its slider, in the order they are read and written, with the clamp of
// the reading: a value below 0 becomes `below_zero`, one above `read_max` becomes `read_max`;
// setting the slider then clamps once more into its own range.
struct SliderSetting {
  const char* name;
  Slider SettingsDialog::*slider;
  std::int32_t below_zero;
  std::int32_t read_max;
};

constexpr std::array<SliderSetting, 9> kSliders = {{
    {value::Speed, &SettingsDialog::speed_slider, 0, 5},
    {value::Tracers, &SettingsDialog::tracers_slider, 0, 5},
    {value::Erasers, &SettingsDialog::erasers_slider, 0, 5},
    {value::Density, &SettingsDialog::density_slider, 0, 9},
    {value::Scrolling, &SettingsDialog::scrolling_slider, 0, 9},
    {value::Shocks, &SettingsDialog::shocks_slider, 0, 9},
    {value::CustomSubtle, &SettingsDialog::subtle_slider, 9, 9},
    {value::CustomOften, &SettingsDialog::often_slider, 3, 9},
    {value::CellSize, &SettingsDialog::size_slider, 0, 9},
}};

// A stored flag and its check box, in the order they are read and written, with the state a
// true "FirstUse" forces on the box whatever is stored.
struct FlagSetting {
  const char* name;
  CheckBox SettingsDialog::*box;
  bool first_use_state;
};

constexpr std::array<FlagSetting, 11> kFlags = {{
    {value::FontBold, &SettingsDialog::bold_box, true},
    {value::FontMirror, &SettingsDialog::mirror_box, true},
    {value::FontFlash, &SettingsDialog::flash_box, true},
    {value::TextA1, &SettingsDialog::digits_box, true},
    {value::TextA2, &SettingsDialog::capitals_box, true},
    {value::TextA3, &SettingsDialog::small_letters_box, false},
    {value::TextA4, &SettingsDialog::control_codes_box, false},
    {value::TextA5, &SettingsDialog::punctuation_box, false},
    {value::TextA6, &SettingsDialog::high_codes_box, false},
    {value::TextA7, &SettingsDialog::custom_box, false},
    {value::Idle, &SettingsDialog::idle_box, false},
}};

// The flags read before the custom controls follow "TextA7"; "Idle" comes after.
constexpr std::size_t kFlagsBeforeIdle = kFlags.size() - 1;

// The dialog's own defaults, for what is not stored.
constexpr const char* kDialogFont = "Tahoma";
constexpr std::int32_t kDialogCellSize = 2;

std::int32_t ClampedOnReading(const SliderSetting& setting, std::int32_t v) {
  if (v < 0) return setting.below_zero;
  return v > setting.read_max ? setting.read_max : v;
}

// The stored integer, or nothing when the value is not stored at all. A value of another type
// raises, as every read does.
std::optional<std::int32_t> IntegerIfStored(Registry& registry, const char* name) {
  if (!registry.RawValue(name)) return std::nullopt;
  return registry.ReadInteger(name);
}

}  // namespace

SettingsDialog::SettingsDialog(ConfigServices services) : services_(services) {
  ok_button.OnClick = [this] { StoreAndClose(); };
  cancel_button.OnClick = [this] { Cancel(); };
  size_slider.OnChange = [this] { ShowCellSize(); };
  custom_box.OnClick = [this] { CustomBoxClicked(); };
  custom_group.OnClick = [this] { CustomGroupClicked(); };
  link.OnClick = [this] { OpenProjectPage(); };
}

std::array<Control*, 54> SettingsDialog::AllControls() {
  return {&ok_button,
          &cancel_button,
          &notice,
          &speed_group,
          &low_label,
          &medium_label,
          &high_label,
          &fastest_label,
          &speed_slider,
          &display_text_group,
          &font_label,
          &size_label,
          &cell_size_label,
          &style_label,
          &mirror_box,
          &font_list,
          &size_slider,
          &bold_box,
          &effect_group,
          &shocks_none_label,
          &many_label,
          &tracers_label,
          &erasers_label,
          &density_label,
          &empty_label,
          &full_label,
          &scrolling_label,
          &scrolling_none_label,
          &fast_label,
          &tracers_slider,
          &erasers_slider,
          &density_slider,
          &scrolling_slider,
          &link,
          &digits_box,
          &allow_label,
          &capitals_box,
          &custom_box,
          &small_letters_box,
          &punctuation_box,
          &high_codes_box,
          &control_codes_box,
          &custom_group,
          &never_label,
          &always_label,
          &often_slider,
          &custom_text,
          &subtle_label,
          &subtle_slider,
          &obvious_label,
          &idle_box,
          &shocks_slider,
          &shocks_label,
          &flash_box};
}

Control& SettingsDialog::ControlNamed(std::string_view name) {
  for (Control* control : AllControls()) {
    if (control->Name() == name) return *control;
  }
  throw std::out_of_range("no control named " + std::string(name));
}

void SettingsDialog::Load(const std::vector<std::string>& font_names) {
  font_list.Clear();
  font_list.SetSorted(true);
  font_list.AddItems(font_names);

  // Every control starts at the dialog's defaults, and the stored values are loaded over them:
  // a control whose value is not stored, or that the load does not reach, keeps its default, so
  // OK never stores a blank control the user did not set (a key that holds only values of the
  // saver's, such as "GlyphSet", shows what no key shows).
  ShowDefaults();
  const auto registry = services_.registry.Create();
  first_use_seen_ = false;
  if (registry->OpenKey(kSettingsKey, false)) {
    try {
      LoadStored(*registry);
    } catch (const std::exception&) {
      // A value of another type ends the load; the rest keep their defaults.
    }
  }
}

void SettingsDialog::LoadStored(Registry& registry) {
  first_use_seen_ = IntegerIfStored(registry, value::FirstUse).value_or(0) != 0;
  for (const auto& setting : kSliders) {
    if (const auto stored = IntegerIfStored(registry, setting.name)) {
      (this->*setting.slider).SetPosition(ClampedOnReading(setting, *stored));
    }
  }
  ShowCellSize();

  // A text stored empty stands for the saver's own fall-back.
  if (registry.RawValue(value::CustomText)) {
    const std::string text = registry.ReadString(value::CustomText);
    custom_text.SetText(text.empty() ? kDefaultCustomText : text);
  }
  if (registry.RawValue(value::FontName)) {
    const std::string font = registry.ReadString(value::FontName);
    SelectFont(font.empty() ? kDefaultFontName : font);
  }

  // Every stored flag is read, even where a true "FirstUse" decides the box.
  const auto load_flag = [&](const FlagSetting& flag) {
    const auto stored = IntegerIfStored(registry, flag.name);
    if (first_use_seen_) {
      (this->*flag.box).SetChecked(flag.first_use_state);
    } else if (stored) {
      (this->*flag.box).SetChecked(*stored != 0);
    }
  };
  for (std::size_t i = 0; i < kFlagsBeforeIdle; ++i)
    load_flag(kFlags[i]);
  EnableCustomControls();
  load_flag(kFlags[kFlagsBeforeIdle]);
}

void SettingsDialog::ShowDefaults() {
  speed_slider.SetPosition(2);
  tracers_slider.SetPosition(4);
  erasers_slider.SetPosition(3);
  density_slider.SetPosition(7);
  scrolling_slider.SetPosition(5);
  shocks_slider.SetPosition(0);
  often_slider.SetPosition(3);
  subtle_slider.SetPosition(9);
  digits_box.SetChecked(true);
  capitals_box.SetChecked(true);
  small_letters_box.SetChecked(true);
  control_codes_box.SetChecked(false);
  punctuation_box.SetChecked(true);
  high_codes_box.SetChecked(true);
  custom_box.SetChecked(false);
  EnableCustomControls();
  SelectFont(kDialogFont);
  size_slider.SetPosition(kDialogCellSize);
  ShowCellSize();
  bold_box.SetChecked(false);
  mirror_box.SetChecked(false);
  flash_box.SetChecked(true);
  idle_box.SetChecked(true);
}

void SettingsDialog::SelectFont(const std::string& name) {
  font_list.SetItemIndex(font_list.IndexOf(name));
}

void SettingsDialog::StoreAndClose() {
  std::exception_ptr failure;
  {
    const auto registry = services_.registry.Create();
    try {
      // One pass: the store is taken once, every value goes in, and it is stored once.
      registry->BeginUpdate();
      if (!registry->OpenKey(kSettingsKey, true)) registry->CannotOpen(kSettingsKey);
      try {
        WriteAll(*registry);
      } catch (...) {
        failure = std::current_exception();
      }
      // The values written before a failed one are stored all the same.
      registry->EndUpdate();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  Close();
  if (failure) std::rethrow_exception(failure);
}

void SettingsDialog::WriteAll(Registry& registry) {
  registry.WriteBool(value::FirstUse, false);
  for (const auto& setting : kSliders) {
    registry.WriteInteger(setting.name, (this->*setting.slider).Position());
  }
  registry.WriteString(value::CustomText, custom_text.Text());
  registry.WriteString(value::FontName, font_list.Text());
  for (const auto& flag : kFlags)
    registry.WriteBool(flag.name, (this->*flag.box).Checked());
}

void SettingsDialog::Cancel() {
  Close();
}

void SettingsDialog::Close() {
  services_.closer.Close();
}

void SettingsDialog::ShowCellSize() {
  const auto index = static_cast<std::size_t>(size_slider.Position());
  cell_size_label.SetCaption(std::to_string(CellSizes[index]));
}

void SettingsDialog::CustomBoxClicked() {
  EnableCustomControls();
}

void SettingsDialog::CustomGroupClicked() {
  custom_box.SetChecked(true);
  EnableCustomControls();
}

void SettingsDialog::EnableCustomControls() {
  const bool custom = custom_box.Checked();
  for (Control* control :
       std::initializer_list<Control*>{&custom_text, &often_slider, &subtle_slider, &never_label,
                                       &always_label, &obvious_label, &subtle_label}) {
    control->SetEnabled(custom);
  }
}

void SettingsDialog::OpenProjectPage() {
  services_.launcher.Open(kProjectPage);
}

}  // namespace cirrel
