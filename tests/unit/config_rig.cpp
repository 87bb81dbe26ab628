/*
 * Reads a SettingsDialog's controls into compact values that tests can compare: slider positions
 * as a vector of integers, and check boxes or the enabled state of the custom-character controls
 * as strings of '0' and '1'. Each helper walks a fixed list of the form's members, so the order of
 * that list is the order of the result.
 */
#include "config_rig.h"

#include <cstdio>

namespace cirrel::test {

std::vector<std::int32_t> SliderPositions(SettingsDialog& f) {
  std::vector<std::int32_t> positions;
  for (const Slider* slider :
       {&f.speed_slider, &f.tracers_slider, &f.erasers_slider, &f.density_slider,
        &f.scrolling_slider, &f.shocks_slider, &f.subtle_slider, &f.often_slider, &f.size_slider}) {
    positions.push_back(slider->Position());
  }
  return positions;
}

std::string CheckStates(SettingsDialog& f) {
  std::string states;
  for (const CheckBox* box : {&f.bold_box, &f.mirror_box, &f.flash_box, &f.digits_box,
                              &f.capitals_box, &f.small_letters_box, &f.control_codes_box,
                              &f.punctuation_box, &f.high_codes_box, &f.custom_box, &f.idle_box}) {
    states += box->Checked() ? '1' : '0';
  }
  return states;
}

std::string CustomEnabled(SettingsDialog& f) {
  std::string states;
  // The list mixes a text control, sliders and labels, so each is cast to const Control* to give
  // the braced list one element type to deduce.
  for (const Control* control :
       {static_cast<const Control*>(&f.custom_text), static_cast<const Control*>(&f.often_slider),
        static_cast<const Control*>(&f.subtle_slider), static_cast<const Control*>(&f.never_label),
        static_cast<const Control*>(&f.always_label), static_cast<const Control*>(&f.obvious_label),
        static_cast<const Control*>(&f.subtle_label)}) {
    states += control->Enabled() ? '1' : '0';
  }
  return states;
}

}  // namespace cirrel::test
