#include "config_rig.h"

#include <cstdio>

namespace cirrel::test {

std::vector<std::int32_t> SliderPositions(TfrmConfig& f) {
  std::vector<std::int32_t> positions;
  for (const TTrackBar* slider : {&f.TrackBarPriority, &f.TrackBarTracers, &f.TrackBarErasers,
                                  &f.TrackBarDensity, &f.TrackBarScroll, &f.TrackBarShocks,
                                  &f.TrackBarSubtle, &f.TrackBarOften, &f.TrackBarSize}) {
    positions.push_back(slider->Position());
  }
  return positions;
}

std::string CheckStates(TfrmConfig& f) {
  std::string states;
  for (const TCheckBox* box : {&f.CheckBoxBold, &f.CheckBoxMirror, &f.CheckBoxFlash, &f.CheckBoxA1,
                               &f.CheckBoxA2, &f.CheckBoxA3, &f.CheckBoxA4, &f.CheckBoxA5,
                               &f.CheckBoxA6, &f.CheckBoxA7, &f.CheckBoxProcIdle}) {
    states += box->Checked() ? '1' : '0';
  }
  return states;
}

std::string CustomEnabled(TfrmConfig& f) {
  std::string states;
  for (const TControl* control :
       {static_cast<const TControl*>(&f.TextCustom), static_cast<const TControl*>(&f.TrackBarOften),
        static_cast<const TControl*>(&f.TrackBarSubtle), static_cast<const TControl*>(&f.Label4),
        static_cast<const TControl*>(&f.Label5), static_cast<const TControl*>(&f.Label18),
        static_cast<const TControl*>(&f.Label6)}) {
    states += control->Enabled() ? '1' : '0';
  }
  return states;
}

}  // namespace cirrel::test
