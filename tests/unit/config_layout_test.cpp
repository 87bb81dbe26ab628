// The dialog's layout table against its controls.

#include <gtest/gtest.h>

#include <set>

#include "config_rig.h"

namespace cirrel::test {
namespace {

bool HasKind(TControl& control, ControlKind kind) {
  switch (kind) {
    case ControlKind::kGroupBox:
      return dynamic_cast<TGroupBox*>(&control) != nullptr;
    case ControlKind::kLabel:
      return dynamic_cast<TLabel*>(&control) != nullptr;
    case ControlKind::kButton:
      return dynamic_cast<TButton*>(&control) != nullptr;
    case ControlKind::kCheckBox:
      return dynamic_cast<TCheckBox*>(&control) != nullptr;
    case ControlKind::kComboBox:
      return dynamic_cast<TComboBox*>(&control) != nullptr;
    case ControlKind::kEdit:
      return dynamic_cast<TEdit*>(&control) != nullptr;
    case ControlKind::kTrackBar:
      return dynamic_cast<TTrackBar*>(&control) != nullptr;
  }
  return false;
}

TEST(ConfigLayout, EveryRowIsOneControlOfTheFormOfItsKind) {
  DialogRig rig;
  std::set<std::string_view> names;
  for (const auto& row : ConfigLayout()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
    TControl& control = rig.form.Control(row.name);
    EXPECT_TRUE(HasKind(control, row.kind)) << row.name;
    EXPECT_EQ(control.Visible(), row.looks.visible) << row.name;
    if (row.kind != ControlKind::kTrackBar && row.kind != ControlKind::kComboBox) {
      EXPECT_EQ(control.Caption(), row.caption) << row.name;
    }
  }
  EXPECT_EQ(names.size(), 54u);
  EXPECT_THROW(rig.form.Control("Label99"), std::out_of_range);
}

TEST(ConfigLayout, ParentsComeFirstAndHoldTheirChildren) {
  std::set<std::string_view> seen;
  for (const auto& row : ConfigLayout()) {
    const LayoutRect r = row.bounds;
    int width = kConfigForm.client_width;
    int height = kConfigForm.client_height;
    if (!row.parent.empty()) {
      EXPECT_TRUE(seen.count(row.parent)) << row.name << " before its parent";
      EXPECT_EQ(LayoutOf(row.parent).kind, ControlKind::kGroupBox) << row.name;
      width = LayoutOf(row.parent).bounds.width;
      height = LayoutOf(row.parent).bounds.height;
    }
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.left + r.width <= width &&
                r.top + r.height <= height)
        << row.name << " outside its parent";
    seen.insert(row.name);
  }
}

TEST(ConfigLayout, FormBoundsAddTheParentsPlaces) {
  EXPECT_EQ(FormBounds(LayoutOf("butOK")), (LayoutRect{208, 288, 75, 25}));
  EXPECT_EQ(FormBounds(LayoutOf("TrackBarDensity")), (LayoutRect{263, 23, 100, 22}));
  EXPECT_EQ(FormBounds(LayoutOf("TextCustom")), (LayoutRect{44, 191, 141, 22}));
}

TEST(ConfigLayout, TabVisitsEachGroupsControlsInTheirTabOrder) {
  const std::vector<std::string_view> expected = {
      "butOK",           "butCancel",       "TrackBarPriority", "CheckBoxProcIdle",
      "CheckBoxMirror",  "ComboBoxFonts",   "TrackBarSize",     "CheckBoxBold",
      "CheckBoxA1",      "CheckBoxA2",      "CheckBoxA7",       "CheckBoxA3",
      "CheckBoxA5",      "CheckBoxA6",      "CheckBoxA4",       "TrackBarOften",
      "TextCustom",      "TrackBarSubtle",  "CheckBoxFlash",    "TrackBarTracers",
      "TrackBarErasers", "TrackBarDensity", "TrackBarScroll",   "TrackBarShocks"};
  EXPECT_EQ(FocusOrder(), expected);
}

TEST(ConfigLayout, CustomCheckBoxLiesAboveTheCustomGroup) {
  const auto rows = ConfigLayout();
  const auto at = [&](std::string_view name) {
    return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
  };
  EXPECT_LT(at("GroupBoxCustom"), at("CheckBoxA7"));
}

// The custom characters' check box stands over the left end of its group's caption; no other
// control stands over a group it is not inside.
TEST(ConfigLayout, OnlyTheCustomCheckBoxStandsOverAGroup) {
  for (const auto& row : ConfigLayout()) {
    const ControlLayout* beneath = GroupBeneath(row);
    if (row.name == "CheckBoxA7") {
      ASSERT_NE(beneath, nullptr);
      EXPECT_EQ(beneath->name, "GroupBoxCustom");
    } else {
      EXPECT_EQ(beneath, nullptr) << row.name << " over " << beneath->name;
    }
  }
}

}  // namespace
}  // namespace cirrel::test
