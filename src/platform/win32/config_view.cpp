#include "platform/win32/config_view.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/win32/font_families.h"
#include "platform/win32/gdi_canvas.h"
#include "platform/win32/link_launcher.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/win32_app.h"

namespace cirrel::win32 {

namespace {

constexpr int kFirstControlId = 1000;
constexpr int kFontListDropHeight = 160;  // pixels of the opened font list below the box
constexpr int kThumbLength = 14;          // pixels of a slider's thumb across the bar
// The system draws a group box's caption this many pixels in from the frame's left edge, at
// every dpi.
constexpr int kGroupCaptionInset = 7;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

std::string TextOf(HWND window) {
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetText(HWND window, const std::string& text) {
  if (TextOf(window) != text) ::SetWindowTextA(window, text.c_str());
}

COLORREF ColourOf(ColourRef colour) {
  if (colour & kSystemColour) return ::GetSysColor(static_cast<int>(colour & 0xFF));
  return colour;
}

// The window class and style of a row's control.
std::pair<const char*, DWORD> ClassAndStyle(const ControlLayout& row) {
  switch (row.kind) {
    case ControlKind::kGroupBox:
      return {"BUTTON", BS_GROUPBOX};
    case ControlKind::kLabel: {
      // A right-aligned label is as wide as its caption and ends at the layout's right edge
      // (FitLabel), so its text starts at its left edge too.
      const bool wrap = row.looks.word_wrap && row.looks.align == TextAlign::kLeft;
      return {"STATIC", SS_NOTIFY | SS_NOPREFIX | (wrap ? SS_LEFT : SS_LEFTNOWORDWRAP)};
    }
    case ControlKind::kButton:
      return {"BUTTON", row.looks.role == ButtonRole::kDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON};
    case ControlKind::kCheckBox:
      return {"BUTTON", BS_AUTOCHECKBOX};
    case ControlKind::kComboBox:
      return {"COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS | WS_VSCROLL};
    case ControlKind::kEdit:
      return {"EDIT", ES_AUTOHSCROLL | ES_LEFT};
    case ControlKind::kSlider:
      return {TRACKBAR_CLASSA, TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS | TBS_FIXEDLENGTH};
  }
  return {"STATIC", 0};
}

// An empty dialog template: the controls are made in WM_INITDIALOG, in pixels.
struct EmptyDialogTemplate {
  alignas(4) std::array<std::byte, 64> bytes{};

  explicit EmptyDialogTemplate(DWORD style) {
    DLGTEMPLATE header{};
    header.style = style;
    std::memcpy(bytes.data(), &header, sizeof header);
    // Menu, class and title follow as three empty words.
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes.data()); }
};

}  // namespace

Win32ConfigView::Win32ConfigView(int dpi) : scale_(dpi) {}

Win32ConfigView::~Win32ConfigView() {
  if (dialog_ != nullptr) ::DestroyWindow(dialog_);
}

void Win32ConfigView::Open(SettingsDialog& form) {
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&classes);  // the trackbar's window class
  form_ = &form;
  const EmptyDialogTemplate empty(kDialogStyle);
  const HWND dialog =
      ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr), empty.get(), nullptr,
                                   &Win32ConfigView::DialogProc, reinterpret_cast<LPARAM>(this));
  if (dialog == nullptr) throw std::runtime_error("Error creating window");
  if (failure_) std::rethrow_exception(failure_);
  ::ShowWindow(dialog, SW_SHOW);
  ::SetForegroundWindow(dialog);
}

void Win32ConfigView::Run() {
  MSG message{};
  while (dialog_ != nullptr && ::GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (!::IsDialogMessageA(dialog_, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }
  Close();
  if (failure_) std::rethrow_exception(failure_);
}

void Win32ConfigView::Close() {
  if (dialog_ != nullptr) ::DestroyWindow(dialog_);
}

HWND Win32ConfigView::ControlWindow(std::string_view name) const {
  for (const Widget& widget : widgets_) {
    if (widget.row->name == name) return widget.window;
  }
  return nullptr;
}

INT_PTR CALLBACK Win32ConfigView::DialogProc(HWND dialog, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrA(dialog, DWLP_USER, lparam);
    reinterpret_cast<Win32ConfigView*>(lparam)->dialog_ = dialog;
  }
  auto* view = reinterpret_cast<Win32ConfigView*>(::GetWindowLongPtrA(dialog, DWLP_USER));
  if (view == nullptr) return FALSE;
  INT_PTR result = FALSE;
  if (!view->failure_) {
    // An error must not unwind through the system's frames: the dialog closes, and the error
    // goes on once the message loop has ended.
    try {
      result = view->OnMessage(message, wparam, lparam);
    } catch (...) {
      view->failure_ = std::current_exception();
      ::PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
  } else if (message == WM_CLOSE) {
    view->Close();
    result = TRUE;
  }
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrA(dialog, DWLP_USER, 0);
    view->dialog_ = nullptr;
    for (const Widget& widget : view->widgets_)
      widget.control->Watch(nullptr);
    view->widgets_.clear();
  }
  return result;
}

INT_PTR Win32ConfigView::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowTextA(dialog_, std::string(kConfigForm.caption).c_str());
      Build();
      Place();
      return TRUE;  // the focus goes to the first control of the tab order
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_HSCROLL:
      if (Widget* widget = Find(reinterpret_cast<HWND>(lparam))) {
        const auto position =
            static_cast<std::int32_t>(::SendMessageA(widget->window, TBM_GETPOS, 0, 0));
        static_cast<Slider*>(widget->control)->SetPosition(position);
      }
      return TRUE;
    case WM_LBUTTONDOWN:
      // A click that no enabled control took: on a group's frame, caption or free space.
      OnGroupClick(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return TRUE;
    case WM_SETCURSOR:
      if (Widget* widget = Find(reinterpret_cast<HWND>(wparam));
          widget != nullptr && widget->row->looks.cursor == MouseCursor::kUpArrow) {
        ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(32516)));  // IDC_UPARROW
        ::SetWindowLongPtrA(dialog_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return OnControlColour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_CLOSE:
      form_->Close();  // the title bar's close box: nothing is stored
      return TRUE;
    default:
      return FALSE;
  }
}

// Controls that take the focus are made first, in the order Tab visits them; then the labels;
// then the group boxes, inner ones before outer ones, so that every group lies beneath what it
// holds (the custom-characters check box over the corner of its group's frame).
void Win32ConfigView::Build() {
  const auto layout = ConfigLayout();
  std::vector<const ControlLayout*> order;
  for (const std::string_view name : FocusOrder())
    order.push_back(&LayoutOf(name));
  for (const ControlLayout& row : layout) {
    if (row.tab_order == kNoTabStop && row.kind != ControlKind::kGroupBox) order.push_back(&row);
  }
  for (auto row = layout.rbegin(); row != layout.rend(); ++row) {
    if (row->kind == ControlKind::kGroupBox) order.push_back(&*row);
  }

  widgets_.clear();
  font_list_.clear();
  for (const ControlLayout* row : order) {
    int id = kFirstControlId + static_cast<int>(row - layout.data());
    if (row->name == "ok_button") id = IDOK;
    if (row->name == "cancel_button") id = IDCANCEL;
    widgets_.push_back(Widget{row, &form_->ControlNamed(row->name), Create(*row, id), id});
  }
  for (const Widget& widget : widgets_) {
    Sync(widget);
    widget.control->Watch([this, &widget] {
      Sync(widget);
      // A group's visibility is its controls' too.
      if (widget.row->kind != ControlKind::kGroupBox) return;
      for (const Widget& other : widgets_) {
        if (&other != &widget) Sync(other);
      }
    });
  }
}

HWND Win32ConfigView::Create(const ControlLayout& row, int id) {
  const auto [window_class, kind_style] = ClassAndStyle(row);
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | kind_style;
  // Group frames take no focus: their tab order places their controls.
  if (row.tab_order != kNoTabStop && row.kind != ControlKind::kGroupBox) {
    style |= WS_TABSTOP | WS_GROUP;
  }
  const DWORD ex_style = row.kind == ControlKind::kEdit ? WS_EX_CLIENTEDGE : 0;
  const Rect r = PlaceOf(row);
  const int height =
      r.Height() + (row.kind == ControlKind::kComboBox ? scale_.Px(kFontListDropHeight) : 0);
  const HWND window = ::CreateWindowExA(ex_style, window_class, std::string(row.caption).c_str(),
                                        style, r.Left, r.Top, r.Width(), height, dialog_,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                        ::GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) throw std::runtime_error("Error creating window");
  ::SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(row.looks.font)), FALSE);
  switch (row.kind) {
    case ControlKind::kSlider:
      ::SendMessageA(window, TBM_SETLINESIZE, 0, 1);
      ::SendMessageA(window, TBM_SETPAGESIZE, 0, 1);
      ::SendMessageA(window, TBM_SETTICFREQ, 1, 0);
      // A thumb short enough to leave the ticks room below it.
      ::SendMessageA(window, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(scale_.Px(kThumbLength)), 0);
      break;
    case ControlKind::kComboBox:
      ::SendMessageA(window, CB_SETITEMHEIGHT, 0, scale_.Px(row.looks.item_height));
      break;
    case ControlKind::kEdit:
      ::SendMessageA(window, EM_SETLIMITTEXT, 0, 0);  // no limit
      break;
    default:
      break;
  }
  return window;
}

// Where the row's control stands in the client area. A control over the left end of a group's
// caption (the custom characters' check box) ends where the caption's text begins: the system
// draws the caption beneath it, and its inset does not grow with the dpi as the layout does, so
// at a high dpi the control would otherwise hide the caption's first letter.
Rect Win32ConfigView::PlaceOf(const ControlLayout& row) {
  Rect r = scale_.Px(FormBounds(row));
  if (const ControlLayout* group = GroupBeneath(row)) {
    const int caption_left = CaptionTextLeft(*group);
    if (r.Left < caption_left) r.Right = std::min(r.Right, caption_left);
  }
  return r;
}

// Where the group box's caption text begins: the inset, then the caption's leading blanks.
int Win32ConfigView::CaptionTextLeft(const ControlLayout& group) {
  const std::string_view caption = group.caption;
  const std::string_view blanks = caption.substr(0, caption.find_first_not_of(' '));
  return scale_.Px(FormBounds(group).Left) + kGroupCaptionInset +
         TextWidth(group.looks.font, blanks);
}

// The width of the text in the font, in pixels.
int Win32ConfigView::TextWidth(const LayoutFont& font, std::string_view text) {
  SIZE extent{};
  const WindowDc dc(dialog_);
  const Selection selected(dc.get(), FontFor(font));
  ::GetTextExtentPoint32A(dc.get(), text.data(), static_cast<int>(text.size()), &extent);
  return static_cast<int>(extent.cx);
}

// How far the text's pixels reach from where it starts: its width, or more where the face draws
// past what it measures (Wine's stand-in for Arial draws "Always" two pixels wider at 96 dpi). The
// text is drawn once, off screen, to see.
int Win32ConfigView::TextReach(const LayoutFont& font, std::string_view text) {
  const int width = TextWidth(font, text);
  const int height = 2 * scale_.Px(font.height_px);
  DibSurface surface;
  surface.Resize(2 * width + height, height, false);  // black
  if (surface.Width() == 0) return width;
  {
    const Selection selected(surface.Dc(), FontFor(font));
    ::SetTextColor(surface.Dc(), RGB(255, 255, 255));
    ::SetBkMode(surface.Dc(), TRANSPARENT);
    RECT area{0, 0, surface.Width(), surface.Height()};
    ::DrawTextA(surface.Dc(), text.data(), static_cast<int>(text.size()), &area,
                DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  ::GdiFlush();
  int reach = width;
  for (int y = 0; y < surface.Height(); ++y) {
    const std::uint32_t* row = surface.Row(y);
    for (int x = surface.Width() - 1; x >= reach; --x) {
      if ((row[x] & 0xFFFFFF) != 0) reach = x + 1;
    }
  }
  return reach;
}

// The client area of the layout's size, centred on the screen.
void Win32ConfigView::Place() {
  RECT frame{0, 0, scale_.Px(kConfigForm.client_width), scale_.Px(kConfigForm.client_height)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(dialog_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongA(dialog_, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  ::SetWindowPos(dialog_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32ConfigView::ShownNow(const ControlLayout& row) const {
  for (const ControlLayout* r = &row; r != nullptr;
       r = r->parent.empty() ? nullptr : &LayoutOf(r->parent)) {
    if (!form_->ControlNamed(r->name).Visible()) return false;
  }
  return true;
}

void Win32ConfigView::Sync(const Widget& widget) {
  const HWND window = widget.window;
  const Control& control = *widget.control;
  switch (widget.row->kind) {
    case ControlKind::kCheckBox:
      SetText(window, control.Caption());
      ::SendMessageA(window, BM_SETCHECK,
                     static_cast<const CheckBox&>(control).Checked() ? BST_CHECKED : BST_UNCHECKED,
                     0);
      break;
    case ControlKind::kComboBox:
      SyncFontList(widget);
      break;
    case ControlKind::kSlider: {
      const auto& bar = static_cast<const Slider&>(control);
      ::SendMessageA(window, TBM_SETRANGE, TRUE, MAKELPARAM(bar.Min(), bar.Max()));
      ::SendMessageA(window, TBM_SETPOS, TRUE, bar.Position());
      break;
    }
    case ControlKind::kLabel:
      SetText(window, control.Caption());
      FitLabel(widget);
      break;
    default:
      SetText(window, control.Caption());
      break;
  }
  if ((::IsWindowEnabled(window) != FALSE) != control.Enabled()) {
    ::EnableWindow(window, control.Enabled() ? TRUE : FALSE);
  }
  const bool shown = ShownNow(*widget.row);
  if ((::IsWindowVisible(window) != FALSE) != shown) {
    ::ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
  }
}

// A label's text is drawn clipped to its window. A left-aligned label grows to the right where the
// system's face for the dialog's font draws its caption wider than the layout's label (Wine's
// stand-in for Arial does); a right-aligned one is exactly as wide as its caption's pixels and
// ends at the layout's right edge, so that the text stays whole and where the layout puts it.
void Win32ConfigView::FitLabel(const Widget& widget) {
  const HWND window = widget.window;
  const Rect r = PlaceOf(*widget.row);
  const int reach = TextReach(widget.row->looks.font, TextOf(window));
  const bool right = widget.row->looks.align == TextAlign::kRight;
  const int width = right ? reach : std::max(r.Width(), reach);
  const int left = right ? r.Right - width : r.Left;
  RECT now{};
  ::GetWindowRect(window, &now);
  ::MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&now), 2);
  if (now.left == left && now.right - now.left == width) return;
  ::SetWindowPos(window, nullptr, left, r.Top, width, r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The native list keeps its own sorted order; each entry carries its index in the form's list.
void Win32ConfigView::SyncFontList(const Widget& widget) {
  const auto& box = static_cast<const ComboBox&>(*widget.control);
  const HWND window = widget.window;
  if (box.Items() != font_list_) {
    font_list_ = box.Items();
    ::SendMessageA(window, CB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < font_list_.size(); ++i) {
      const LRESULT at =
          ::SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font_list_[i].c_str()));
      ::SendMessageA(window, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
  }
  LRESULT selected = CB_ERR;
  const LRESULT count = ::SendMessageA(window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count && box.ItemIndex() >= 0; ++i) {
    if (::SendMessageA(window, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == box.ItemIndex()) {
      selected = i;
    }
  }
  if (::SendMessageA(window, CB_GETCURSEL, 0, 0) != selected) {
    ::SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
}

void Win32ConfigView::OnCommand(int id, int code) {
  Widget* widget = Find(id);
  if (widget == nullptr) return;
  Control& control = *widget->control;
  switch (widget->row->kind) {
    case ControlKind::kButton:
      if (code == BN_CLICKED) static_cast<Button&>(control).Click();
      break;
    case ControlKind::kCheckBox:
      if (code == BN_CLICKED) {
        static_cast<CheckBox&>(control).SetChecked(
            ::SendMessageA(widget->window, BM_GETCHECK, 0, 0) == BST_CHECKED);
      }
      break;
    case ControlKind::kLabel:
      if (code == STN_CLICKED) static_cast<Label&>(control).Click();
      break;
    case ControlKind::kComboBox:
      if (code == CBN_SELCHANGE) {
        const LRESULT at = ::SendMessageA(widget->window, CB_GETCURSEL, 0, 0);
        const LRESULT index =
            at == CB_ERR ? -1 : ::SendMessageA(widget->window, CB_GETITEMDATA, at, 0);
        static_cast<ComboBox&>(control).SetItemIndex(static_cast<std::int32_t>(index));
      }
      break;
    case ControlKind::kEdit:
      if (code == EN_CHANGE) static_cast<Edit&>(control).SetText(TextOf(widget->window));
      break;
    default:
      break;
  }
}

// The innermost group box under the point takes the click (groups were made inner first).
void Win32ConfigView::OnGroupClick(int x, int y) {
  for (Widget& widget : widgets_) {
    if (widget.row->kind != ControlKind::kGroupBox || !::IsWindowVisible(widget.window)) continue;
    RECT r{};
    ::GetWindowRect(widget.window, &r);
    ::MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      static_cast<GroupBox*>(widget.control)->Click();
      return;
    }
  }
}

INT_PTR Win32ConfigView::OnControlColour(HDC dc, HWND window) {
  const Widget* widget = Find(window);
  const ColourRef colour = widget != nullptr ? widget->row->looks.font.colour : kFormFont.colour;
  ::SetTextColor(dc, ColourOf(colour));
  ::SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
}

HFONT Win32ConfigView::FontFor(const LayoutFont& font) {
  const auto key = std::make_pair(std::string(font.family), font.height_px);
  auto& made = fonts_[key];
  if (!made) {
    LOGFONTA spec{};
    spec.lfHeight = -scale_.Px(font.height_px);  // the character height
    spec.lfWeight = FW_NORMAL;
    spec.lfCharSet = DEFAULT_CHARSET;
    spec.lfQuality = DEFAULT_QUALITY;
    key.first.copy(spec.lfFaceName, LF_FACESIZE - 1);
    made.reset(::CreateFontIndirectA(&spec));
  }
  return made.get();
}

Win32ConfigView::Widget* Win32ConfigView::Find(HWND window) {
  for (Widget& widget : widgets_) {
    if (widget.window == window) return &widget;
  }
  return nullptr;
}

Win32ConfigView::Widget* Win32ConfigView::Find(int id) {
  for (Widget& widget : widgets_) {
    if (widget.id == id) return &widget;
  }
  return nullptr;
}

int RunConfigDialog() {
  Win32RegistryFactory registry;
  ExplorerLinkLauncher launcher;
  Win32ConfigView view(ScreenDpi());
  SettingsDialog form({registry, launcher, view});
  form.Load(InstalledFontFamilies());
  view.Open(form);
  view.Run();
  return 0;
}

}  // namespace cirrel::win32
