#pragma once

// The configuration dialog as the user sees it: one table of every control with its place, size,
// caption, tab order and looks. The platform views build their widgets from this table alone.
//
// Places and sizes are in pixels at 96 pixels per inch; a place is relative to the parent's
// top-left corner. Rows come in creation order: a parent before its children, and within one
// parent a later row lies above an earlier one (the custom-characters check box overlaps the
// corner of its group's frame and must stay on top).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/colour.h"

namespace cirrel {

enum class ControlKind { kGroupBox, kLabel, kButton, kCheckBox, kComboBox, kEdit, kSlider };
enum class TextAlign { kLeft, kRight };
enum class MouseCursor { kDefault, kUpArrow };
// Enter presses the default button, Esc the cancel button.
enum class ButtonRole { kPlain, kDefault, kCancel };

// A colour with kSystemColour set stands for one of the platform's system colours, its low byte
// being the index (the Win32 COLOR_* numbering).
inline constexpr ColourRef kSystemColour = 0x80000000;
inline constexpr ColourRef kWindowTextColour = kSystemColour | 8;
inline constexpr ColourRef kButtonFaceColour = kSystemColour | 15;
inline constexpr ColourRef kBlue = 0xFF0000;

struct LayoutFont {
  std::string_view family;
  int height_px;  // the character height at 96 dpi
  ColourRef colour;
};

inline constexpr LayoutFont kFormFont{"Arial", 11, kBlack};

struct ControlLooks {
  LayoutFont font = kFormFont;
  TextAlign align = TextAlign::kLeft;
  bool word_wrap = false;
  bool visible = true;
  MouseCursor cursor = MouseCursor::kDefault;
  ButtonRole role = ButtonRole::kPlain;
  int item_height = 0;  // a drop-down list's entries; 0 for other kinds
};

// A slider's range is 0 to max; position is where it stands before the dialog fills it in.
struct SliderRange {
  int max = 0;
  int position = 0;
};

inline constexpr int kNoTabStop = -1;

struct ControlLayout {
  std::string_view name;
  ControlKind kind;
  std::string_view parent;   // empty: placed on the form
  Rect bounds;               // relative to the parent
  std::string_view caption;  // the caption, or an edit's or label's design text
  int tab_order;             // within the parent; kNoTabStop for labels
  ControlLooks looks = {};
  SliderRange slider = {};
};

struct FormLayout {
  std::string_view caption;
  int client_width;
  int client_height;
  LayoutFont font;
  ColourRef background;
};

inline constexpr FormLayout kConfigForm{"Configure Cirrel v2.00", 390, 334, kFormFont,
                                        kButtonFaceColour};

// Every control of the dialog, in creation order.
std::span<const ControlLayout> ConfigLayout();

// The row of the named control; throws std::out_of_range for a name that is not in the table.
const ControlLayout& LayoutOf(std::string_view name);

// The control's place and size in the form's client area.
Rect FormBounds(const ControlLayout& control);

// Whether the control and all its parents are visible by design.
bool ShownByDesign(const ControlLayout& control);

// The group box whose frame the control stands over without being inside it (the custom
// characters' check box, at the left end of its group's caption), or null.
const ControlLayout* GroupBeneath(const ControlLayout& control);

// The controls that can take focus, in the order Tab visits them: within each parent by tab
// order, a group box standing for its own controls. Hidden and disabled ones are left in; the
// view skips them while the dialog runs.
std::vector<std::string_view> FocusOrder();

}  // namespace cirrel
