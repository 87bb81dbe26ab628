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
  TTrackBar TfrmConfig::*slider;
  std::int32_t below_zero;
  std::int32_t read_max;
};

constexpr std::array<SliderSetting, 9> kSliders = {{
    {value::Speed, &TfrmConfig::TrackBarPriority, 0, 5},
    {value::Tracers, &TfrmConfig::TrackBarTracers, 0, 5},
    {value::Erasers, &TfrmConfig::TrackBarErasers, 0, 5},
    {value::Density, &TfrmConfig::TrackBarDensity, 0, 9},
    {value::Scrolling, &TfrmConfig::TrackBarScroll, 0, 9},
    {value::Shocks, &TfrmConfig::TrackBarShocks, 0, 9},
    {value::CustomSubtle, &TfrmConfig::TrackBarSubtle, 9, 9},
    {value::CustomOften, &TfrmConfig::TrackBarOften, 3, 9},
    {value::CellSize, &TfrmConfig::TrackBarSize, 0, 9},
}};

// A stored flag and its check box, in the order they are read and written, with the state a
// true "FirstUse" forces on the box whatever is stored.
struct FlagSetting {
  const char* name;
  TCheckBox TfrmConfig::*box;
  bool first_use_state;
};

constexpr std::array<FlagSetting, 11> kFlags = {{
    {value::FontBold, &TfrmConfig::CheckBoxBold, true},
    {value::FontMirror, &TfrmConfig::CheckBoxMirror, true},
    {value::FontFlash, &TfrmConfig::CheckBoxFlash, true},
    {value::TextA1, &TfrmConfig::CheckBoxA1, true},
    {value::TextA2, &TfrmConfig::CheckBoxA2, true},
    {value::TextA3, &TfrmConfig::CheckBoxA3, false},
    {value::TextA4, &TfrmConfig::CheckBoxA4, false},
    {value::TextA5, &TfrmConfig::CheckBoxA5, false},
    {value::TextA6, &TfrmConfig::CheckBoxA6, false},
    {value::TextA7, &TfrmConfig::CheckBoxA7, false},
    {value::Idle, &TfrmConfig::CheckBoxProcIdle, false},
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
std::optional<std::int32_t> IntegerIfStored(TRegistry& registry, const char* name) {
  if (!registry.RawValue(name)) return std::nullopt;
  return registry.ReadInteger(name);
}

}  // namespace

TfrmConfig::TfrmConfig(ConfigServices services) : services_(services) {
  butOK.OnClick = [this] { butOKClick(); };
  butCancel.OnClick = [this] { butCancelClick(); };
  TrackBarSize.OnChange = [this] { TrackBarSizeChange(); };
  CheckBoxA7.OnClick = [this] { CheckBoxA7Click(); };
  GroupBoxCustom.OnClick = [this] { GroupBoxCustomClick(); };
  Label2.OnClick = [this] { Label2Click(); };
}

std::array<TControl*, 54> TfrmConfig::AllControls() {
  return {&butOK,           &butCancel,       &Label13,
          &GroupBox1,       &LabelPriLow,     &LabelPriMed,
          &LabelPriHigh,    &LabelPriFastest, &TrackBarPriority,
          &GroupBox2,       &LabelFont,       &LabelSize,
          &LabelFontSize,   &Label1,          &CheckBoxMirror,
          &ComboBoxFonts,   &TrackBarSize,    &CheckBoxBold,
          &GroupBox5,       &Label8,          &Label9,
          &Label10,         &Label11,         &Label7,
          &Label12,         &Label14,         &Label15,
          &Label16,         &Label17,         &TrackBarTracers,
          &TrackBarErasers, &TrackBarDensity, &TrackBarScroll,
          &Label2,          &CheckBoxA1,      &Label3,
          &CheckBoxA2,      &CheckBoxA7,      &CheckBoxA3,
          &CheckBoxA5,      &CheckBoxA6,      &CheckBoxA4,
          &GroupBoxCustom,  &Label4,          &Label5,
          &TrackBarOften,   &TextCustom,      &Label6,
          &TrackBarSubtle,  &Label18,         &CheckBoxProcIdle,
          &TrackBarShocks,  &Label19,         &CheckBoxFlash};
}

TControl& TfrmConfig::Control(std::string_view name) {
  for (TControl* control : AllControls()) {
    if (control->Name() == name) return *control;
  }
  throw std::out_of_range("no control named " + std::string(name));
}

void TfrmConfig::FormCreate(const std::vector<std::string>& font_names) {
  ComboBoxFonts.Clear();
  ComboBoxFonts.SetSorted(true);
  ComboBoxFonts.AddItems(font_names);

  // Every control starts at the dialog's defaults, and the stored values are loaded over them:
  // a control whose value is not stored, or that the load does not reach, keeps its default, so
  // OK never stores a blank control the user did not set (a key that holds only values of the
  // saver's, such as "GlyphSet", shows what no key shows).
  ShowDefaults();
  const auto registry = services_.registry.Create();
  FFirstUseSeen = false;
  if (registry->OpenKey(kSettingsKey, false)) {
    try {
      LoadStored(*registry);
    } catch (const std::exception&) {
      // A value of another type ends the load; the rest keep their defaults.
    }
  }
}

void TfrmConfig::LoadStored(TRegistry& registry) {
  FFirstUseSeen = IntegerIfStored(registry, value::FirstUse).value_or(0) != 0;
  for (const auto& setting : kSliders) {
    if (const auto stored = IntegerIfStored(registry, setting.name)) {
      (this->*setting.slider).SetPosition(ClampedOnReading(setting, *stored));
    }
  }
  TrackBarSizeChange();

  // A text stored empty stands for the saver's own fall-back.
  if (registry.RawValue(value::CustomText)) {
    const std::string text = registry.ReadString(value::CustomText);
    TextCustom.SetText(text.empty() ? kDefaultCustomText : text);
  }
  if (registry.RawValue(value::FontName)) {
    const std::string font = registry.ReadString(value::FontName);
    SelectFont(font.empty() ? kDefaultFontName : font);
  }

  // Every stored flag is read, even where a true "FirstUse" decides the box.
  const auto load_flag = [&](const FlagSetting& flag) {
    const auto stored = IntegerIfStored(registry, flag.name);
    if (FFirstUseSeen) {
      (this->*flag.box).SetChecked(flag.first_use_state);
    } else if (stored) {
      (this->*flag.box).SetChecked(*stored != 0);
    }
  };
  for (std::size_t i = 0; i < kFlagsBeforeIdle; ++i)
    load_flag(kFlags[i]);
  UpdateCustomControls();
  load_flag(kFlags[kFlagsBeforeIdle]);
}

void TfrmConfig::ShowDefaults() {
  TrackBarPriority.SetPosition(2);
  TrackBarTracers.SetPosition(4);
  TrackBarErasers.SetPosition(3);
  TrackBarDensity.SetPosition(7);
  TrackBarScroll.SetPosition(5);
  TrackBarShocks.SetPosition(0);
  TrackBarOften.SetPosition(3);
  TrackBarSubtle.SetPosition(9);
  CheckBoxA1.SetChecked(true);
  CheckBoxA2.SetChecked(true);
  CheckBoxA3.SetChecked(true);
  CheckBoxA4.SetChecked(false);
  CheckBoxA5.SetChecked(true);
  CheckBoxA6.SetChecked(true);
  CheckBoxA7.SetChecked(false);
  UpdateCustomControls();
  SelectFont(kDialogFont);
  TrackBarSize.SetPosition(kDialogCellSize);
  TrackBarSizeChange();
  CheckBoxBold.SetChecked(false);
  CheckBoxMirror.SetChecked(false);
  CheckBoxFlash.SetChecked(true);
  CheckBoxProcIdle.SetChecked(true);
}

void TfrmConfig::SelectFont(const std::string& name) {
  ComboBoxFonts.SetItemIndex(ComboBoxFonts.IndexOf(name));
}

void TfrmConfig::butOKClick() {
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

void TfrmConfig::WriteAll(TRegistry& registry) {
  registry.WriteBool(value::FirstUse, false);
  for (const auto& setting : kSliders) {
    registry.WriteInteger(setting.name, (this->*setting.slider).Position());
  }
  registry.WriteString(value::CustomText, TextCustom.Text());
  registry.WriteString(value::FontName, ComboBoxFonts.Text());
  for (const auto& flag : kFlags)
    registry.WriteBool(flag.name, (this->*flag.box).Checked());
}

void TfrmConfig::butCancelClick() {
  Close();
}

void TfrmConfig::Close() {
  services_.closer.Close();
}

void TfrmConfig::TrackBarSizeChange() {
  const auto index = static_cast<std::size_t>(TrackBarSize.Position());
  LabelFontSize.SetCaption(std::to_string(CellSizes[index]));
}

void TfrmConfig::CheckBoxA7Click() {
  UpdateCustomControls();
}

void TfrmConfig::GroupBoxCustomClick() {
  CheckBoxA7.SetChecked(true);
  UpdateCustomControls();
}

void TfrmConfig::UpdateCustomControls() {
  const bool custom = CheckBoxA7.Checked();
  for (TControl* control : std::initializer_list<TControl*>{
           &TextCustom, &TrackBarOften, &TrackBarSubtle, &Label4, &Label5, &Label18, &Label6}) {
    control->SetEnabled(custom);
  }
}

void TfrmConfig::Label2Click() {
  services_.launcher.Open(kProjectPage);
}

}  // namespace cirrel
