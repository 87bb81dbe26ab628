#include "config/layout.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "config/project_page.h"

namespace cirrel {

namespace {

using enum ControlKind;

constexpr ControlLooks kRight{.align = TextAlign::kRight};
constexpr ControlLooks kHidden{.visible = false};
constexpr ControlLooks kFontList{.item_height = 14};
constexpr ControlLooks kLink{
    .font = {"Arial", 11, clBlue}, .word_wrap = true, .cursor = MouseCursor::kUpArrow};
constexpr ControlLooks kNotice{
    .font = {"Arial", 11, clWindowText}, .align = TextAlign::kRight, .word_wrap = true};
constexpr ControlLooks kDefaultButton{.role = ButtonRole::kDefault};
constexpr ControlLooks kCancelButton{.role = ButtonRole::kCancel};

constexpr int kNone = kNoTabStop;

// clang-format off
constexpr std::array kLayout = {
  // On the form.
  ControlLayout{"GroupBox2", kGroupBox, "", {4, 4, 189, 305}, " Display Text ", 3},
  ControlLayout{"GroupBox5", kGroupBox, "", {203, 4, 178, 193}, " Text Effect ", 4},
  ControlLayout{"GroupBox1", kGroupBox, "", {204, 200, 177, 81}, " Speed ", 2, kHidden},
  ControlLayout{"butOK", kButton, "", {208, 288, 75, 25}, "OK", 0, kDefaultButton},
  ControlLayout{"butCancel", kButton, "", {304, 288, 75, 25}, "Cancel", 1, kCancelButton},
  ControlLayout{"Label2", kLabel, "", {8, 316, 226, 14}, kProjectPageText, kNone, kLink},
  ControlLayout{"Label13", kLabel, "", {273, 316, 109, 14}, kNoticeText, kNone, kNotice},

  // " Display Text ".
  ControlLayout{"LabelFont", kLabel, "GroupBox2", {16, 22, 21, 14}, "Font", kNone},
  ControlLayout{"ComboBoxFonts", kComboBox, "GroupBox2", {54, 19, 123, 22}, "", 1, kFontList},
  ControlLayout{"Label1", kLabel, "GroupBox2", {16, 50, 24, 14}, "Style", kNone},
  ControlLayout{"CheckBoxBold", kCheckBox, "GroupBox2", {56, 49, 49, 17}, "Bold", 3},
  ControlLayout{"CheckBoxMirror", kCheckBox, "GroupBox2", {104, 49, 49, 17}, "Mirror", 0},
  ControlLayout{"CheckBoxFlash", kCheckBox, "GroupBox2", {56, 69, 101, 17}, "Flash Tracers", 12},
  ControlLayout{"LabelSize", kLabel, "GroupBox2", {16, 94, 21, 14}, "Size", kNone},
  ControlLayout{"TrackBarSize", kTrackBar, "GroupBox2", {48, 91, 113, 22}, "", 2, {}, {7, 3}},
  ControlLayout{"LabelFontSize", kLabel, "GroupBox2", {164, 90, 12, 14}, "00", kNone, kRight},
  ControlLayout{"Label3", kLabel, "GroupBox2", {16, 118, 79, 14}, "Allow Display of", kNone},
  ControlLayout{"CheckBoxA1", kCheckBox, "GroupBox2", {20, 133, 41, 17}, "0-9", 4},
  ControlLayout{"CheckBoxA2", kCheckBox, "GroupBox2", {76, 133, 41, 17}, "A-Z", 5},
  ControlLayout{"CheckBoxA3", kCheckBox, "GroupBox2", {132, 133, 41, 17}, "a-z", 7},
  ControlLayout{"CheckBoxA4", kCheckBox, "GroupBox2", {20, 153, 53, 17}, "#01-1F", 10},
  ControlLayout{"CheckBoxA5", kCheckBox, "GroupBox2", {76, 153, 53, 17}, "#21-5F", 8},
  ControlLayout{"CheckBoxA6", kCheckBox, "GroupBox2", {132, 153, 53, 17}, "#80-FF", 9},
  ControlLayout{"GroupBoxCustom", kGroupBox, "GroupBox2", {36, 172, 149, 121}, " Custom Characters ", 11},
  ControlLayout{"CheckBoxA7", kCheckBox, "GroupBox2", {20, 173, 25, 17}, "", 6},

  // " Custom Characters ".
  ControlLayout{"TextCustom", kEdit, "GroupBoxCustom", {4, 15, 141, 22}, "CIRREL", 1},
  ControlLayout{"TrackBarOften", kTrackBar, "GroupBoxCustom", {16, 39, 113, 22}, "", 0, {}, {9, 0}},
  ControlLayout{"Label4", kLabel, "GroupBoxCustom", {16, 60, 29, 14}, "Never", kNone},
  ControlLayout{"Label5", kLabel, "GroupBoxCustom", {93, 60, 38, 14}, "Always", kNone, kRight},
  ControlLayout{"TrackBarSubtle", kTrackBar, "GroupBoxCustom", {16, 79, 113, 22}, "", 2, {}, {9, 0}},
  ControlLayout{"Label6", kLabel, "GroupBoxCustom", {16, 100, 30, 14}, "Subtle", kNone},
  ControlLayout{"Label18", kLabel, "GroupBoxCustom", {91, 100, 40, 14}, "Obvious", kNone, kRight},

  // " Text Effect ".
  ControlLayout{"Label7", kLabel, "GroupBox5", {16, 22, 36, 14}, "Density", kNone},
  ControlLayout{"TrackBarDensity", kTrackBar, "GroupBox5", {60, 19, 100, 22}, "", 2, {}, {9, 0}},
  ControlLayout{"Label12", kLabel, "GroupBox5", {60, 40, 29, 14}, "Empty", kNone},
  ControlLayout{"Label14", kLabel, "GroupBox5", {145, 40, 16, 14}, "Full", kNone, kRight},
  ControlLayout{"Label15", kLabel, "GroupBox5", {16, 62, 41, 14}, "Scrolling", kNone},
  ControlLayout{"TrackBarScroll", kTrackBar, "GroupBox5", {60, 59, 100, 22}, "", 3, {}, {5, 0}},
  ControlLayout{"Label16", kLabel, "GroupBox5", {60, 80, 25, 14}, "None", kNone},
  ControlLayout{"Label17", kLabel, "GroupBox5", {140, 80, 21, 14}, "Fast", kNone, kRight},
  ControlLayout{"Label10", kLabel, "GroupBox5", {16, 102, 38, 14}, "Tracers", kNone},
  ControlLayout{"TrackBarTracers", kTrackBar, "GroupBox5", {60, 99, 100, 22}, "", 0, {}, {5, 0}},
  ControlLayout{"Label11", kLabel, "GroupBox5", {16, 126, 38, 14}, "Erasers", kNone},
  ControlLayout{"TrackBarErasers", kTrackBar, "GroupBox5", {60, 123, 100, 22}, "", 1, {}, {5, 0}},
  ControlLayout{"Label19", kLabel, "GroupBox5", {16, 150, 36, 14}, "Shocks", kNone},
  ControlLayout{"TrackBarShocks", kTrackBar, "GroupBox5", {60, 147, 100, 22}, "", 4, {}, {5, 0}},
  ControlLayout{"Label8", kLabel, "GroupBox5", {60, 168, 25, 14}, "None", kNone},
  ControlLayout{"Label9", kLabel, "GroupBox5", {135, 168, 26, 14}, "Many", kNone, kRight},

  // " Speed ", hidden with its group.
  ControlLayout{"TrackBarPriority", kTrackBar, "GroupBox1", {16, 19, 145, 22}, "", 0, {}, {3, 0}},
  ControlLayout{"LabelPriLow", kLabel, "GroupBox1", {16, 40, 22, 14}, "Low", kNone},
  ControlLayout{"LabelPriMed", kLabel, "GroupBox1", {48, 40, 36, 14}, "Medium", kNone},
  ControlLayout{"LabelPriHigh", kLabel, "GroupBox1", {96, 40, 21, 14}, "High", kNone},
  ControlLayout{"LabelPriFastest", kLabel, "GroupBox1", {128, 40, 36, 14}, "Fastest", kNone},
  ControlLayout{"CheckBoxProcIdle", kCheckBox, "GroupBox1", {12, 56, 157, 17},
                "Use only Processor-Idle time", 1},
};
// clang-format on

const ControlLayout* Find(std::string_view name) {
  const auto at = std::find_if(kLayout.begin(), kLayout.end(),
                               [&](const ControlLayout& row) { return row.name == name; });
  return at == kLayout.end() ? nullptr : &*at;
}

// The children of one parent, by tab order.
std::vector<const ControlLayout*> ChildrenByTabOrder(std::string_view parent) {
  std::vector<const ControlLayout*> children;
  for (const auto& row : kLayout) {
    if (row.parent == parent && row.tab_order != kNoTabStop) children.push_back(&row);
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const auto* a, const auto* b) { return a->tab_order < b->tab_order; });
  return children;
}

// Whether the control lies inside the group, directly or deeper down.
bool IsWithin(const ControlLayout& control, const ControlLayout& group) {
  for (const ControlLayout* p = Find(control.parent); p; p = Find(p->parent)) {
    if (p == &group) return true;
  }
  return false;
}

void AppendFocusOrder(std::string_view parent, std::vector<std::string_view>& order) {
  for (const auto* child : ChildrenByTabOrder(parent)) {
    if (child->kind == kGroupBox) {
      AppendFocusOrder(child->name, order);
    } else {
      order.push_back(child->name);
    }
  }
}

}  // namespace

std::span<const ControlLayout> ConfigLayout() {
  return kLayout;
}

const ControlLayout& LayoutOf(std::string_view name) {
  const ControlLayout* row = Find(name);
  if (!row) throw std::out_of_range("no control named " + std::string(name));
  return *row;
}

LayoutRect FormBounds(const ControlLayout& control) {
  LayoutRect bounds = control.bounds;
  for (const ControlLayout* p = Find(control.parent); p; p = Find(p->parent)) {
    bounds.left += p->bounds.left;
    bounds.top += p->bounds.top;
  }
  return bounds;
}

bool ShownByDesign(const ControlLayout& control) {
  for (const ControlLayout* c = &control; c; c = Find(c->parent)) {
    if (!c->looks.visible) return false;
  }
  return true;
}

const ControlLayout* GroupBeneath(const ControlLayout& control) {
  const LayoutRect c = FormBounds(control);
  for (const ControlLayout& row : kLayout) {
    if (row.kind != kGroupBox || &row == &control) continue;
    if (IsWithin(control, row) || IsWithin(row, control)) continue;
    const LayoutRect g = FormBounds(row);
    const bool across = c.left < g.left + g.width && g.left < c.left + c.width;
    const bool down = c.top < g.top + g.height && g.top < c.top + c.height;
    if (across && down) return &row;
  }
  return nullptr;
}

std::vector<std::string_view> FocusOrder() {
  std::vector<std::string_view> order;
  AppendFocusOrder("", order);
  return order;
}

}  // namespace cirrel
