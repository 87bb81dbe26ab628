#pragma once

// SettingsDialog, the configuration dialog's logic: its controls, what happens when the user works
// with them, and how the stored settings are loaded into them and written back on OK. A view
// (FLTK, Win32) builds widgets from the layout table, mirrors these controls and forwards the
// user's input; the dialog itself knows nothing of any window system.

#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/controls.h"
#include "config/dialog_services.h"
#include "config/layout.h"

namespace cirrel {

class SettingsDialog {
 public:
  explicit SettingsDialog(ConfigServices services);
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // Fills the font list with the installed font names and the controls with the stored settings;
  // a control whose value is not stored shows the dialog's default. A stored value of another
  // type ends the load, and the controls after it show their defaults as well.
  void Load(const std::vector<std::string>& font_names);

  // Writes every control's value in one pass over the store and closes the dialog. A write that
  // fails ends the writing, the values before it stay stored; a key that can be neither opened
  // nor created stores nothing. Either way the dialog closes all the same and the
  // RegistryError is passed on.
  void StoreAndClose();
  // Closes the dialog and stores nothing.
  void Cancel();
  // The size label shows the cell edge in pixels of the size slider's position.
  void ShowCellSize();
  // The custom box changed: the custom-character controls follow it.
  void CustomBoxClicked();
  // A click on the custom group checks the custom box; it never unchecks it.
  void CustomGroupClicked();
  // The link label: opens the project's page; the dialog stays open.
  void OpenProjectPage();
  // Enables the seven custom-character controls when the custom box is checked, else disables
  // them; they keep their values either way.
  void EnableCustomControls();
  void Close();

  // The control named in the layout table; throws std::out_of_range for any other name.
  Control& ControlNamed(std::string_view name);

  Button ok_button = Made<Button>("ok_button");
  Button cancel_button = Made<Button>("cancel_button");
  Label notice = Made<Label>("notice");
  GroupBox speed_group = Made<GroupBox>("speed_group");
  Label low_label = Made<Label>("low_label");
  Label medium_label = Made<Label>("medium_label");
  Label high_label = Made<Label>("high_label");
  Label fastest_label = Made<Label>("fastest_label");
  Slider speed_slider = Made<Slider>("speed_slider");
  GroupBox display_text_group = Made<GroupBox>("display_text_group");
  Label font_label = Made<Label>("font_label");
  Label size_label = Made<Label>("size_label");
  Label cell_size_label = Made<Label>("cell_size_label");
  Label style_label = Made<Label>("style_label");
  CheckBox mirror_box = Made<CheckBox>("mirror_box");
  ComboBox font_list = Made<ComboBox>("font_list");
  Slider size_slider = Made<Slider>("size_slider");
  CheckBox bold_box = Made<CheckBox>("bold_box");
  GroupBox effect_group = Made<GroupBox>("effect_group");
  Label shocks_none_label = Made<Label>("shocks_none_label");
  Label many_label = Made<Label>("many_label");
  Label tracers_label = Made<Label>("tracers_label");
  Label erasers_label = Made<Label>("erasers_label");
  Label density_label = Made<Label>("density_label");
  Label empty_label = Made<Label>("empty_label");
  Label full_label = Made<Label>("full_label");
  Label scrolling_label = Made<Label>("scrolling_label");
  Label scrolling_none_label = Made<Label>("scrolling_none_label");
  Label fast_label = Made<Label>("fast_label");
  Slider tracers_slider = Made<Slider>("tracers_slider");
  Slider erasers_slider = Made<Slider>("erasers_slider");
  Slider density_slider = Made<Slider>("density_slider");
  Slider scrolling_slider = Made<Slider>("scrolling_slider");
  Label link = Made<Label>("link");
  CheckBox digits_box = Made<CheckBox>("digits_box");
  Label allow_label = Made<Label>("allow_label");
  CheckBox capitals_box = Made<CheckBox>("capitals_box");
  CheckBox custom_box = Made<CheckBox>("custom_box");
  CheckBox small_letters_box = Made<CheckBox>("small_letters_box");
  CheckBox punctuation_box = Made<CheckBox>("punctuation_box");
  CheckBox high_codes_box = Made<CheckBox>("high_codes_box");
  CheckBox control_codes_box = Made<CheckBox>("control_codes_box");
  GroupBox custom_group = Made<GroupBox>("custom_group");
  Label never_label = Made<Label>("never_label");
  Label always_label = Made<Label>("always_label");
  Slider often_slider = Made<Slider>("often_slider");
  Edit custom_text = Made<Edit>("custom_text");
  Label subtle_label = Made<Label>("subtle_label");
  Slider subtle_slider = Made<Slider>("subtle_slider");
  Label obvious_label = Made<Label>("obvious_label");
  CheckBox idle_box = Made<CheckBox>("idle_box");
  Slider shocks_slider = Made<Slider>("shocks_slider");
  Label shocks_label = Made<Label>("shocks_label");
  CheckBox flash_box = Made<CheckBox>("flash_box");

 private:
  // A control in its design state, as the layout table gives it.
  template <typename Kind>
  static Kind Made(std::string_view name) {
    const ControlLayout& row = LayoutOf(name);
    if constexpr (std::is_same_v<Kind, Slider>) {
      return Slider(std::string(name), row.slider.max, row.slider.position, row.looks.visible);
    } else {
      return Kind(std::string(name), std::string(row.caption), row.looks.visible);
    }
  }

  std::array<Control*, 54> AllControls();
  void LoadStored(Registry& registry);
  void ShowDefaults();
  void WriteAll(Registry& registry);
  void SelectFont(const std::string& name);

  ConfigServices services_;
  bool first_use_seen_ = false;
};

}  // namespace cirrel
