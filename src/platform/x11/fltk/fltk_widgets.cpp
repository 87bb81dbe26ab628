/*
 * Implements the dialog's custom FLTK widgets and the keyboard handling of its window. Every
 * geometric constant is given at 96 dpi and converted through the widget's LayoutScale when it is
 * drawn or hit-tested. The slider stores its own maximum and value and converts between value and
 * x position with TickX and ValueAt, which share one span. value() and maximum() change the
 * slider's state without calling back, while Move, used for user input, also runs the callback.
 * The window keeps non-owning pointers to its focus order and to the default and cancel buttons,
 * and reads them on Tab, Enter and Esc.
 */
#include "platform/x11/fltk/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cirrel::fltk {

namespace {

// Lengths in pixels at 96 dpi, drawn at the dialog's scale.

// Group box: the caption starts this far right of the frame's left edge.
constexpr int kCaptionInset = 8;

// Slider geometry, from the slider's top-left corner: the thumb's centre at the ends of the range
// stands kThumbInset in from each side; the thumb is 11 wide, a box from kThumbTop to kThumbBody
// with a point down to kThumbTip; the channel lies behind the thumb's box; the ticks run from
// kTickTop to kTickBottom.
constexpr int kThumbInset = 10;
constexpr int kThumbHalf = 5;
constexpr int kThumbTop = 1;
constexpr int kThumbBody = 10;
constexpr int kThumbTip = 15;
constexpr int kChannelTop = 5;
constexpr int kChannelHeight = 4;
constexpr int kTickTop = 17;
constexpr int kTickBottom = 19;

// The up-arrow mouse cursor: an arrow head on a shaft, black outline, white inside, drawn on a
// grid of kArrowSize squares and blown up to the cursor's size.
constexpr int kArrowSize = 16;
constexpr int kArrowTipX = 7;

// On the 16-square grid, rows 0 to 6 form a head that widens by one square on each side per row;
// for example, row 3 covers columns 4 to 10. The rows below form a shaft five squares wide,
// columns 5 to 9.
bool InsideArrow(int x, int y) {
  if (y <= 6) return std::abs(x - kArrowTipX) <= y;
  return x >= kArrowTipX - 2 && x <= kArrowTipX + 2;
}

// The cursor, `size` pixels square, as RGBA rows.
std::vector<unsigned char> UpArrowPixels(int size) {
  // Scales by nearest neighbour: at size 32, pixel (14, 0) maps to grid square (7, 0), the tip.
  // Coordinates outside the image count as outside, so a filled pixel on the image border is drawn
  // as outline.
  const auto inside = [size](int x, int y) {
    if (x < 0 || y < 0 || x >= size || y >= size) return false;
    return InsideArrow(x * kArrowSize / size, y * kArrowSize / size);
  };
  std::vector<unsigned char> rgba(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (!inside(x, y)) continue;
      // A filled pixel with any empty four-neighbour becomes black outline and the rest white;
      // untouched pixels stay all zero, fully transparent.
      const bool edge =
          !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      unsigned char* p = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
      p[0] = p[1] = p[2] = edge ? 0 : 255;
      p[3] = 255;
    }
  }
  return rgba;
}

bool IsArrowKey(int key) {
  return key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down;
}

}  // namespace

// ---- FramedGroup ----

FramedGroup::FramedGroup(int x, int y, int w, int h, LayoutScale scale)
    : Fl_Group(x, y, w, h), scale_(scale) {
  // The Fl_Group constructor makes the group current; end() keeps widgets built afterwards from
  // landing in it, so children join only through add.
  end();
  box(FL_NO_BOX);
  align(FL_ALIGN_INSIDE);  // the caption is drawn on the frame, never outside
}

void FramedGroup::draw() {
  // When only children are damaged, the frame and caption are left as already drawn.
  if (damage() & ~FL_DAMAGE_CHILD) {
    fl_rectf(x(), y(), w(), h(), color());
    fl_font(labelfont(), labelsize());
    const int text_height = fl_height();
    // Half the caption's height down: with a 16-pixel text line, the frame's top edge sits 8
    // pixels below the box, through the middle of the caption.
    const int frame_top = y() + text_height / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, x(), frame_top, w(), h() - (frame_top - y()), color());
    const char* caption = label();
    if (caption && *caption) {
      const int text_width = static_cast<int>(std::ceil(fl_width(caption)));
      const int text_left = x() + scale_.Px(kCaptionInset);
      // The caption's background is painted over the frame line before the text, so the line stops
      // at the caption.
      fl_rectf(text_left, y(), text_width, text_height, color());
      fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
      fl_draw(caption, text_left, y() + text_height - fl_descent());
    }
  }
  draw_children();
}

int FramedGroup::handle(int event) {
  switch (event) {
    case FL_PUSH:
      // Enabled children first; a click nobody else takes is the group's.
      pressed_ = false;
      if (Fl_Group::handle(event)) return 1;
      // Only the left button claims a press for the group; other buttons on empty space pass on.
      pressed_ = Fl::event_button() == FL_LEFT_MOUSE;
      return pressed_ ? 1 : 0;
    case FL_DRAG:
      if (pressed_) return 1;
      break;
    case FL_RELEASE:
      // FLTK sends the release to the widget that took the press, and clears Fl::pushed()
      // before it does.
      if (pressed_) {
        pressed_ = false;
        // The callback runs only when the release is over the group, so dragging away cancels the
        // click.
        if (Fl::event_inside(this)) do_callback();
        return 1;
      }
      break;
    case FL_KEYBOARD:
      return 0;  // the window walks the focus order
    default:
      break;
  }
  return Fl_Group::handle(event);
}

// ---- TickSlider ----

TickSlider::TickSlider(int x, int y, int w, int h, LayoutScale scale)
    : Fl_Widget(x, y, w, h), scale_(scale) {
  box(FL_FLAT_BOX);
  visible_focus(1);
}

void TickSlider::maximum(int max) {
  if (max_ == max) return;
  // A negative maximum becomes 0, and the value is clamped into the new range; neither setter runs
  // the callback.
  max_ = std::max(max, 0);
  value_ = std::clamp(value_, 0, max_);
  redraw();
}

void TickSlider::value(int v) {
  v = std::clamp(v, 0, max_);
  if (value_ == v) return;
  value_ = v;
  redraw();
}

// Maps a value linearly across the span between the two end positions. With w = 200 at scale 1 and
// max 4, the span is 179, so value 2 lands at x() + 10 + lround(89.5) = x() + 100. With max 0,
// every value sits at the first position.
int TickSlider::TickX(int v) const {
  const int first = x() + scale_.Px(kThumbInset);
  const int span = w() - 1 - 2 * scale_.Px(kThumbInset);
  if (max_ == 0) return first;
  return first + static_cast<int>(std::lround(static_cast<double>(span) * v / max_));
}

// The inverse of TickX, rounded to the nearest value: x() + 100 in that example gives lround(90 ×
// 4 / 179) = 2. Positions beyond the ends clamp to 0 or the maximum.
int TickSlider::ValueAt(int mouse_x) const {
  const int span = w() - 1 - 2 * scale_.Px(kThumbInset);
  if (span <= 0 || max_ == 0) return 0;
  const double v = static_cast<double>(mouse_x - x() - scale_.Px(kThumbInset)) * max_ / span;
  return std::clamp(static_cast<int>(std::lround(v)), 0, max_);
}

// Runs the callback only when the clamped value actually changes.
void TickSlider::Move(int v) {
  v = std::clamp(v, 0, max_);
  if (v == value_) return;
  value_ = v;
  redraw();
  do_callback();
}

void TickSlider::draw() {
  draw_box(box(), color());
  const bool on = active_r();
  const Fl_Color line = on ? FL_DARK3 : fl_inactive(FL_DARK3);

  const int inset = scale_.Px(kThumbInset);
  const int half = scale_.Px(kThumbHalf);
  const int left = x() + inset - half;
  // The channel reaches half a thumb beyond each end position, so the thumb stays over it at
  // either end.
  const int right = x() + w() - 1 - inset + half;
  fl_draw_box(FL_THIN_DOWN_BOX, left, y() + scale_.Px(kChannelTop), right - left + 1,
              scale_.Px(kChannelHeight), FL_BACKGROUND2_COLOR);

  fl_color(line);
  for (int v = 0; v <= max_; ++v)
    fl_yxline(TickX(v), y() + scale_.Px(kTickTop), y() + scale_.Px(kTickBottom));

  const int c = TickX(value_);
  const int top = y() + scale_.Px(kThumbTop);
  const int body = y() + scale_.Px(kThumbBody);
  const int tip = y() + scale_.Px(kThumbTip);
  // The thumb is a rectangle with a point toward the ticks; it is filled first and then traced
  // with the same vertices.
  const auto pentagon = [&] {
    fl_vertex(c - half, top);
    fl_vertex(c + half, top);
    fl_vertex(c + half, body);
    fl_vertex(c, tip);
    fl_vertex(c - half, body);
  };
  fl_color(on ? FL_BACKGROUND_COLOR : fl_inactive(FL_BACKGROUND_COLOR));
  fl_begin_polygon();
  pentagon();
  fl_end_polygon();
  fl_color(on ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
  fl_begin_loop();
  pentagon();
  fl_end_loop();

  if (Fl::focus() == this && Fl::visible_focus()) {
    fl_line_style(FL_DOT);
    fl_color(FL_FOREGROUND_COLOR);
    fl_rect(x(), y(), w(), h());
    fl_line_style(0);
  }
}

int TickSlider::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      // Takes the focus on a click only while FLTK's visible focus is on.
      if (Fl::visible_focus()) take_focus();
      Move(ValueAt(Fl::event_x()));
      return 1;
    case FL_DRAG:
      Move(ValueAt(Fl::event_x()));
      return 1;
    case FL_RELEASE:
      return 1;
    case FL_KEYBOARD:
      // Up and Page Up step toward 0 like Left, and Down and Page Down step up like Right, one
      // value per key.
      switch (Fl::event_key()) {
        case FL_Left:
        case FL_Up:
        case FL_Page_Up:
          Move(value_ - 1);
          return 1;
        case FL_Right:
        case FL_Down:
        case FL_Page_Down:
          Move(value_ + 1);
          return 1;
        case FL_Home:
          Move(0);
          return 1;
        case FL_End:
          Move(max_);
          return 1;
        default:
          return 0;
      }
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Returning 1 accepts the focus and redraws the focus box; with visible focus off, the
      // slider declines the focus.
      if (!Fl::visible_focus()) return 0;
      redraw();
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

// ---- ClickLabel ----

ClickLabel::ClickLabel(int x, int y, int w, int h, LayoutScale scale)
    : Fl_Box(FL_FLAT_BOX, x, y, w, h, nullptr), scale_(scale) {}

void ClickLabel::draw() {
  draw_box();
  draw_label(x(), y(), w(), h(), align());
}

int ClickLabel::handle(int event) {
  switch (event) {
    case FL_PUSH:
      // Accepting the left-button press makes FLTK send the release here; the callback runs only
      // if the release is still inside.
      return Fl::event_button() == FL_LEFT_MOUSE ? 1 : 0;
    case FL_RELEASE:
      if (Fl::event_inside(this)) do_callback();
      return 1;
    case FL_ENTER:
      if (!up_arrow_cursor_ || !window()) return 0;
      {
        // The image is rebuilt on each entry at the current scale; the hot spot's x comes out as 7
        // at size 16 and 15 at size 32.
        const int size = scale_.Px(kArrowSize);
        const auto pixels = UpArrowPixels(size);
        const Fl_RGB_Image arrow(pixels.data(), size, size, 4);
        // The hot spot: the middle of the tip's column.
        window()->cursor(&arrow, (2 * kArrowTipX + 1) * size / (2 * kArrowSize), 0);
      }
      return 1;
    case FL_LEAVE:
      if (!up_arrow_cursor_ || !window()) return 0;
      window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    default:
      return Fl_Box::handle(event);
  }
}

// ---- PushButton ----

PushButton::PushButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}

void PushButton::draw() {
  Fl_Button::draw();
  // The outline is drawn over the normal button and is dimmed while the button is inactive.
  if (is_default_) {
    fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
    fl_rect(x(), y(), w(), h());
  }
}

// ---- DialogWindow ----

DialogWindow::DialogWindow(int w, int h, const char* title) : Fl_Double_Window(w, h, title) {
  // As with the group, end() stops the window from collecting widgets built after it; children are
  // added explicitly.
  end();
}

void DialogWindow::FocusFirst() {
  MoveFocus(1);
}

// Searches from the focused widget in the direction of step, wrapping round; with no focused
// entry, a forward walk starts at index 0 and a backward one at n − 1. The double modulo keeps the
// index non-negative: start 0, step −1 and n 5 give (−1 % 5 + 5) % 5 = 4. Returns false if no
// visible, active widget accepts the focus.
bool DialogWindow::MoveFocus(int step) {
  const int n = static_cast<int>(focus_order_.size());
  if (n == 0) return false;
  const auto at = std::find(focus_order_.begin(), focus_order_.end(), Fl::focus());
  const int start =
      at == focus_order_.end() ? (step > 0 ? -1 : n) : static_cast<int>(at - focus_order_.begin());
  for (int i = 1; i <= n; ++i) {
    Fl_Widget* candidate = focus_order_[static_cast<std::size_t>(((start + step * i) % n + n) % n)];
    if (candidate->visible_r() && candidate->active_r() && candidate->take_focus()) return true;
  }
  return false;
}

// A null, hidden or inactive button is ignored.
void DialogWindow::Press(Fl_Button* button) {
  if (button && button->visible_r() && button->active_r()) button->do_callback();
}

int DialogWindow::handle(int event) {
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
    const int key = Fl::event_key();
    // Tab and Enter act only without Ctrl, Alt or Meta, and Shift turns Tab backward; Esc acts
    // whatever the modifiers.
    const bool plain = (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == 0;
    if (key == FL_Tab && plain) {
      MoveFocus(Fl::event_shift() ? -1 : 1);
      return 1;
    }
    if ((key == FL_Enter || key == FL_KP_Enter) && plain) {
      // Enter presses the focused push button if there is one, otherwise the default button;
      // either way the key is consumed.
      auto* focused = dynamic_cast<PushButton*>(Fl::focus());
      Press(focused ? focused : default_button_);
      return 1;
    }
    if (key == FL_Escape) {
      Press(cancel_button_);
      return 1;
    }
    // Arrow keys belong to the focused control; they never move the focus.
    if (event == FL_KEYBOARD && IsArrowKey(key)) return 0;
  }
  return Fl_Double_Window::handle(event);
}

}  // namespace cirrel::fltk
