/*
 * Builds the configuration dialog's FLTK window from the layout table and ties each widget to its
 * control. The constructor makes one widget per row, styles it, adds it to its parent group and
 * records it by name. Bind must come after the constructor, because it looks the widgets up by
 * those same names. Each binding pushes the control's state into the widget at once and again
 * whenever Watch calls it. It also routes the widget's user callback back into the control through
 * Dispatch, which turns an escaping exception into a stored failure and a closed window.
 */
#include "platform/x11/fltk/fltk_config_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>

#include <limits>

#include "platform/text/windows_1252.h"

namespace cirrel::fltk {

namespace {

// The Win32 numbers of the system colours the layout uses.
constexpr ColourRef kColorWindowText = 8;
constexpr ColourRef kColorButtonFace = 15;

// A value carrying kSystemColour picks a theme colour by its low byte: button face maps to FLTK's
// background, and window text or any other index maps to the foreground. Every other value is read
// as red, green and blue.
Fl_Color ColourOf(ColourRef colour) {
  if (colour & kSystemColour) {
    switch (colour & 0xFF) {
      case kColorButtonFace:
        return FL_BACKGROUND_COLOR;
      case kColorWindowText:
      default:
        return FL_FOREGROUND_COLOR;
    }
  }
  return fl_rgb_color(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

Fl_Align AlignOf(const ControlLooks& looks) {
  // Not clipped: a text a pixel wider than its label (the fonts' widths differ a little from
  // the ones the layout was made with) stays whole.
  Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP;
  // Any alignment but right draws the text from the left.
  align |= looks.align == TextAlign::kRight ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT;
  if (looks.word_wrap) align |= FL_ALIGN_WRAP;
  return align;
}

// Converts the row's form bounds to pixels once and builds every kind at that rectangle, taking
// kind-specific settings from the row's looks; the slider starts with the row's maximum and
// position.
std::unique_ptr<Fl_Widget> MakeWidget(const ControlLayout& row, LayoutScale scale) {
  const Rect r = scale.Px(FormBounds(row));
  const int x = r.Left, y = r.Top, w = r.Width(), h = r.Height();
  switch (row.kind) {
    case ControlKind::kGroupBox:
      return std::make_unique<FramedGroup>(x, y, w, h, scale);
    case ControlKind::kLabel: {
      auto label = std::make_unique<ClickLabel>(x, y, w, h, scale);
      label->align(AlignOf(row.looks));
      label->up_arrow_cursor(row.looks.cursor == MouseCursor::kUpArrow);
      return label;
    }
    case ControlKind::kButton: {
      auto button = std::make_unique<PushButton>(x, y, w, h);
      button->is_default(row.looks.role == ButtonRole::kDefault);
      return button;
    }
    case ControlKind::kCheckBox: {
      auto box = std::make_unique<Fl_Check_Button>(x, y, w, h);
      box->box(FL_FLAT_BOX);  // repaints its own background, as it overlaps a group's frame
      return box;
    }
    case ControlKind::kComboBox:
      return std::make_unique<Fl_Choice>(x, y, w, h);
    case ControlKind::kEdit: {
      auto edit = std::make_unique<Fl_Input>(x, y, w, h);
      // Lifts FLTK's default length limit; FL_WHEN_CHANGED then runs the callback on every edit
      // rather than only on Enter or focus loss.
      edit->maximum_size(std::numeric_limits<int>::max());
      edit->when(FL_WHEN_CHANGED);
      return edit;
    }
    case ControlKind::kSlider: {
      auto slider = std::make_unique<TickSlider>(x, y, w, h, scale);
      slider->maximum(row.slider.max);
      slider->value(row.slider.position);
      return slider;
    }
  }
  return nullptr;
}

void SetLabel(Fl_Widget& widget, const std::string& text) {
  // Skips the copy and redraw when the caption is unchanged, since the mirror calls this each time
  // it runs; copy_label keeps its own copy, so the string need not outlive the call.
  if (widget.label() && text == widget.label()) return;
  widget.copy_label(text.c_str());
  widget.redraw();
}

}  // namespace

FltkConfigView::FltkConfigView(LayoutScale scale)
    : window_(std::make_unique<DialogWindow>(scale.Px(kConfigForm.client_width),
                                             scale.Px(kConfigForm.client_height), nullptr)) {
  window_->copy_label(std::string(kConfigForm.caption).c_str());
  // Equal minimum and maximum sizes keep the window from being resized.
  window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
  window_->color(ColourOf(kConfigForm.background));
  window_->xclass("cirrel");

  // A row's parent must come earlier in the table: widgets_.at throws std::out_of_range for a name
  // not yet placed, and the static_cast assumes the parent is a group.
  for (const ControlLayout& row : ConfigLayout()) {
    std::unique_ptr<Fl_Widget> widget = MakeWidget(row, scale);
    widget->color(ColourOf(kConfigForm.background));
    widget->labelfont(FontFor(row.looks.font.family));
    widget->labelsize(scale.Px(row.looks.font.height_px));
    widget->labelcolor(ColourOf(row.looks.font.colour));
    // Choices and inputs draw their content with the text font and size rather than the label
    // ones, so both are copied over; inputs also get the lighter field colour.
    if (auto* choice = dynamic_cast<Fl_Choice*>(widget.get())) {
      choice->textfont(widget->labelfont());
      choice->textsize(widget->labelsize());
    } else if (auto* edit = dynamic_cast<Fl_Input*>(widget.get())) {
      edit->textfont(widget->labelfont());
      edit->textsize(widget->labelsize());
      edit->color(FL_BACKGROUND2_COLOR);
    }
    auto* parent = row.parent.empty() ? static_cast<Fl_Group*>(window_.get())
                                      : static_cast<Fl_Group*>(widgets_.at(row.parent));
    parent->add(widget.get());  // the parent owns it from here on
    // Released only after add, so the unique_ptr still owns the widget until the parent has taken
    // it; the map then holds a non-owning pointer.
    Fl_Widget* placed = widget.release();
    widgets_[row.name] = placed;
    // The casts assume that rows with the default or cancel role are buttons.
    if (row.looks.role == ButtonRole::kDefault)
      window_->default_button(static_cast<Fl_Button*>(placed));
    if (row.looks.role == ButtonRole::kCancel)
      window_->cancel_button(static_cast<Fl_Button*>(placed));
  }

  std::vector<Fl_Widget*> order;
  // Every name in the focus order must already be placed, or at() throws.
  for (const std::string_view name : FocusOrder())
    order.push_back(widgets_.at(name));
  window_->focus_order(std::move(order));
}

FltkConfigView::~FltkConfigView() = default;

// Caches one FLTK font slot per family: the first family gets FL_FREE_FONT, the next FL_FREE_FONT
// + 1, and a known family returns its slot. The face strings live in a deque because Fl::set_font
// keeps the pointer, and growth at the back leaves existing elements in place.
Fl_Font FltkConfigView::FontFor(std::string_view family) {
  const auto known = fonts_.find(family);
  if (known != fonts_.end()) return known->second;
  // A leading space asks FLTK's Xft fonts for the plain face of the family.
  font_faces_.push_back(std::string(1, ' ').append(family));
  const auto font = static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(fonts_.size()));
  Fl::set_font(font, font_faces_.back().c_str());
  fonts_.emplace(std::string(family), font);
  return font;
}

void FltkConfigView::Bind(SettingsDialog& form) {
  for (const ControlLayout& row : ConfigLayout()) {
    // Every layout row needs a control of the same name in the form.
    BindControl(form.ControlNamed(row.name), *widgets_.at(row.name), row.kind);
  }
  // The window's callback runs when the user closes it from the title bar; the lambda holds the
  // form by reference.
  OnUser(*window_, [&form] { form.Close(); });  // the title bar's close box
}

// The static_casts rely on MakeWidget having built the matching widget for each kind and on the
// form's control having the matching type; group boxes, labels and buttons share the Clickable
// path.
void FltkConfigView::BindControl(Control& control, Fl_Widget& widget, ControlKind kind) {
  std::function<void()> sync;
  switch (kind) {
    case ControlKind::kGroupBox:
    case ControlKind::kLabel:
    case ControlKind::kButton: {
      auto& clickable = static_cast<Clickable&>(control);
      sync = [&widget, &clickable] { SetLabel(widget, clickable.Caption()); };
      OnUser(widget, [&clickable] { clickable.Click(); });
      break;
    }
    case ControlKind::kCheckBox: {
      auto& box = static_cast<CheckBox&>(control);
      auto& button = static_cast<Fl_Check_Button&>(widget);
      sync = [&button, &box] {
        SetLabel(button, box.Caption());
        button.value(box.Checked() ? 1 : 0);
      };
      // FLTK has already toggled the button when the callback runs, so its value is the new state.
      OnUser(button, [&button, &box] { box.SetChecked(button.value() != 0); });
      break;
    }
    case ControlKind::kComboBox: {
      auto& box = static_cast<ComboBox&>(control);
      auto& choice = static_cast<Fl_Choice&>(widget);
      sync = [this, &choice, &box] { SyncFontList(box, choice); };
      OnUser(choice, [&choice, &box] { box.SetItemIndex(choice.value()); });
      break;
    }
    case ControlKind::kEdit: {
      auto& edit = static_cast<Edit&>(control);
      auto& input = static_cast<Fl_Input&>(widget);
      // FLTK's text is UTF-8, the control's Windows-1252. The widget keeps what was typed, even
      // a character the code page cannot hold (stored as "?"), until the control's text changes.
      sync = [&input, &edit] {
        // Comparing in the control's encoding leaves the widget untouched when the control holds
        // just what the user typed, so the typed text and cursor position survive.
        if (edit.Text() != Windows1252FromUtf8(input.value())) {
          input.value(Utf8FromWindows1252(edit.Text()).c_str());
        }
      };
      OnUser(input, [&input, &edit] { edit.SetText(Windows1252FromUtf8(input.value())); });
      break;
    }
    case ControlKind::kSlider: {
      auto& bar = static_cast<Slider&>(control);
      auto& slider = static_cast<TickSlider&>(widget);
      sync = [&slider, &bar] {
        slider.maximum(bar.Max());
        slider.value(bar.Position());
      };
      OnUser(slider, [&slider, &bar] { bar.SetPosition(slider.value()); });
      break;
    }
  }
  // Updates the content first, then the enabled and visible state; it runs once here so the widget
  // starts in step, then is handed to Watch.
  auto mirror = [&widget, &control, sync = std::move(sync)] {
    sync();
    if (control.Enabled()) {
      widget.activate();
    } else {
      widget.deactivate();
    }
    if (control.Visible()) {
      widget.show();
    } else {
      widget.hide();
    }
  };
  mirror();
  control.Watch(std::move(mirror));
}

void FltkConfigView::SyncFontList(const ComboBox& box, Fl_Choice& choice) {
  // Rebuilds the menu only when the items differ. Labels live in font_labels_ and the items in
  // font_menu_ because the menu items and the choice keep pointers into them.
  if (box.Items() != font_names_) {
    font_names_ = box.Items();
    font_labels_.clear();
    for (const std::string& name : font_names_)
      font_labels_.push_back(Utf8FromWindows1252(name));
    font_menu_.assign(font_labels_.size() + 1, Fl_Menu_Item{});  // ends with an empty item
    for (std::size_t i = 0; i < font_labels_.size(); ++i) {
      font_menu_[i].label(font_labels_[i].c_str());
    }
    choice.menu(font_menu_.data());
  }
  // A negative index means no selection, shown as an empty choice.
  if (box.ItemIndex() < 0) {
    choice.value(static_cast<const Fl_Menu_Item*>(nullptr));
  } else {
    choice.value(box.ItemIndex());
  }
  choice.redraw();
}

void FltkConfigView::Show() {
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_xywh(x, y, w, h, 0);
  // Centres on screen 0: on a 1920-pixel-wide screen at x 0, a 400-pixel window goes to x 760.
  window_->position(x + (w - window_->w()) / 2, y + (h - window_->h()) / 2);
  window_->show();
  window_->FocusFirst();
}

void FltkConfigView::Close() {
  window_->hide();
}

void FltkConfigView::RethrowFailure() const {
  if (failure_) std::rethrow_exception(failure_);
}

// Callbacks live in a deque, so the address handed to FLTK stays valid as more are added.
void FltkConfigView::OnUser(Fl_Widget& widget, Callback callback) {
  callbacks_.push_back(UserAction{this, std::move(callback)});
  widget.callback(&FltkConfigView::Dispatch, &callbacks_.back());
}

// The data pointer is the UserAction that OnUser registered; the widget argument is not needed.
void FltkConfigView::Dispatch(Fl_Widget*, void* data) {
  auto& action = *static_cast<UserAction*>(data);
  try {
    action.run();
  } catch (...) {
    // Exceptions must not unwind through FLTK; the dialog has closed, the loop ends, and the
    // error goes on from there.
    action.view->failure_ = std::current_exception();
    action.view->Close();
  }
}

}  // namespace cirrel::fltk
