#pragma once

// FLTK widgets for the configuration dialog that FLTK lacks in the form the dialog needs: a
// framed group box with its caption on the frame, a horizontal slider with a tick at every value,
// a label that takes clicks, a push button that can be the default, and the dialog window with
// Windows-style keyboard handling (Tab order, Enter, Esc). Each draws its own parts (insets,
// thumb, ticks, cursor) at the dialog's scale; FLTK scales only the text, by its font size.

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <functional>
#include <vector>

#include "config/layout_scale.h"

namespace cirrel::fltk {

// A group box: an etched frame whose top edge runs through the middle of the caption (the
// label). A click that none of its enabled children takes runs the callback.
class FramedGroup : public Fl_Group {
 public:
  FramedGroup(int x, int y, int w, int h, LayoutScale scale);
  int handle(int event) override;

 protected:
  void draw() override;

 private:
  LayoutScale scale_;
  // The group itself took the button press (FLTK has forgotten who did by the release).
  bool pressed_ = false;
};

// A horizontal slider from 0 to a maximum, the thumb above a tick mark at every value. Arrow and
// page keys move it by one, Home and End to its ends. The callback runs when the user moves it.
class TickSlider : public Fl_Widget {
 public:
  TickSlider(int x, int y, int w, int h, LayoutScale scale);
  void maximum(int max);
  int maximum() const { return max_; }
  void value(int v);
  int value() const { return value_; }
  int handle(int event) override;

  // Where the thumb's centre and the tick of a value stand, in window coordinates.
  int TickX(int v) const;

 protected:
  void draw() override;

 private:
  void Move(int v);  // a move by the user: clamps, redraws, calls back
  int ValueAt(int mouse_x) const;

  LayoutScale scale_;
  int max_ = 0;
  int value_ = 0;
};

// A label: draws its text and swallows clicks while it is enabled, running the callback on a
// click; an optional cursor shows while the mouse is over it.
class ClickLabel : public Fl_Box {
 public:
  ClickLabel(int x, int y, int w, int h, LayoutScale scale);
  void up_arrow_cursor(bool on) { up_arrow_cursor_ = on; }
  int handle(int event) override;

 protected:
  // The text starts right at the label's edge, with no margin.
  void draw() override;

 private:
  LayoutScale scale_;
  bool up_arrow_cursor_ = false;
};

// A push button; the default one wears a dark outline.
class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h);
  void is_default(bool on) { is_default_ = on; }

 protected:
  void draw() override;

 private:
  bool is_default_ = false;
};

// The dialog window. Tab and Shift+Tab walk the focus order, skipping hidden and disabled
// widgets; Enter presses the focused push button or else the default one; Esc and the close box
// press the cancel button.
class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(int w, int h, const char* title);
  void focus_order(std::vector<Fl_Widget*> order) { focus_order_ = std::move(order); }
  void default_button(Fl_Button* button) { default_button_ = button; }
  void cancel_button(Fl_Button* button) { cancel_button_ = button; }
  // Gives the focus to the first widget of the focus order that can take it.
  void FocusFirst();
  int handle(int event) override;

 private:
  bool MoveFocus(int step);
  void Press(Fl_Button* button);

  std::vector<Fl_Widget*> focus_order_;
  Fl_Button* default_button_ = nullptr;
  Fl_Button* cancel_button_ = nullptr;
};

}  // namespace cirrel::fltk
