#pragma once

// The configuration dialog on FLTK: one widget per row of the layout table, placed and sized at
// the display's scale, mirroring the dialog's control objects both ways. The view holds no state
// of its own beyond the widgets.

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>

#include "config/config_form.h"
#include "config/layout_scale.h"
#include "platform/x11/fltk/fltk_widgets.h"

namespace cirrel::fltk {

class FltkConfigView : public DialogCloser {
 public:
  // Builds the window and its widgets from the layout table at the scale; nothing shows yet.
  explicit FltkConfigView(LayoutScale scale);
  FltkConfigView(const FltkConfigView&) = delete;
  FltkConfigView& operator=(const FltkConfigView&) = delete;
  ~FltkConfigView() override;

  // Mirrors the dialog's controls onto the widgets and the user's input back onto the controls.
  // The form must not outlive the view.
  void Bind(SettingsDialog& form);
  // Shows the window centred on the screen, the focus on the first control of the tab order.
  void Show();
  // Hides the window; the event loop ends with it.
  void Close() override;

  // An error that escaped one of the dialog's handlers (a failed write on OK): it closed the
  // dialog and is passed on here, once the event loop has ended.
  void RethrowFailure() const;

 private:
  using Callback = std::function<void()>;
  struct UserAction {
    FltkConfigView* view;
    Callback run;
  };
  static void Dispatch(Fl_Widget* widget, void* callback);
  void OnUser(Fl_Widget& widget, Callback callback);
  void BindControl(Control& control, Fl_Widget& widget, ControlKind kind);
  void SyncFontList(const ComboBox& box, Fl_Choice& choice);
  Fl_Font FontFor(std::string_view family);

  std::unique_ptr<DialogWindow> window_;
  std::map<std::string_view, Fl_Widget*> widgets_;  // owned by their FLTK parents
  std::deque<UserAction> callbacks_;
  std::deque<std::string> font_faces_;
  std::map<std::string, Fl_Font, std::less<>> fonts_;
  std::vector<std::string> font_names_;   // the control's items, in Windows-1252
  std::vector<std::string> font_labels_;  // the same in UTF-8, which the menu shows
  std::vector<Fl_Menu_Item> font_menu_;
  std::exception_ptr failure_;
};

}  // namespace cirrel::fltk
