// The dialog's control objects and the logic that runs while the user works with the dialog.

#include <gtest/gtest.h>

#include "config/project_page.h"
#include "config_rig.h"

namespace cirrel::test {
namespace {

TEST(TrackBar, ClampsAndRaisesChangeOnlyWhenThePositionMoves) {
  TTrackBar slider("s", 5, 0);
  int changes = 0;
  int views = 0;
  slider.OnChange = [&] { ++changes; };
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
  TCheckBox box("b");
  std::vector<bool> seen;
  box.OnClick = [&] { seen.push_back(box.Checked()); };
  box.SetChecked(false);
  box.SetChecked(true);
  box.SetChecked(true);
  box.SetChecked(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(ComboBox, SortsIgnoringCaseAndFindsIgnoringCase) {
  TComboBox box("c");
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
  f.TextCustom.SetText("Neo");
  f.TrackBarOften.SetPosition(4);
  EXPECT_EQ(CustomEnabled(f), "1111111");  // design state: all enabled

  f.CheckBoxA7.SetChecked(false);
  f.UpdateCustomControls();
  EXPECT_EQ(CustomEnabled(f), "0000000");
  f.CheckBoxA7.SetChecked(true);
  EXPECT_EQ(CustomEnabled(f), "1111111");
  f.CheckBoxA7.SetChecked(false);
  EXPECT_EQ(CustomEnabled(f), "0000000");

  EXPECT_TRUE(f.GroupBoxCustom.Enabled());
  EXPECT_TRUE(f.CheckBoxA7.Enabled());
  EXPECT_EQ(f.TextCustom.Text(), "Neo");
  EXPECT_EQ(f.TrackBarOften.Position(), 4);
}

TEST(ConfigControls, ClickOnTheCustomGroupOnlyEverChecksTheBox) {
  DialogRig rig;
  auto& f = rig.form;
  f.CheckBoxA7.SetChecked(true);
  f.CheckBoxA7.SetChecked(false);
  ASSERT_EQ(CustomEnabled(f), "0000000");

  f.GroupBoxCustom.Click();
  EXPECT_TRUE(f.CheckBoxA7.Checked());
  EXPECT_EQ(CustomEnabled(f), "1111111");
  f.GroupBoxCustom.Click();
  EXPECT_TRUE(f.CheckBoxA7.Checked());
  EXPECT_EQ(CustomEnabled(f), "1111111");
}

TEST(ConfigControls, SizeLabelShowsTheCellEdgeOfEverySliderPosition) {
  DialogRig rig;
  auto& f = rig.form;
  EXPECT_EQ(f.LabelFontSize.Caption(), "00");
  const std::vector<std::string> shown = {"8", "12", "16", "24", "36", "48", "72", "90"};
  for (std::int32_t position : {0, 7, 1, 6, 2, 5, 4}) {
    f.TrackBarSize.SetPosition(position);
    EXPECT_EQ(f.LabelFontSize.Caption(), shown[static_cast<std::size_t>(position)]);
  }
  f.TrackBarSize.SetPosition(3);
  EXPECT_EQ(f.LabelFontSize.Caption(), "24");
}

TEST(ConfigControls, LinkLabelOpensTheProjectPageAndLeavesTheDialogOpen) {
  DialogRig rig;
  rig.Open();
  rig.form.Label2.Click();
  EXPECT_EQ(rig.launcher.opened, std::vector<std::string>{kProjectPage});
  EXPECT_EQ(rig.form.Label2.Caption(), kProjectPageText);
  EXPECT_EQ(rig.closer.closes, 0);
}

TEST(ConfigControls, ButtonsCloseTheDialog) {
  for (TButton TfrmConfig::*button : {&TfrmConfig::butOK, &TfrmConfig::butCancel}) {
    DialogRig rig;
    rig.Open();
    (rig.form.*button).Click();
    EXPECT_EQ(rig.closer.closes, 1) << (rig.form.*button).Name();
  }
}

TEST(ConfigControls, SpeedGroupIsHidden) {
  DialogRig rig;
  rig.Open();
  EXPECT_FALSE(rig.form.GroupBox1.Visible());
  EXPECT_FALSE(ShownByDesign(LayoutOf("TrackBarPriority")));
  EXPECT_FALSE(ShownByDesign(LayoutOf("CheckBoxProcIdle")));
  EXPECT_TRUE(ShownByDesign(LayoutOf("TextCustom")));
}

}  // namespace
}  // namespace cirrel::test
