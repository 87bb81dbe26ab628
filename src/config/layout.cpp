/*
 * Holds the dialog's fixed layout table and answers questions about it. Each row names its parent
 * group box, or "" for the form, and gives its bounds relative to that parent. Rows are found by
 * name with a linear search that returns the first match, so names must be unique. FormBounds and
 * ShownByDesign walk the parent chain upward, while FocusOrder walks downward, putting each group
 * box's tab-ordered children where the group itself stands. GroupBeneath tests overlap in form
 * coordinates against every group the control is not nested with.
 */
#include "config/layout.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "config/project_page.h"

namespace cirrel {

namespace {

using enum ControlKind;

// These are presets shared by several rows; each sets only the fields it names and leaves the rest
// at ControlLooks's defaults.
constexpr ControlLooks kRight{.align = TextAlign::kRight};
constexpr ControlLooks kHidden{.visible = false};
constexpr ControlLooks kFontList{.item_height = 14};
constexpr ControlLooks kLink{
    .font = {"Arial", 11, kBlue}, .word_wrap = true, .cursor = MouseCursor::kUpArrow};
constexpr ControlLooks kNotice{
    .font = {"Arial", 11, kWindowTextColour}, .align = TextAlign::kRight, .word_wrap = true};
constexpr ControlLooks kDefaultButton{.role = ButtonRole::kDefault};
constexpr ControlLooks kCancelButton{.role = ButtonRole::kCancel};

// Rows marked kNone take no focus; ChildrenByTabOrder skips them, so they never appear in
// FocusOrder.
constexpr int kNone = kNoTabStop;

// clang-format off
constexpr std::array kLayout = {
  // On the form.
  ControlLayout{"display_text_group", kGroupBox, "", RectOfSize(4, 4, 189, 305), " Display Text ", 3},
  ControlLayout{"effect_group", kGroupBox, "", RectOfSize(203, 4, 178, 193), " Text Effect ", 4},
  ControlLayout{"speed_group", kGroupBox, "", RectOfSize(204, 200, 177, 81), " Speed ", 2, kHidden},
  ControlLayout{"ok_button", kButton, "", RectOfSize(208, 288, 75, 25), "OK", 0, kDefaultButton},
  ControlLayout{"cancel_button", kButton, "", RectOfSize(304, 288, 75, 25), "Cancel", 1, kCancelButton},
  ControlLayout{"link", kLabel, "", RectOfSize(8, 316, 226, 14), kProjectPageText, kNone, kLink},
  ControlLayout{"notice", kLabel, "", RectOfSize(273, 316, 109, 14), kNoticeText, kNone, kNotice},

  // " Display Text ".
  ControlLayout{"font_label", kLabel, "display_text_group", RectOfSize(16, 22, 21, 14), "Font", kNone},
  ControlLayout{"font_list", kComboBox, "display_text_group", RectOfSize(54, 19, 123, 22), "", 1, kFontList},
  ControlLayout{"style_label", kLabel, "display_text_group", RectOfSize(16, 50, 24, 14), "Style", kNone},
  ControlLayout{"bold_box", kCheckBox, "display_text_group", RectOfSize(56, 49, 49, 17), "Bold", 3},
  ControlLayout{"mirror_box", kCheckBox, "display_text_group", RectOfSize(104, 49, 49, 17), "Mirror", 0},
  ControlLayout{"flash_box", kCheckBox, "display_text_group", RectOfSize(56, 69, 101, 17), "Flash Tracers", 12},
  ControlLayout{"size_label", kLabel, "display_text_group", RectOfSize(16, 94, 21, 14), "Size", kNone},
  ControlLayout{"size_slider", kSlider, "display_text_group", RectOfSize(48, 91, 113, 22), "", 2, {}, {7, 3}},
  ControlLayout{"cell_size_label", kLabel, "display_text_group", RectOfSize(164, 90, 12, 14), "00", kNone, kRight},
  ControlLayout{"allow_label", kLabel, "display_text_group", RectOfSize(16, 118, 79, 14), "Allow Display of", kNone},
  ControlLayout{"digits_box", kCheckBox, "display_text_group", RectOfSize(20, 133, 41, 17), "0-9", 4},
  ControlLayout{"capitals_box", kCheckBox, "display_text_group", RectOfSize(76, 133, 41, 17), "A-Z", 5},
  ControlLayout{"small_letters_box", kCheckBox, "display_text_group", RectOfSize(132, 133, 41, 17), "a-z", 7},
  ControlLayout{"control_codes_box", kCheckBox, "display_text_group", RectOfSize(20, 153, 53, 17), "#01-1F", 10},
  ControlLayout{"punctuation_box", kCheckBox, "display_text_group", RectOfSize(76, 153, 53, 17), "#21-5F", 8},
  ControlLayout{"high_codes_box", kCheckBox, "display_text_group", RectOfSize(132, 153, 53, 17), "#80-FF", 9},
  ControlLayout{"custom_group", kGroupBox, "display_text_group", RectOfSize(36, 172, 149, 121), " Custom Characters ", 11},
  ControlLayout{"custom_box", kCheckBox, "display_text_group", RectOfSize(20, 173, 25, 17), "", 6},

  // " Custom Characters ".
  ControlLayout{"custom_text", kEdit, "custom_group", RectOfSize(4, 15, 141, 22), "CIRREL", 1},
  ControlLayout{"often_slider", kSlider, "custom_group", RectOfSize(16, 39, 113, 22), "", 0, {}, {9, 0}},
  ControlLayout{"never_label", kLabel, "custom_group", RectOfSize(16, 60, 29, 14), "Never", kNone},
  ControlLayout{"always_label", kLabel, "custom_group", RectOfSize(93, 60, 38, 14), "Always", kNone, kRight},
  ControlLayout{"subtle_slider", kSlider, "custom_group", RectOfSize(16, 79, 113, 22), "", 2, {}, {9, 0}},
  ControlLayout{"subtle_label", kLabel, "custom_group", RectOfSize(16, 100, 30, 14), "Subtle", kNone},
  ControlLayout{"obvious_label", kLabel, "custom_group", RectOfSize(91, 100, 40, 14), "Obvious", kNone, kRight},

  // " Text Effect ".
  ControlLayout{"density_label", kLabel, "effect_group", RectOfSize(16, 22, 36, 14), "Density", kNone},
  ControlLayout{"density_slider", kSlider, "effect_group", RectOfSize(60, 19, 100, 22), "", 2, {}, {9, 0}},
  ControlLayout{"empty_label", kLabel, "effect_group", RectOfSize(60, 40, 29, 14), "Empty", kNone},
  ControlLayout{"full_label", kLabel, "effect_group", RectOfSize(145, 40, 16, 14), "Full", kNone, kRight},
  ControlLayout{"scrolling_label", kLabel, "effect_group", RectOfSize(16, 62, 41, 14), "Scrolling", kNone},
  ControlLayout{"scrolling_slider", kSlider, "effect_group", RectOfSize(60, 59, 100, 22), "", 3, {}, {5, 0}},
  ControlLayout{"scrolling_none_label", kLabel, "effect_group", RectOfSize(60, 80, 25, 14), "None", kNone},
  ControlLayout{"fast_label", kLabel, "effect_group", RectOfSize(140, 80, 21, 14), "Fast", kNone, kRight},
  ControlLayout{"tracers_label", kLabel, "effect_group", RectOfSize(16, 102, 38, 14), "Tracers", kNone},
  ControlLayout{"tracers_slider", kSlider, "effect_group", RectOfSize(60, 99, 100, 22), "", 0, {}, {5, 0}},
  ControlLayout{"erasers_label", kLabel, "effect_group", RectOfSize(16, 126, 38, 14), "Erasers", kNone},
  ControlLayout{"erasers_slider", kSlider, "effect_group", RectOfSize(60, 123, 100, 22), "", 1, {}, {5, 0}},
  ControlLayout{"shocks_label", kLabel, "effect_group", RectOfSize(16, 150, 36, 14), "Shocks", kNone},
  ControlLayout{"shocks_slider", kSlider, "effect_group", RectOfSize(60, 147, 100, 22), "", 4, {}, {5, 0}},
  ControlLayout{"shocks_none_label", kLabel, "effect_group", RectOfSize(60, 168, 25, 14), "None", kNone},
  ControlLayout{"many_label", kLabel, "effect_group", RectOfSize(135, 168, 26, 14), "Many", kNone, kRight},

  // " Speed ", hidden with its group.
  ControlLayout{"speed_slider", kSlider, "speed_group", RectOfSize(16, 19, 145, 22), "", 0, {}, {3, 0}},
  ControlLayout{"low_label", kLabel, "speed_group", RectOfSize(16, 40, 22, 14), "Low", kNone},
  ControlLayout{"medium_label", kLabel, "speed_group", RectOfSize(48, 40, 36, 14), "Medium", kNone},
  ControlLayout{"high_label", kLabel, "speed_group", RectOfSize(96, 40, 21, 14), "High", kNone},
  ControlLayout{"fastest_label", kLabel, "speed_group", RectOfSize(128, 40, 36, 14), "Fastest", kNone},
  ControlLayout{"idle_box", kCheckBox, "speed_group", RectOfSize(12, 56, 157, 17),
                "Use only Processor-Idle time", 1},
};
// clang-format on

const ControlLayout* Find(std::string_view name) {
  // Every name in the table is non-empty, so a lookup of the form's parent "" returns nullptr, and
  // that ends each parent-chain walk.
  const auto at = std::find_if(kLayout.begin(), kLayout.end(),
                               [&](const ControlLayout& row) { return row.name == name; });
  return at == kLayout.end() ? nullptr : &*at;
}

// The children of one parent, by tab order.
std::vector<const ControlLayout*> ChildrenByTabOrder(std::string_view parent) {
  std::vector<const ControlLayout*> children;
  for (const auto& row : kLayout) {
    // Only rows with a tab stop are kept. The stable sort keeps table order for equal tab orders.
    // In display_text_group this gives mirror_box (0), font_list (1), size_slider (2), bold_box
    // (3), and so on up to flash_box (12).
    if (row.parent == parent && row.tab_order != kNoTabStop) children.push_back(&row);
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const auto* a, const auto* b) { return a->tab_order < b->tab_order; });
  return children;
}

// Whether the control lies inside the group, directly or deeper down.
bool IsWithin(const ControlLayout& control, const ControlLayout& group) {
  // The walk starts at the parent, so a group is never within itself; it stops at the form or at
  // the first match.
  for (const ControlLayout* p = Find(control.parent); p; p = Find(p->parent)) {
    if (p == &group) return true;
  }
  return false;
}

void AppendFocusOrder(std::string_view parent, std::vector<std::string_view>& order) {
  for (const auto* child : ChildrenByTabOrder(parent)) {
    // A group box never takes focus itself; its children take its place in the order. Visibility
    // is not checked, so the hidden speed group still adds speed_slider and idle_box right after
    // ok_button and cancel_button.
    if (child->kind == kGroupBox) {
      AppendFocusOrder(child->name, order);
    } else {
      order.push_back(child->name);
    }
  }
}

}  // namespace

// The span covers the whole static table in table order and stays valid for the life of the
// program.
std::span<const ControlLayout> ConfigLayout() {
  return kLayout;
}

const ControlLayout& LayoutOf(std::string_view name) {
  const ControlLayout* row = Find(name);
  // SettingsDialog builds each member control through LayoutOf, so a name missing from the table
  // throws while the dialog is being constructed.
  if (!row) throw std::out_of_range("no control named " + std::string(name));
  return *row;
}

Rect FormBounds(const ControlLayout& control) {
  Rect bounds = control.bounds;
  // Each ancestor's Left and Top are added while width and height stay the same. For example,
  // often_slider at (16,39) in custom_group (36,172) in display_text_group (4,4) lands at (56,215)
  // on the form, still 113 by 22.
  for (const ControlLayout* p = Find(control.parent); p; p = Find(p->parent)) {
    bounds = RectOfSize(bounds.Left + p->bounds.Left, bounds.Top + p->bounds.Top, bounds.Width(),
                        bounds.Height());
  }
  return bounds;
}

bool ShownByDesign(const ControlLayout& control) {
  // The control is hidden by design if it or any ancestor is marked not visible, so speed_group's
  // kHidden hides every child of that group.
  for (const ControlLayout* c = &control; c; c = Find(c->parent)) {
    if (!c->looks.visible) return false;
  }
  return true;
}

const ControlLayout* GroupBeneath(const ControlLayout& control) {
  const Rect c = FormBounds(control);
  for (const ControlLayout& row : kLayout) {
    // Non-groups, the control itself, and groups that contain it or that it contains are all
    // skipped.
    if (row.kind != kGroupBox || &row == &control) continue;
    if (IsWithin(control, row) || IsWithin(row, control)) continue;
    const Rect g = FormBounds(row);
    // The strict comparisons mean edges that only touch do not count as overlap, and the first
    // overlapping group in table order wins. custom_box spans x 24..49, y 177..194 on the form.
    // That range crosses custom_group's 40..189 by 176..297, and custom_box's parent is
    // display_text_group, so custom_group is returned.
    const bool across = c.Left < g.Right && g.Left < c.Right;
    const bool down = c.Top < g.Bottom && g.Top < c.Bottom;
    if (across && down) return &row;
  }
  return nullptr;
}

std::vector<std::string_view> FocusOrder() {
  std::vector<std::string_view> order;
  // The walk starts from the form's own children, whose parent is "".
  AppendFocusOrder("", order);
  return order;
}

}  // namespace cirrel
