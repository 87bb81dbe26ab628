// The dialog's layout table against its controls.

#include <gtest/gtest.h>

#include <set>

#include "config_rig.h"

namespace cirrel::test {
namespace {

// Tests a control's run-time type with dynamic_cast against the kind the table gives; a kind
// outside the switch gives false.
bool HasKind(Control& control, ControlKind kind) {
  switch (kind) {
    case ControlKind::kGroupBox:
      return dynamic_cast<GroupBox*>(&control) != nullptr;
    case ControlKind::kLabel:
      return dynamic_cast<Label*>(&control) != nullptr;
    case ControlKind::kButton:
      return dynamic_cast<Button*>(&control) != nullptr;
    case ControlKind::kCheckBox:
      return dynamic_cast<CheckBox*>(&control) != nullptr;
    case ControlKind::kComboBox:
      return dynamic_cast<ComboBox*>(&control) != nullptr;
    case ControlKind::kEdit:
      return dynamic_cast<Edit*>(&control) != nullptr;
    case ControlKind::kSlider:
      return dynamic_cast<Slider*>(&control) != nullptr;
  }
  return false;
}

TEST(ConfigLayout, EveryRowIsOneControlOfTheFormOfItsKind) {
  DialogRig rig;
  std::set<std::string_view> names;
  for (const auto& row : ConfigLayout()) {
    // insert(...).second is false on a repeat, so a name used by two rows fails here.
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
    Control& control = rig.form.ControlNamed(row.name);
    EXPECT_TRUE(HasKind(control, row.kind)) << row.name;
    EXPECT_EQ(control.Visible(), row.looks.visible) << row.name;
    if (row.kind != ControlKind::kSlider && row.kind != ControlKind::kComboBox) {
      EXPECT_EQ(control.Caption(), row.caption) << row.name;
    }
  }
  // The table has 54 distinct rows, and a name that is not in the form throws std::out_of_range
  // rather than returning some control.
  EXPECT_EQ(names.size(), 54u);
  EXPECT_THROW(rig.form.ControlNamed("no_such_control"), std::out_of_range);
}

TEST(ConfigLayout, ParentsComeFirstAndHoldTheirChildren) {
  std::set<std::string_view> seen;
  for (const auto& row : ConfigLayout()) {
    // Bounds are relative to the parent group's origin, so a child must fit in 0..width and
    // 0..height of its group, and a top-level row in the form's client area.
    const Rect r = row.bounds;
    int width = kConfigForm.client_width;
    int height = kConfigForm.client_height;
    if (!row.parent.empty()) {
      EXPECT_TRUE(seen.count(row.parent)) << row.name << " before its parent";
      EXPECT_EQ(LayoutOf(row.parent).kind, ControlKind::kGroupBox) << row.name;
      width = LayoutOf(row.parent).bounds.Width();
      height = LayoutOf(row.parent).bounds.Height();
    }
    EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= width && r.Bottom <= height)
        << row.name << " outside its parent";
    seen.insert(row.name);
  }
}

TEST(ConfigLayout, FormBoundsAddTheParentsPlaces) {
  // FormBounds adds the places of a row's parents to its own bounds, so a child of a group comes
  // out in form coordinates.
  EXPECT_EQ(FormBounds(LayoutOf("ok_button")), (RectOfSize(208, 288, 75, 25)));
  EXPECT_EQ(FormBounds(LayoutOf("density_slider")), (RectOfSize(263, 23, 100, 22)));
  EXPECT_EQ(FormBounds(LayoutOf("custom_text")), (RectOfSize(44, 191, 141, 22)));
}

TEST(ConfigLayout, TabVisitsEachGroupsControlsInTheirTabOrder) {
  const std::vector<std::string_view> expected = {
      "ok_button",       "cancel_button",  "speed_slider",      "idle_box",
      "mirror_box",      "font_list",      "size_slider",       "bold_box",
      "digits_box",      "capitals_box",   "custom_box",        "small_letters_box",
      "punctuation_box", "high_codes_box", "control_codes_box", "often_slider",
      "custom_text",     "subtle_slider",  "flash_box",         "tracers_slider",
      "erasers_slider",  "density_slider", "scrolling_slider",  "shocks_slider"};
  // speed_slider and idle_box are listed in the tab order even though they are not shown.
  EXPECT_EQ(FocusOrder(), expected);
}

TEST(ConfigLayout, CustomCheckBoxLiesAboveTheCustomGroup) {
  const auto rows = ConfigLayout();
  const auto at = [&](std::string_view name) {
    // at gives rows.end() for a name not in the table.
    return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
  };
  EXPECT_LT(at("custom_group"), at("custom_box"));
}

// The custom characters' check box stands over the left end of its group's caption; no other
// control stands over a group it is not inside.
TEST(ConfigLayout, OnlyTheCustomCheckBoxStandsOverAGroup) {
  for (const auto& row : ConfigLayout()) {
    const ControlLayout* beneath = GroupBeneath(row);
    if (row.name == "custom_box") {
      ASSERT_NE(beneath, nullptr);
      EXPECT_EQ(beneath->name, "custom_group");
    } else {
      // gtest builds the failure message only when the check fails, which is only when beneath is
      // not null, so beneath->name is read only then.
      EXPECT_EQ(beneath, nullptr) << row.name << " over " << beneath->name;
    }
  }
}

}  // namespace
}  // namespace cirrel::test
