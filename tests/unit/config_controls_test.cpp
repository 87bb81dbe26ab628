// The dialog's control objects and the logic that runs while the user works with the dialog.

#include <gtest/gtest.h>

#include "config/project_page.h"
#include "config_rig.h"

namespace cirrel::test {
namespace {

// SetPosition(0) is no move from where the slider starts, so nothing is raised; 9 clamps to the
// top, 5, and is the first change; 7 clamps to 5 again, so nothing moves; −3 clamps to 0 and is
// the second change.
TEST(Slider, ClampsAndRaisesChangeOnlyWhenThePositionMoves) {
  Slider slider("s", 5, 0);
  int changes = 0;
  int views = 0;
  slider.OnChange = [&] { ++changes; };
  // Watch observers fire on the same moves as OnChange, so both counts end at 2.
  slider.Watch([&] { ++views; });

  slider.SetPosition(0);
  EXPECT_EQ(changes, 0);
  slider.SetPosition(9);
  EXPECT_EQ(slider.Position(), 5);
  EXPECT_EQ(changes, 1);
  slider.SetPosition(7);  // clamps to where it already is
  EXPECT_EQ(changes, 1);
  slider.SetPosition(-3);
  EXPECT_EQ(slider.Position(), 0);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(views, 2);
}

TEST(CheckBox, RaisesClickOnlyWhenTheStateChanges) {
  CheckBox box("b");
  std::vector<bool> seen;
  // The handler reads Checked(), so the new state is already set when OnClick runs; the repeated
  // false and true calls add nothing to seen.
  box.OnClick = [&] { seen.push_back(box.Checked()); };
  box.SetChecked(false);
  box.SetChecked(true);
  box.SetChecked(true);
  box.SetChecked(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// Ordering ignores case, and beta, added first, stays ahead of BETA; IndexOf returns the first
// whole-name match regardless of case, so "Beta" finds 1, not 2, and the prefix "Gamm" finds
// nothing.
TEST(ComboBox, SortsIgnoringCaseAndFindsIgnoringCase) {
  ComboBox box("c");
  box.AddItems({"beta", "Gamma"});
  box.SetSorted(true);
  box.AddItems({"Alpha", "BETA", "delta"});
  EXPECT_EQ(box.Items(), (std::vector<std::string>{"Alpha", "beta", "BETA", "delta", "Gamma"}));
  EXPECT_EQ(box.IndexOf("Beta"), 1);
  EXPECT_EQ(box.IndexOf("GAMMA"), 4);
  EXPECT_EQ(box.IndexOf("Gamm"), -1);
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.Text(), "");

  box.SetItemIndex(3);
  EXPECT_EQ(box.Text(), "delta");
  // With five items, index 5 is past the end, so the selection is cleared rather than left on
  // "delta".
  box.SetItemIndex(5);
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.Text(), "");

  box.SetItemIndex(0);
  box.Clear();
  EXPECT_TRUE(box.Items().empty());
  EXPECT_EQ(box.Text(), "");
}

TEST(ConfigControls, CustomBoxEnablesTheSevenCustomControlsAndKeepsTheirValues) {
  DialogRig rig;
  auto& f = rig.form;
  f.custom_text.SetText("Neo");
  f.often_slider.SetPosition(4);
  EXPECT_EQ(CustomEnabled(f), "1111111");  // design state: all enabled

  f.custom_box.SetChecked(false);
  f.EnableCustomControls();
  EXPECT_EQ(CustomEnabled(f), "0000000");
  f.custom_box.SetChecked(true);
  EXPECT_EQ(CustomEnabled(f), "1111111");
  f.custom_box.SetChecked(false);
  EXPECT_EQ(CustomEnabled(f), "0000000");

  // Only the seven go grey: the group and the box stay usable so the box can be checked again, and
  // the text and slider keep what was set before.
  EXPECT_TRUE(f.custom_group.Enabled());
  EXPECT_TRUE(f.custom_box.Enabled());
  EXPECT_EQ(f.custom_text.Text(), "Neo");
  EXPECT_EQ(f.often_slider.Position(), 4);
}

TEST(ConfigControls, ClickOnTheCustomGroupOnlyEverChecksTheBox) {
  DialogRig rig;
  auto& f = rig.form;
  f.custom_box.SetChecked(true);
  f.custom_box.SetChecked(false);
  ASSERT_EQ(CustomEnabled(f), "0000000");

  f.custom_group.Click();
  EXPECT_TRUE(f.custom_box.Checked());
  EXPECT_EQ(CustomEnabled(f), "1111111");
  // A second click leaves the box checked, because the group's click never unchecks it.
  f.custom_group.Click();
  EXPECT_TRUE(f.custom_box.Checked());
  EXPECT_EQ(CustomEnabled(f), "1111111");
}

TEST(ConfigControls, SizeLabelShowsTheCellEdgeOfEverySliderPosition) {
  DialogRig rig;
  auto& f = rig.form;
  EXPECT_EQ(f.cell_size_label.Caption(), "00");
  const std::vector<std::string> shown = {"8", "12", "16", "24", "36", "48", "72", "90"};
  // Positions are visited out of order so each call is a real move and the label must follow the
  // new position, not the previous one; 3 is set last, after the slider has left it.
  for (std::int32_t position : {0, 7, 1, 6, 2, 5, 4}) {
    f.size_slider.SetPosition(position);
    EXPECT_EQ(f.cell_size_label.Caption(), shown[static_cast<std::size_t>(position)]);
  }
  f.size_slider.SetPosition(3);
  EXPECT_EQ(f.cell_size_label.Caption(), "24");
}

TEST(ConfigControls, LinkLabelOpensTheProjectPageAndLeavesTheDialogOpen) {
  DialogRig rig;
  rig.Open();
  rig.form.link.Click();
  EXPECT_EQ(rig.launcher.opened, std::vector<std::string>{kProjectPage});
  EXPECT_EQ(rig.form.link.Caption(), kProjectPageText);
  EXPECT_EQ(rig.closer.closes, 0);
}

TEST(ConfigControls, ButtonsCloseTheDialog) {
  for (Button SettingsDialog::*button :
       {&SettingsDialog::ok_button, &SettingsDialog::cancel_button}) {
    DialogRig rig;
    rig.Open();
    (rig.form.*button).Click();
    EXPECT_EQ(rig.closer.closes, 1) << (rig.form.*button).Name();
  }
}

TEST(ConfigControls, SpeedGroupIsHidden) {
  DialogRig rig;
  rig.Open();
  EXPECT_FALSE(rig.form.speed_group.Visible());
  EXPECT_FALSE(ShownByDesign(LayoutOf("speed_slider")));
  EXPECT_FALSE(ShownByDesign(LayoutOf("idle_box")));
  EXPECT_TRUE(ShownByDesign(LayoutOf("custom_text")));
}

}  // namespace
}  // namespace cirrel::test
