#pragma once

// TfrmConfig, the configuration dialog's logic: its controls, what happens when the user works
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

class TfrmConfig {
 public:
  explicit TfrmConfig(ConfigServices services);
  TfrmConfig(const TfrmConfig&) = delete;
  TfrmConfig& operator=(const TfrmConfig&) = delete;

  // Fills the font list with the installed font names and the controls with the stored settings;
  // a control whose value is not stored shows the dialog's default. A stored value of another
  // type ends the load, and the controls after it show their defaults as well.
  void FormCreate(const std::vector<std::string>& font_names);
  void FormClose() {}

  // Writes every control's value in one pass over the store and closes the dialog. A write that
  // fails ends the writing, the values before it stay stored; a key that can be neither opened
  // nor created stores nothing. Either way the dialog closes all the same and the
  // ERegistryException is passed on.
  void butOKClick();
  void butCancelClick();
  void TrackBarSizeChange();
  void CheckBoxA7Click();
  void GroupBoxCustomClick();
  void Label2Click();
  void UpdateCustomControls();
  void Close();

  // The control named in the layout table; throws std::out_of_range for any other name.
  TControl& Control(std::string_view name);

  TButton butOK = Made<TButton>("butOK");
  TButton butCancel = Made<TButton>("butCancel");
  TLabel Label13 = Made<TLabel>("Label13");
  TGroupBox GroupBox1 = Made<TGroupBox>("GroupBox1");
  TLabel LabelPriLow = Made<TLabel>("LabelPriLow");
  TLabel LabelPriMed = Made<TLabel>("LabelPriMed");
  TLabel LabelPriHigh = Made<TLabel>("LabelPriHigh");
  TLabel LabelPriFastest = Made<TLabel>("LabelPriFastest");
  TTrackBar TrackBarPriority = Made<TTrackBar>("TrackBarPriority");
  TGroupBox GroupBox2 = Made<TGroupBox>("GroupBox2");
  TLabel LabelFont = Made<TLabel>("LabelFont");
  TLabel LabelSize = Made<TLabel>("LabelSize");
  TLabel LabelFontSize = Made<TLabel>("LabelFontSize");
  TLabel Label1 = Made<TLabel>("Label1");
  TCheckBox CheckBoxMirror = Made<TCheckBox>("CheckBoxMirror");
  TComboBox ComboBoxFonts = Made<TComboBox>("ComboBoxFonts");
  TTrackBar TrackBarSize = Made<TTrackBar>("TrackBarSize");
  TCheckBox CheckBoxBold = Made<TCheckBox>("CheckBoxBold");
  TGroupBox GroupBox5 = Made<TGroupBox>("GroupBox5");
  TLabel Label8 = Made<TLabel>("Label8");
  TLabel Label9 = Made<TLabel>("Label9");
  TLabel Label10 = Made<TLabel>("Label10");
  TLabel Label11 = Made<TLabel>("Label11");
  TLabel Label7 = Made<TLabel>("Label7");
  TLabel Label12 = Made<TLabel>("Label12");
  TLabel Label14 = Made<TLabel>("Label14");
  TLabel Label15 = Made<TLabel>("Label15");
  TLabel Label16 = Made<TLabel>("Label16");
  TLabel Label17 = Made<TLabel>("Label17");
  TTrackBar TrackBarTracers = Made<TTrackBar>("TrackBarTracers");
  TTrackBar TrackBarErasers = Made<TTrackBar>("TrackBarErasers");
  TTrackBar TrackBarDensity = Made<TTrackBar>("TrackBarDensity");
  TTrackBar TrackBarScroll = Made<TTrackBar>("TrackBarScroll");
  TLabel Label2 = Made<TLabel>("Label2");
  TCheckBox CheckBoxA1 = Made<TCheckBox>("CheckBoxA1");
  TLabel Label3 = Made<TLabel>("Label3");
  TCheckBox CheckBoxA2 = Made<TCheckBox>("CheckBoxA2");
  TCheckBox CheckBoxA7 = Made<TCheckBox>("CheckBoxA7");
  TCheckBox CheckBoxA3 = Made<TCheckBox>("CheckBoxA3");
  TCheckBox CheckBoxA5 = Made<TCheckBox>("CheckBoxA5");
  TCheckBox CheckBoxA6 = Made<TCheckBox>("CheckBoxA6");
  TCheckBox CheckBoxA4 = Made<TCheckBox>("CheckBoxA4");
  TGroupBox GroupBoxCustom = Made<TGroupBox>("GroupBoxCustom");
  TLabel Label4 = Made<TLabel>("Label4");
  TLabel Label5 = Made<TLabel>("Label5");
  TTrackBar TrackBarOften = Made<TTrackBar>("TrackBarOften");
  TEdit TextCustom = Made<TEdit>("TextCustom");
  TLabel Label6 = Made<TLabel>("Label6");
  TTrackBar TrackBarSubtle = Made<TTrackBar>("TrackBarSubtle");
  TLabel Label18 = Made<TLabel>("Label18");
  TCheckBox CheckBoxProcIdle = Made<TCheckBox>("CheckBoxProcIdle");
  TTrackBar TrackBarShocks = Made<TTrackBar>("TrackBarShocks");
  TLabel Label19 = Made<TLabel>("Label19");
  TCheckBox CheckBoxFlash = Made<TCheckBox>("CheckBoxFlash");

 private:
  // A control in its design state, as the layout table gives it.
  template <typename Control>
  static Control Made(std::string_view name) {
    const ControlLayout& row = LayoutOf(name);
    if constexpr (std::is_same_v<Control, TTrackBar>) {
      return TTrackBar(std::string(name), row.slider.max, row.slider.position, row.looks.visible);
    } else {
      return Control(std::string(name), std::string(row.caption), row.looks.visible);
    }
  }

  std::array<TControl*, 54> AllControls();
  void LoadStored(TRegistry& registry);
  void ShowDefaults();
  void WriteAll(TRegistry& registry);
  void SelectFont(const std::string& name);

  ConfigServices services_;
  bool FFirstUseSeen = false;
};

}  // namespace cirrel
