#pragma once

// The configuration dialog as a native Win32 dialog: one control per row of the layout table,
// placed in pixels (scaled from 96 dpi by LayoutScale), mirroring the dialog's control objects both
// ways. The dialog manager gives Tab, Enter (the default button) and Esc (the cancel button).

#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config_form.h"
#include "config/layout_scale.h"
#include "platform/win32/handles.h"

namespace cirrel::win32 {

class Win32ConfigView : public DialogCloser {
 public:
  explicit Win32ConfigView(int dpi);
  Win32ConfigView(const Win32ConfigView&) = delete;
  Win32ConfigView& operator=(const Win32ConfigView&) = delete;
  ~Win32ConfigView() override;

  // Creates the dialog with its controls bound to the form's, centred on the screen, and shows
  // it with the focus on the first control of the tab order. The form must outlive the view.
  void Open(SettingsDialog& form);
  // Takes messages until the dialog has closed (or a quit message comes), then passes on an
  // error that escaped one of the dialog's handlers (a failed write on OK).
  void Run();
  // Closes the dialog.
  void Close() override;

  HWND Dialog() const { return dialog_; }
  // The native control of the named row; null for a name not in the table.
  HWND ControlWindow(std::string_view name) const;
  const LayoutScale& Scale() const { return scale_; }

 private:
  struct Widget {
    const ControlLayout* row;
    Control* control;
    HWND window;
    int id;
  };

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Build();
  void Place();
  HWND Create(const ControlLayout& row, int id);
  Rect PlaceOf(const ControlLayout& row);
  int CaptionTextLeft(const ControlLayout& group);
  int TextWidth(const LayoutFont& font, std::string_view text);
  int TextReach(const LayoutFont& font, std::string_view text);
  void Sync(const Widget& widget);
  void SyncFontList(const Widget& widget);
  void FitLabel(const Widget& widget);
  bool ShownNow(const ControlLayout& row) const;
  void OnCommand(int id, int code);
  void OnGroupClick(int x, int y);
  INT_PTR OnControlColour(HDC dc, HWND window);
  HFONT FontFor(const LayoutFont& font);
  Widget* Find(HWND window);
  Widget* Find(int id);

  LayoutScale scale_;
  SettingsDialog* form_ = nullptr;
  HWND dialog_ = nullptr;
  std::vector<Widget> widgets_;
  std::map<std::pair<std::string, int>, GdiObject<HFONT>> fonts_;
  std::vector<std::string> font_list_;  // the names the native list holds
  std::exception_ptr failure_;
};

}  // namespace cirrel::win32
